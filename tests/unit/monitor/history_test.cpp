#include "monitor/history.h"

#include <gtest/gtest.h>

#include "support/event_log.h"
#include "support/kinds.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using testing::KindOf;

FeedItem Item(const Text& id, const Text& title = "t") {
    return {.article_mall = "m", .article_url = "https://deal.example/" + id, .article_title = title,
            .article_price = "9.9", .article_id = id};
}

DeliveryEvent For(PushTarget target, const FeedItem& item, const Text& reason = {}) {
    DeliveryEvent d;
    d.target = target;
    d.item = item;
    d.reason = ReadStoredFailure(reason);
    return d;
}

class HistoryTest : public ::testing::Test {
protected:
    testing::TempDirectory dir;
};

// What a report's deliveries do moves its two cells; a delivery of a report
// the history does not hold changes nothing.
TEST_F(HistoryTest, EventsMoveEachTargetsState) {
    History h(HistoryPath(dir.folder()));
    const FeedItem a = Item("1"), b = Item("2"), stranger = Item("9");
    EXPECT_TRUE(h.Apply(event::NewReport{a, {kDingTalkBox, kServerChanBox}, "k"}, 1000));
    EXPECT_TRUE(h.Apply(event::NewReport{b, {}, "k", ReportVerdict::Expensive, {kDingTalkBox}}, 2000));
    EXPECT_TRUE(h.Apply(event::Delivered{For(kDingTalkBox, a)}, 0));
    EXPECT_TRUE(h.Apply(event::DeliveryFailed{For(kServerChanBox, a, "HTTP 502")}, 0));
    EXPECT_FALSE(h.Apply(event::Delivered{For(kDingTalkBox, stranger)}, 0));
    EXPECT_FALSE(h.Apply(event::PassStarted{}, 0));
    ASSERT_EQ(h.entries().size(), 2u);
    // b came after a in one answer: the site lists it below, so it is older.
    const HistoryEntry& ea = h.entries()[1];
    EXPECT_EQ(ea.foundMs, 1000);
    EXPECT_EQ(ea.keyword, "k");
    EXPECT_EQ(ea.state[0], DeliveryState::Accepted);
    EXPECT_EQ(ea.state[1], DeliveryState::Waiting);
    EXPECT_EQ(ea.reason[1].detail, "HTTP 502");
    h.Apply(event::GaveUp{For(kServerChanBox, a, "HTTP 502")}, 0);
    EXPECT_EQ(h.entries()[1].state[1], DeliveryState::GaveUp);
    const HistoryEntry& eb = h.entries()[0];
    EXPECT_EQ(eb.state[0], DeliveryState::Filtered);
    EXPECT_EQ(eb.state[1], DeliveryState::None) << "kept back from the targets set alone";
    EXPECT_EQ(eb.verdict, ReportVerdict::Expensive);

    // Only the target that was set waits.
    h.Apply(event::NewReport{Item("3"), {kServerChanBox}, "k"}, 3000);
    EXPECT_EQ(h.entries()[2].state[0], DeliveryState::None);
    EXPECT_EQ(h.entries()[2].state[1], DeliveryState::Waiting);
}

// Every field comes back from the file as it went in, whatever bytes it
// holds; the oldest go once the bound is passed; lines that cannot be read
// are skipped.
TEST_F(HistoryTest, TheFileKeepsEveryFieldAndOnlyTheNewest) {
    const Text awkward[] = {"a\tb", "line\r\nbreak", "back\\slash\\", "\x81\x5C\x81\x5Ct",  // trail bytes of 0x5C
                            "", "显卡 #1", "\\t not a tab", "\xB1\t", "end\xB1", "\xB1\\x41"};
    History h(HistoryPath(dir.folder()), 8);
    int n = 0;
    for (const Text& text : awkward) {
        FeedItem item = Item(ToText(++n), text);
        item.article_subtitle = text;
        item.article_referrals = text + "r";
        h.Apply(event::NewReport{item, {kDingTalkBox}, text}, n * 1000);
        h.Apply(event::DeliveryFailed{For(kDingTalkBox, item, text)}, 0);
    }
    ASSERT_TRUE(h.Fold());

    History back(HistoryPath(dir.folder()), 8);
    back.Load();
    ASSERT_EQ(back.entries().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const Text& text = awkward[i + 2];
        const HistoryEntry& e = back.entries()[i];
        EXPECT_EQ(e.item.article_title, text);
        EXPECT_EQ(e.item.article_subtitle, text);
        EXPECT_EQ(e.item.article_referrals, text + "r");
        EXPECT_EQ(e.item.article_id, ToText(static_cast<int>(i) + 3));
        EXPECT_EQ(e.keyword, text);
        EXPECT_EQ(e.reason[0].detail, text);
        EXPECT_EQ(e.foundMs, (static_cast<int64_t>(i) + 3) * 1000);
    }

    // One line per report, CR LF, no stray line breaks from the fields.
    const std::string disk = dir.Read(u8"爆料记录.txt");
    size_t lines = 0;
    for (size_t at = disk.find("\r\n"); at != std::string::npos; at = disk.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 1u + 8u) << "the heading, eight reports";

    dir.Write(u8"爆料记录.txt", disk + "R\tnot-a-number\tk\tpush\t-\t-\t\t\tm\tu\ts\tt\tr\td\tp\t1\ti\r\n"
                                       "R\t5\tk\tsomething\t-\t-\t\t\tm\tu\ts\tt\tr\td\tp\t1\ti\r\nR\ttoo\tshort\r\n");
    back.Load();
    EXPECT_EQ(back.entries().size(), 8u);
}

