// Reading "待推送.ini" back, whatever state it is in: every entry that can
// be read is taken, whatever the counter says, and what cannot be read stays
// in the file untouched and is listed once.
#include "monitor/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "config/paths.h"
#include "monitor/store.h"
#include "support/file_bytes.h"
#include "support/settled_file.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

constexpr int64_t kNow = 1700000000000;
constexpr int64_t kQueued = kNow - 3600000;

// A whole entry as the outbox writes it: report id and link follow its number.
Text Entry(int64_t seq, const Text& header = {}) {
    const Text n = ToText(seq);
    return (header.empty() ? "[" + n + "]" : header) + "\r\ntarget=dingtalk\r\narticle_mall=m\r\narticle_url=https://d/" +
           n + "\r\narticle_subtitle=9.9\r\narticle_title=T" + n +
           "\r\narticle_referrals=r\r\npublish_date_lt=2024-01-01 10:00:00\r\narticle_pic=https://i/" + n +
           ".jpg\r\narticle_price=9.9\r\narticle_id=" + n + "\r\nqueued=" + ToText(kQueued) +
           "\r\ntries=1\r\nnext=0\r\nreason=HTTP 502\r\nkey=0123456789abcdef\r\n";
}

// The entry up to (not including) the line that starts with `stop`.
Text CutAt(int64_t seq, const Text& stop) {
    const Text whole = Entry(seq);
    return whole.substr(0, whole.find("\r\n" + stop) + 2);
}

class OutboxLoad : public ::testing::Test {
protected:
    void SetUp() override { here = dir.path(); }
    // A folder of its own for each case: no file is read twice at one path.
    void UseFolder(const std::string& name) {
        here = dir.path() / name;
        std::filesystem::create_directories(here);
        store = ReportStore(StorePath(here.string()));
    }
    void WriteOutbox(const Text& bytes) { testing::WriteFile(here / u8"待推送.ini", bytes); }
    Text Disk() const { return testing::Settled(here / u8"待推送.ini"); }
    Text Store() const { return testing::Settled(here / u8"已爆料商品.ini"); }
    std::vector<int64_t> Seqs() const {
        std::vector<int64_t> seqs;
        for (const OutboxEntry& e : outbox.entries()) seqs.push_back(e.seq);
        return seqs;
    }
    std::vector<Text> Aside() const {
        std::vector<Text> names;
        for (const OutboxAside& a : outbox.unreadable()) names.push_back(a.section);
        return names;
    }
    OutboxEntry NewEntry(const Text& id) {
        OutboxEntry e;
        e.item.article_mall = "m";
        e.item.article_id = id;
        e.item.article_referrals = "r";
        e.queuedMs = kNow;
        return e;
    }

    testing::TempDirectory dir;
    std::filesystem::path here;
    Outbox outbox;
    ReportStore store{StorePath(dir.folder())};
};

