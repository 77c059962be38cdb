// Listing the sections of a kept file: what the outbox walks instead of
// guessing names.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "storage/ini_journal.h"

namespace pelko {
namespace {

class IniSections : public ::testing::Test {
protected:
    testing::TempDirectory dir_;
    JournaledIni file_{dir_.folder() + "\\list.ini"};
};

TEST_F(IniSections, AreListedOnceInFileOrderAsFirstSpelled) {
    dir_.Write(u8"list.ini",
               "a=before any header\r\n"
               "[Outbox]\r\nNext=3\r\n"
               "  [ 2 ]  \r\n"                    // blanks around and inside the brackets
               "[%%x%5Dy]\r\n"                    // a stored name with "]" in it
               "[OUTBOX]\r\nb=1\r\n"              // the same name again, other case
               "not [a header]\r\n"
               "[关键词]\r\n"
               "[]\r\n"
               "[1]");                            // last line without a line end
    ASSERT_TRUE(file_.Open());
    EXPECT_EQ(file_.SectionNames(), (TextArray{"Outbox", "2", "x]y", "关键词", "", "1"}));
}

TEST_F(IniSections, FollowEditsAndTheirJournal) {
    dir_.Write(u8"list.ini", "[1]\r\na=1\r\n[2]\r\na=2\r\n");
    ASSERT_TRUE(file_.Open());
    EXPECT_EQ(file_.SectionNames(), (TextArray{"1", "2"}));
    file_.Edit({"1", {}, {}});
    file_.Edit({"3", Text("a"), Text("3")});
    EXPECT_EQ(file_.SectionNames(), (TextArray{"2", "3"}));
    // As the next start finds them: the file with its journal replayed.
    ASSERT_TRUE(file_.Write(true));
    JournaledIni again{file_.path()};
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.SectionNames(), (TextArray{"2", "3"}));
}

// What the outbox reads an entry by: each key once, with the value Get
// reads, whatever the file's case, repeats, stored forms and edits.
TEST_F(IniSections, AreWalkedWithEachKeyOnceAsGetReadsIt) {
    dir_.Write(u8"list.ini",
               "[1]\r\nA=first\r\na=second\r\n%%b%3Dc=\"  quoted \"\r\n; note\r\nno equals sign\r\n"
               "[2]\r\nx=2\r\n"
               "[3]\r\ngone=3\r\nkept=3\r\n"
               "[1]\r\na=third\r\nd=4\r\n"
               "[4]\r\ny=4");
    ASSERT_TRUE(file_.Open());
    file_.Edit({"2", Text("z"), Text("added")});  // a section as read, with a key added
    file_.Edit({"3", Text("GONE"), {}});           // a key removed: the section is split
    file_.Edit({"4", {}, {}});
    std::vector<std::pair<Text, IniEntries>> walked;
    file_.ForEachSection([&](const Text& name, IniEntries& entries) { walked.emplace_back(name, entries); });
    const std::vector<std::pair<Text, IniEntries>> expected{
        {"1", {{"a", "first"}, {"b=c", "  quoted "}, {"d", "4"}}},
        {"2", {{"x", "2"}, {"z", "added"}}},
        {"3", {{"kept", "3"}}},
    };
    EXPECT_EQ(walked, expected);
    for (const auto& [name, entries] : walked)
        for (const auto& [key, value] : entries) EXPECT_EQ(file_.Get(name, key), value) << name << " " << key;
}

TEST_F(IniSections, OfAMissingFileAreNone) {
    ASSERT_TRUE(file_.Open());
    EXPECT_EQ(file_.SectionNames(), TextArray{});
}

}  // namespace
}  // namespace pelko
