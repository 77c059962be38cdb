// An INI file with its journal: what a start finds after a kill at any point
// of an append or of a fold.
#include "storage/ini_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

const std::string kFile = "; kept as it is\r\n[A]\r\nx=1\r\n";

// The values a start reads; "-" for none.
struct State {
    std::string ax, ay, bz, cw;
    bool operator==(const State&) const = default;
};

State Read(JournaledIni& ini) {
    auto get = [&](const char* s, const char* k) { return ini.Get(s, k).value_or("-"); };
    return {get("A", "x"), get("A", "y"), get("B", "z"), get("C", "w")};
}

const State kNothing{"1", "-", "-", "-"};
const State kFirst{"1", "2", "-", "-"};
const State kSecond{"-", "2", "3", "-"};
const State kThird{"-", "2", "-", "4"};

class IniJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(file, kFile);
        JournaledIni ini(Path());
        ASSERT_TRUE(ini.Open());
        ini.Edit({"A", Text("y"), Text("2")});
        ASSERT_TRUE(ini.Write(true));
        ends.push_back(fs::file_size(journal));
        ini.Edit({"B", Text("z"), Text("3")});
        ini.Edit({"a", Text("X"), std::nullopt});
        ASSERT_TRUE(ini.Write(false));
        ends.push_back(fs::file_size(journal));
        ini.Edit({"b", std::nullopt, std::nullopt});
        ini.Edit({"C", Text("w"), Text("4")});
        ASSERT_TRUE(ini.Write(true));
        ends.push_back(fs::file_size(journal));
        EXPECT_EQ(testing::ReadFile(file), kFile) << "the file itself waits for a fold";
    }
    Text Path() const { return (dir.path() / "s.ini").string(); }

    testing::TempDirectory dir;
    fs::path file = dir.path() / "s.ini", journal = dir.path() / "s.ini-journal";
    std::vector<uintmax_t> ends;  // the journal's size after each record
};

// A kill or a power cut during an append leaves a journal cut short or
// with a damaged end: the whole records before it are all there is, and
// the next record goes where the damage began.  A record damaged with whole
// records after it was not cut by a kill: every record that reads is
// replayed, and the journal as it was is kept aside, said once.
TEST_F(IniJournalTest, StartReplaysTheWholeRecordsAndWritesOverTheRest) {
    const State kFirstAndThird{"1", "2", "-", "4"};
    struct Case {
        const char* what;
        std::function<void(std::string& bytes)> damage;
        State expected;
        bool damaged = false;
    } cases[] = {
        {"whole", [](std::string&) {}, kThird},
        {"the last record's head cut", [&](std::string& b) { b.resize(ends[1] + 3); }, kSecond},
        {"the last record's body cut", [&](std::string& b) { b.resize(b.size() - 1); }, kSecond},
        {"a byte of the last record changed", [&](std::string& b) { b[b.size() - 2] ^= 1; }, kSecond},
        {"zeros after the last record", [&](std::string& b) { b += std::string(32, '\0'); }, kThird},
        {"a byte of the middle record's body changed", [&](std::string& b) { b[ends[0] + 9] ^= 1; }, kFirstAndThird,
         true},
        {"the middle record's length changed", [&](std::string& b) { b[ends[0]] ^= 0x40; }, kFirstAndThird, true},
        {"the middle record damaged and the last cut", [&](std::string& b) {
             b[ends[0] + 9] ^= 1;
             b.resize(b.size() - 1);
         },
         kFirst, false},
        {"no journal", [](std::string& b) { b.clear(); }, kNothing},
    };
    const std::string whole = testing::ReadFile(journal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        c.damage(bytes);
        testing::WriteFile(journal, bytes);
        fs::remove(journal.string() + "-damaged");
        JournaledIni ini(Path());
        ASSERT_TRUE(ini.Open());
        EXPECT_EQ(Read(ini), c.expected);
        const Text keptAside = ini.TakeJournalDamage();
        EXPECT_EQ(!keptAside.empty(), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(keptAside, journal.string() + "-damaged");
            EXPECT_EQ(testing::ReadFile(keptAside), bytes) << "the damaged journal is kept as it was";
            EXPECT_TRUE(ini.TakeJournalDamage().empty()) << "said once";
        }

        ini.Edit({"D", Text("v"), Text("5")});
        ASSERT_TRUE(ini.Write(true));
        JournaledIni again(Path());
        ASSERT_TRUE(again.Open());
        EXPECT_EQ(Read(again), c.expected);
        EXPECT_EQ(again.Get("D", "v").value_or("-"), "5") << "appended after the damage, not behind it";
        EXPECT_TRUE(again.TakeJournalDamage().empty()) << "the journal was written anew without the damage";
    }
}