TEST_F(OutboxLoad, DamagedFilesLoseNothing) {
    const Text cut = CutAt(3, "article_referrals");  // stops after the title
    const Text cutBeforeId = CutAt(4, "article_id");
    const Text noService = "[6]\r\narticle_mall=m\r\narticle_id=6\r\n";
    const Text otherService = "[8]\r\ntarget=email\r\narticle_mall=m\r\narticle_referrals=r\r\narticle_id=8\r\n";
    const Text nothingToTellBy = "[9]\r\ntarget=serverchan\r\narticle_mall=m\r\narticle_url=\r\narticle_title=\r\n"
                                 "article_referrals=r\r\narticle_id=\r\n";
    const Text letters = "[abc]\r\ntarget=dingtalk\r\narticle_id=1\r\n";
    const Text zeroLed = "[007]\r\na=1\r\n";
    const Text negative = "[-3]\r\n";
    const Text exponent = "[1e3]\r\n";
    const Text empty = "[]\r\na=1\r\n";
    const Text huge = "[99999999999999999999]\r\n";
    const Text zero = "[0]\r\n";
    const struct Case {
        const char* what;
        std::vector<Text> blocks;     // the file
        std::vector<int64_t> loaded;  // in file order
        std::vector<Text> aside;      // the sections listed, in file order
        std::vector<Text> kept;       // blocks that must stay as they are through later saves
        int64_t next;                 // the number the next entry gets
    } cases[] = {
        {"a counter far beyond the entries", {"[Outbox]\r\nNext=2000000000\r\n", Entry(1), Entry(5)}, {1, 5}, {}, {}, 6},
        {"no counter section", {Entry(1), Entry(2)}, {1, 2}, {}, {}, 3},
        {"no counter key", {"[Outbox]\r\n", Entry(2)}, {2}, {}, {}, 3},
        {"a counter below the entries", {"[Outbox]\r\nNext=2\r\n", Entry(1), Entry(3), Entry(7)}, {1, 3, 7}, {}, {}, 8},
        {"an unreadable counter", {"[Outbox]\r\nNext=x\r\n", Entry(4)}, {4}, {}, {}, 5},
        {"sections out of order", {"[Outbox]\r\nNext=9\r\n", Entry(5), Entry(2)}, {5, 2}, {}, {}, 6},
        {"the last entry cut short", {"[Outbox]\r\nNext=4\r\n", Entry(2), cut}, {2}, {"3"}, {cut}, 4},
        {"an entry cut before its id", {"[Outbox]\r\nNext=5\r\n", cutBeforeId, Entry(1)}, {1}, {"4"}, {cutBeforeId}, 5},
        {"entries without a service we know",
         {"[Outbox]\r\nNext=9\r\n", noService, Entry(7), otherService},
         {7},
         {"6", "8"},
         {noService, otherService},
         9},
        {"an entry with nothing to tell its report by", {nothingToTellBy, Entry(1)}, {1}, {"9"}, {nothingToTellBy}, 10},
        {"garbage section names",
         {"[Outbox]\r\nNext=1\r\n", letters, zeroLed, negative, Entry(4, "[ 4 ]"), exponent, empty, huge, zero},
         {4},
         {"abc", "007", "-3", "1e3", "", "99999999999999999999", "0"},
         {letters, zeroLed, negative, exponent, empty, huge, zero},
         5},
        {"names in other case", {"[OUTBOX]\r\nNext=1\r\n", "[pace]\r\ndingtalk.x.held=0\r\n", Entry(1)}, {1}, {}, {}, 2},
        {"an empty file", {""}, {}, {}, {}, 1},
        {"no file", {}, {}, {}, {}, 1},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseFolder("case" + std::to_string(++folder));
        Text file;
        for (const Text& b : c.blocks) file += b;
        if (!c.blocks.empty()) WriteOutbox(file);
        outbox.Load(OutboxPath(here.string()), store, kNow);

        std::vector<int64_t> sorted = c.loaded;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Seqs(), sorted) << "delivered in number order";
        EXPECT_EQ(Aside(), c.aside);
        for (const OutboxAside& a : outbox.unreadable()) EXPECT_FALSE(a.why.empty()) << a.section;
        for (const OutboxEntry& e : outbox.entries()) {
            EXPECT_EQ(e.item.article_id, ToText(e.seq));
            EXPECT_EQ(e.item.article_title, "T" + ToText(e.seq));
            EXPECT_EQ(e.queuedMs, kQueued);
            EXPECT_EQ(e.tries, 1);
            EXPECT_EQ(e.reason.detail, "HTTP 502");
        }
        // Marked in the store in file order; nothing kept aside is, so no
        // key is made up from what a cut-short entry lacks.
        Text marks;
        for (int64_t seq : c.loaded) marks += ToText(seq) + "=r\r\n";
        EXPECT_EQ(Store(), marks.empty() ? Text() : "[m]\r\n" + marks);

        // New entries come after every number in the file; once the loaded
        // ones are gone, numbering starts again above what was kept aside.
        outbox.Add(NewEntry("new"));
        EXPECT_EQ(outbox.entries().back().seq, c.next);
        for (int64_t seq : Seqs()) outbox.Remove(seq);
        outbox.Add(NewEntry("again"));
        const int64_t again = outbox.entries().back().seq;
        ASSERT_TRUE(outbox.Save());
        const Text disk = Disk();
        for (const Text& b : c.kept) EXPECT_NE(disk.find(b), Text::npos) << "lost or changed:\n" << b << "\nin\n" << disk;
        for (int64_t seq : c.loaded)
            if (seq != again) {
                EXPECT_EQ(disk.find("article_id=" + ToText(seq) + "\r\n"), Text::npos) << seq;
            }

        // Read again, the file holds the same things kept aside and the entry added.
        outbox.Load(OutboxPath(here.string()), store, kNow);
        EXPECT_EQ(Aside(), c.aside);
        ASSERT_EQ(outbox.entries().size(), 1u);
        EXPECT_EQ(outbox.entries()[0].item.article_id, "again");
        store.Flush();
    }
}