// The lines of 更多推送 each keep a state of their own, and come back from
// the file with the name they had; a line of the file whose targets cannot be
// read is kept without them.
TEST_F(HistoryTest, EachLineOfMoreTargetsKeepsItsOwnState) {
    const PushTarget wecom{KindOf("wecom"), "0123456789abcdef", "企业微信 abcd…"};
    const PushTarget ntfy{KindOf("ntfy"), "fedcba9876543210", "ntfy dea…"};
    History h(HistoryPath(dir.folder()));
    const FeedItem a = Item("1");
    h.Apply(event::NewReport{a, {kDingTalkBox, wecom, ntfy}, "k"}, 1000);
    EXPECT_TRUE(h.Apply(event::Delivered{For(wecom, a)}, 0));
    EXPECT_TRUE(h.Apply(event::DeliveryFailed{For(ntfy, a, "HTTP 429 limit\treached")}, 0));
    // A line that was not there when the report was found has no cell to move.
    EXPECT_FALSE(h.Apply(event::Delivered{For(PushTarget{KindOf("bark"), "1111"}, a)}, 0));
    ASSERT_TRUE(h.Fold());

    History back(HistoryPath(dir.folder()));
    back.Load();
    ASSERT_EQ(back.entries().size(), 1u);
    const HistoryEntry& e = back.entries()[0];
    EXPECT_EQ(e.state[0], DeliveryState::Waiting);
    EXPECT_EQ(e.state[1], DeliveryState::None);
    ASSERT_EQ(e.more.size(), 2u);
    EXPECT_TRUE(e.more[0].target == wecom);
    EXPECT_EQ(e.more[0].target.label, "企业微信 abcd…");
    EXPECT_EQ(e.more[0].state, DeliveryState::Accepted);
    EXPECT_EQ(e.more[1].state, DeliveryState::Waiting);
    EXPECT_EQ(e.more[1].reason.detail, "HTTP 429 limit\treached");

    // An unknown service or state in the file: that target is left out, the report kept.
    const std::string disk = dir.Read(u8"爆料记录.txt");
    std::string edited = disk;
    edited.replace(edited.find("ntfy.fedcba"), 4, "nope");
    dir.Write(u8"爆料记录.txt", edited);
    back.Load();
    ASSERT_EQ(back.entries().size(), 1u);
    EXPECT_EQ(back.entries()[0].more.size(), 1u);
}