// A fold replaces the file, then empties the journal; a kill between the two
// leaves the new file with the old journal, which changes nothing when
// replayed over it.
TEST_F(IniJournalTest, AFoldCutShortBeforeTheJournalIsEmptiedGivesTheSame) {
    const std::string records = testing::ReadFile(journal);
    JournaledIni ini(Path());
    ASSERT_TRUE(ini.Open());
    ini.Edit({"E", Text("u"), Text("6")});
    EXPECT_FALSE(ini.Fold()) << "edits not yet written are not folded";
    EXPECT_EQ(testing::ReadFile(file), kFile);
    ASSERT_TRUE(ini.Write(true));
    ASSERT_TRUE(ini.Fold());
    const std::string folded = testing::ReadFile(file);
    EXPECT_EQ(folded, "; kept as it is\r\n[A]\r\ny=2\r\n[C]\r\nw=4\r\n[E]\r\nu=6\r\n");
    EXPECT_EQ(fs::file_size(journal), 0u);
    EXPECT_EQ(Read(ini), kThird) << "read on after the fold";
    ini.Edit({"E", Text("u"), Text("7")});
    ASSERT_TRUE(ini.Write(true));
    ASSERT_TRUE(ini.Fold());
    EXPECT_EQ(testing::ReadFile(file), "; kept as it is\r\n[A]\r\ny=2\r\n[C]\r\nw=4\r\n[E]\r\nu=7\r\n")
        << "edited on after the fold";
    testing::WriteFile(file, folded);

    testing::WriteFile(journal, records);
    JournaledIni restarted(Path());
    ASSERT_TRUE(restarted.Open());
    EXPECT_EQ(Read(restarted), kThird);
    EXPECT_EQ(restarted.Get("E", "u").value_or("-"), "6");
    ASSERT_TRUE(restarted.Fold());
    EXPECT_EQ(testing::ReadFile(file), folded);
}

// The journal grows to a share of the file before a fold is due; a file
// that cannot be read never gets a journal, so a fold never loses it.
TEST_F(IniJournalTest, FoldsWhenDueAndNeverBesideAnUnreadableFile) {
    JournaledIni ini(Path());
    ASSERT_TRUE(ini.Open());
    EXPECT_FALSE(ini.FoldDue());
    for (int i = 0; !ini.FoldDue() && i < 10000; ++i) {
        ini.Edit({"F", ToText(i), Text(100, 'v')});
        ASSERT_TRUE(ini.Write(false));
    }
    ASSERT_TRUE(ini.FoldDue());
    EXPECT_GT(fs::file_size(journal), 64u * 1024);
    ASSERT_TRUE(ini.Fold());
    EXPECT_FALSE(ini.FoldDue());

    const fs::path folder = dir.path() / "dir.ini";
    fs::create_directory(folder);
    JournaledIni blocked(folder.string());
    EXPECT_FALSE(blocked.Open());
    blocked.Edit({"A", Text("x"), Text("1")});
    EXPECT_FALSE(blocked.Write(true));
    EXPECT_FALSE(fs::exists(dir.path() / "dir.ini-journal"));
}

}  // namespace
}  // namespace pelko