// The time an entry was queued decides when it is given up: without a
// readable one it waits from the load, never from the start of time.
TEST_F(OutboxLoad, QueuedTimeThatCannotBeReadIsTheLoadTime) {
    const struct {
        const char* line;  // replaces the queued line; empty: no such line
        int64_t expected;
    } cases[] = {
        {"queued=1699999000000", 1699999000000},
        {"", kNow},
        {"queued=", kNow},
        {"queued=abc", kNow},
        {"queued=12abc", kNow},
        {"queued=-5", kNow},
        {"queued=0", kNow},
        {"queued=99999999999999", kNow},  // yet to come
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UseFolder("case" + std::to_string(++folder));
        Text entry = Entry(1);
        const size_t at = entry.find("queued=");
        entry.replace(at, entry.find("\r\n", at) + 2 - at, *c.line ? Text(c.line) + "\r\n" : Text());
        WriteOutbox(entry);
        outbox.Load(OutboxPath(here.string()), store, kNow);
        ASSERT_EQ(outbox.entries().size(), 1u);
        EXPECT_EQ(outbox.entries()[0].queuedMs, c.expected);
        EXPECT_TRUE(outbox.unreadable().empty());
    }
}

// Fields after the id are the entry's own bookkeeping: without them the
// report is still known and goes out, its tries counted from nothing.
TEST_F(OutboxLoad, EntryCutAfterItsIdIsTaken) {
    WriteOutbox("[Outbox]\r\nNext=2\r\n" + CutAt(1, "queued") + "tries=lots\r\n");
    outbox.Load(OutboxPath(here.string()), store, kNow);
    ASSERT_EQ(outbox.entries().size(), 1u);
    const OutboxEntry& e = outbox.entries()[0];
    EXPECT_EQ(e.item.article_id, "1");
    EXPECT_EQ(e.queuedMs, kNow);
    EXPECT_EQ(e.tries, 0);
    EXPECT_EQ(e.nextMs, 0);
    EXPECT_TRUE(outbox.unreadable().empty());
    store.Flush();
    EXPECT_EQ(Store(), "[m]\r\n1=r\r\n");
}

// An entry without an id was filed by its link, or without a link by its
// title, exactly as the store does it.
TEST_F(OutboxLoad, EntryWithoutIdIsMarkedByItsLinkOrTitle) {
    WriteOutbox(
        "[1]\r\ntarget=dingtalk\r\narticle_mall=m\r\narticle_url=https://d/1\r\narticle_title=T1\r\n"
        "article_referrals=r\r\narticle_id=\r\n"
        "[2]\r\ntarget=serverchan\r\narticle_url=\r\narticle_title=T2\r\narticle_referrals=r\r\narticle_id=\r\n"
        "article_mall=\r\n");
    outbox.Load(OutboxPath(here.string()), store, kNow);
    EXPECT_EQ(Seqs(), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(outbox.unreadable().empty());
    for (const OutboxEntry& e : outbox.entries()) EXPECT_TRUE(store.IsReported(e.item)) << e.seq;
    store.Flush();
    EXPECT_NE(Store().find(StoreKey(outbox.entries()[0].item) + "=r"), Text::npos);
    EXPECT_NE(Store().find(StoreKey(outbox.entries()[1].item) + "=r"), Text::npos);
}

}  // namespace
}  // namespace pelko