// The list API gives a keyword's rows newest first, and the monitor tells
// its new reports in that order: the history holds them oldest first, the
// newest last, inside an answer too, each answer after the ones before it.
// An answer's reports share its found time.
TEST_F(HistoryTest, AnAnswersNewestReportIsTheNewestEntry) {
    const struct {
        size_t limit;
        std::vector<Text> order;  // article ids, oldest first
    } cases[] = {
        {100, {"a3", "a2", "a1", "b2", "b1", "c1", "d2", "d1", "a4"}},
        {3, {"d2", "d1", "a4"}},  // the oldest go past the bound
        {2, {"d1", "a4"}},        // an answer longer than the bound
    };
    auto ids = [](const History& h) {
        std::vector<Text> out;
        for (const HistoryEntry& e : h.entries()) out.push_back(e.item.article_id);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        History h(HistoryPath(dir.folder()), c.limit);
        int64_t now = 1000;
        auto report = [&](const Text& keyword, const Text& id) {
            h.Apply(event::NewReport{Item(id), {kDingTalkBox}, keyword}, now += 10);
        };
        h.Apply(event::PassStarted{}, now);
        for (const char* id : {"a1", "a2", "a3"}) report("a", id);
        h.Apply(event::OutboxChanged{3}, now);
        for (const char* id : {"b1", "b2"}) report("b", id);
        h.Apply(event::OutboxChanged{5}, now);
        h.Apply(event::PassDone{}, now);
        h.Apply(event::PassStarted{}, now);
        // Another keyword's report begins another answer, and so does any other event.
        report("c", "c1");
        for (const char* id : {"d1", "d2"}) report("d", id);
        h.Apply(event::Delivered{For(kDingTalkBox, Item("c1"))}, now);
        report("d", "a4");
        EXPECT_EQ(ids(h), c.order);
        ASSERT_TRUE(h.Save());
        History back(HistoryPath(dir.folder()), c.limit);
        back.Load();
        EXPECT_EQ(ids(back), c.order) << "the file keeps the order";
        if (c.limit < 100) continue;
        std::vector<int64_t> found;
        for (const HistoryEntry& e : back.entries()) found.push_back(e.foundMs);
        EXPECT_EQ(found, (std::vector<int64_t>{1010, 1010, 1010, 1040, 1040, 1060, 1070, 1070, 1090}));
    }
}

// The recorder writes the file when a keyword's reports are queued and when
// a pass ends, and after a delivery in the pause, not after each event of a
// pass; every event goes on to the next observer.
TEST_F(HistoryTest, TheRecorderWritesAtTheOutboxAndPassBoundaries) {
    testing::EventLog next;
    AskedKeywords asked;
    HistoryRecorder recorder(next, asked, HistoryPath(dir.folder()));
    auto onDisk = [this] {
        History h(HistoryPath(dir.folder()));
        h.Load();
        return h.entries().size();
    };
    const FeedItem a = Item("1");
    recorder.OnEvent(event::PassStarted{});
    recorder.OnEvent(event::NewReport{a, {kDingTalkBox}, "k"});
    EXPECT_EQ(onDisk(), 0u);
    recorder.OnEvent(event::OutboxChanged{1});
    EXPECT_EQ(onDisk(), 1u);
    recorder.OnEvent(event::PassDone{});
    recorder.OnEvent(event::Delivered{For(kDingTalkBox, a)});
    History h(HistoryPath(dir.folder()));
    h.Load();
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(h.entries()[0].state[0], DeliveryState::Accepted) << "written in the pause";
    EXPECT_EQ(next.events().size(), 5u);
}

// The asked keywords are the run's, but on disk they stay the "K" lines at
// the file's head: a file an earlier version wrote gives the same first
// passes, the list reads past them, and the file written back keeps them
// where an earlier version looks for them.
TEST_F(HistoryTest, TheRunsAskedKeywordsStayAtTheHeadOfTheFile) {
    const std::string report = "R\t5\tk\tpush\t-\t-\t\t\tm\tu\ts\tt\tr\td\tp\t1\ti\r\n";
    dir.Write(u8"爆料记录.txt", "# heading\r\nK\t显卡\r\nK\ttab\\tkey\r\nK\ttwo\tfields\r\n" + report);
    {
        testing::EventLog next;
        AskedKeywords asked;
        HistoryRecorder recorder(next, asked, HistoryPath(dir.folder()));
        EXPECT_TRUE(asked.Knows("显卡"));
        EXPECT_TRUE(asked.Knows("tab\tkey"));
        EXPECT_FALSE(asked.Knows("two"));
        EXPECT_FALSE(asked.Knows("牛奶"));
        History list(HistoryPath(dir.folder()));
        list.Load();
        EXPECT_EQ(list.entries().size(), 1u);
        asked.Add("牛奶");
        recorder.OnEvent(event::PassDone{});
    }
    const std::string disk = dir.Read(u8"爆料记录.txt");
    EXPECT_EQ(disk.substr(disk.find("\r\n") + 2), "K\ttab\\tkey\r\nK\t牛奶\r\nK\t显卡\r\n" + report);
}

}  // namespace
}  // namespace pelko
