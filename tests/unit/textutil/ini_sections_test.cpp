// Listing the sections of a file: what a reader walks instead of guessing names.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "textutil/ini.h"

namespace pelko {
namespace {

class IniSections : public ::testing::Test {
protected:
    TextArray Names() {
        TextArray names{"stale"};
        EXPECT_TRUE(ReadIniSectionNames(file_, names));
        return names;
    }
    testing::TempDirectory dir_;
    const Text file_ = dir_.folder() + "\\list.ini";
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
    EXPECT_EQ(Names(), (TextArray{"Outbox", "2", "x]y", "关键词", "", "1"}));
}

TEST_F(IniSections, FollowWritesAndRemovals) {
    dir_.Write(u8"list.ini", "[1]\r\na=1\r\n[2]\r\na=2\r\n");
    EXPECT_EQ(Names(), (TextArray{"1", "2"}));
    ASSERT_TRUE(EditIniValues(file_, {{"1", {}, {}}, {"3", Text("a"), Text("3")}}));
    EXPECT_EQ(Names(), (TextArray{"2", "3"}));
    // Changed behind the cache's back.
    dir_.Write(u8"list.ini", "[9]\r\n");
    EXPECT_EQ(Names(), (TextArray{"9"}));
}

TEST_F(IniSections, OfAMissingFileAreNone) {
    EXPECT_EQ(Names(), TextArray{});
}

}  // namespace
}  // namespace pelko
