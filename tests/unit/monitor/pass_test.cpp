#include <gtest/gtest.h>

#include "app/words.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "monitor/feed.h"
#include "monitor/monitor.h"
#include "monitor/store.h"
#include "support/event_log.h"
#include "support/fake_transport.h"
#include "support/file_bytes.h"
#include "support/feed_answer.h"
#include "support/kinds.h"
#include "support/settled_file.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::EventLog;
using testing::FakeTransport;
using testing::FeedAnswer;
using testing::KindOf;
using testing::Row;
using testing::U8;

// The list API answers per keyword (the encoded keyword in the query).
class PassTest : public ::testing::Test {
protected:
    void SetUp() override {
        transport.answer = [this](const TransportRequest& r) -> std::string {
            if (r.host == "ding.test" || r.host == "wecom.test") return "{\"errcode\":0}";
            if (r.host == "sc.test") return "{\"code\":0}";
            for (auto& [keyword, answer] : answers)
                if (r.objectName.find("keyword=" + UrlEncode(keyword, {}, true) + "&") != Text::npos) return answer;
            return FeedAnswer({});
        };
        push.dingTalkToken = "TOKEN";
        push.serverChanKey = "SCKEY";
        push.services.feed = "http://feed.test";
        push.services.bases["DingTalkBase"] = "http://ding.test";
        push.services.bases["ServerChanBase"] = "http://sc.test";
    }

    // One pass of the fixture's run, with these keywords and push settings.
    PassSummary Pass(const Text& keywords, const Text& scanCount = "5") {
        if (!run) run.emplace(dir.folder(), transport, MonitorSettings{}, events);
        KeywordList list = ReadKeywords(keywords, "#");
        run->settings().keywords = std::move(list.keywords);
        run->settings().filters.ofKeyword = std::move(list.filters);
        run->settings().scanCount = scanCount;
        run->settings().push = push;
        return run->RunMonitorPass();
    }

    // A new run over a store with nothing in it: a run holds its store open.
    void ForgetMarks() {
        run.reset();
        std::filesystem::remove(dir.path() / u8"已爆料商品.ini");
        std::filesystem::remove(dir.path() / u8"已爆料商品.ini-journal");
    }

    testing::TempDirectory dir;
    FakeTransport transport;
    PushSettings push{.words = words::OwnMessages()};
    EventLog events;
    std::optional<MonitorRun> run;
    std::map<Text, std::string> answers;
};

TEST(SplitKeywords, SeparatorsFullWidthFormsAndLineBreaksCutEmptyPiecesGoBlanksStay) {
    struct Case {
        Text text, separator;
        TextArray expected;
    } cases[] = {
        {"a,b", "", {"a", "b"}},
        {"a##b#", "#", {"a", "b"}},
        {"", "#", {}},
        {" a#b\r\n", "#", {" a", "b"}},
        {"显卡\n牛奶", "#", {"显卡", "牛奶"}},
        {"a\rb\r\nc\n\r\nd", "", {"a", "b", "c", "d"}},
        {"a,b\nc d,e", ",", {"a", "b", "c d", "e"}},
        {" x \n\n y ", "#", {" x ", " y "}},
        {"\r\n\r\n", "#", {}},
        {"a\r\nb", "\r\n", {"a", "b"}},
        {"Drumvel#绝对值", "#", {"Drumvel", "绝对值"}},
        {"x||y", "||", {"x", "y"}},
        // As a Chinese input method types: the full-width forms cut too.
        {"显卡，牛奶、奶粉", ",", {"显卡", "牛奶", "奶粉"}},
        {"显卡，牛奶、奶粉", "", {"显卡", "牛奶", "奶粉"}},
        {"a,b，c", "，", {"a", "b", "c"}},
        {"显卡＃牛奶#奶粉", "#", {"显卡", "牛奶", "奶粉"}},
        {"显卡，牛奶#奶粉", "#", {"显卡，牛奶", "奶粉"}},  // said, not cut
        {"a　b", " ", {"a", "b"}},
        // Options stay with their keyword.
        {"显卡|排除词=二手,矿#奶粉", "#", {"显卡|排除词=二手,矿", "奶粉"}},
        {"奶粉,显卡|必含=4090，3090,a\n主板", ",", {"奶粉", "显卡|必含=4090，3090,a", "主板"}},
        {"奶粉、显卡｜必含=4090、3090", "", {"奶粉", "显卡｜必含=4090、3090"}},
        {"a|b", "|", {"a", "b"}},
        {"a｜b", "|", {"a", "b"}},
        {"縷,a", ",", {"縷", "a"}},  // 縷 is C0 7C: no bar inside it
    };
    for (const Case& c : cases) EXPECT_EQ(SplitKeywords(c.text, c.separator), c.expected) << c.text;
}

// The keywords are asked at once, so the transport sees them in any order.
TEST_F(PassTest, QueriesEachKeywordOnceAndPushesNewReportsOnce) {
    answers["Drumvel"] = FeedAnswer({{.mall = U8(u8"京东"), .id = "1", .referrals = "alice"}});
    answers["绝对值"] = FeedAnswer({{.mall = U8(u8"天猫"), .id = "2", .referrals = "bob"}});

    PassSummary first = Pass("Drumvel#绝对值");
    std::multiset<Text> feeds;
    for (const auto& r : transport.To("/v1/list")) {
        EXPECT_EQ(r.verb, "GET");
        feeds.insert(r.objectName);
    }
    EXPECT_EQ(feeds, (std::multiset<Text>{
                         "/v1/list?f=wxapp&wxapp=pelkoapp&order=time&keyword=%44%72%75%6D%76%65%6C&offset=0&limit=5"
                         "&category_name=",
                         "/v1/list?f=wxapp&wxapp=pelkoapp&order=time&keyword=%E7%BB%9D%E5%AF%B9%E5%80%BC&offset=0"
                         "&limit=5&category_name="}));
    EXPECT_EQ(transport.To("/robot/send?access_token=TOKEN").size(), 2u);
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 2u);
    EXPECT_EQ(first.keywords, 2);
    EXPECT_EQ(first.rows, 2);
    EXPECT_EQ(first.newReports, 2);
    EXPECT_EQ(first.accepted, 4);
    EXPECT_EQ(first.waiting, 0);

    transport.requests.clear();
    PassSummary second = Pass("Drumvel#绝对值");
    EXPECT_EQ(transport.requests.size(), 2u) << "only the two feed queries";
    EXPECT_EQ(second.newReports, 0);
    EXPECT_NE(testing::Settled(dir.path() / u8"已爆料商品.ini").find("alice"), std::string::npos);
}

TEST_F(PassTest, RowsBeyondTheScanCountAreLeftAlone) {
    std::vector<Row> rows;
    for (int i = 1; i <= 8; ++i) rows.push_back({.mall = "m", .id = std::to_string(i), .referrals = "r"});
    answers["k"] = FeedAnswer(rows);
    PassSummary s = Pass("k");  // asks for 5
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(transport.To("/robot/send").size(), 5u);
    // More than ServerChan takes one by one: the five go as one digest.
    ASSERT_EQ(transport.To("/SCKEY.send").size(), 1u);
    const Text digest = transport.To("/SCKEY.send")[0].body;
    EXPECT_EQ(digest.rfind("text=" + UrlEncode("5条新爆料", {}, true) + "&desp=", 0), 0u) << digest;
    EXPECT_EQ(s.accepted, 10);
}

TEST_F(PassTest, EmptyKeywordTextAsksNothing) {
    EXPECT_EQ(Pass("").keywords, 0);
    EXPECT_EQ(Pass("###").keywords, 0);
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(PassTest, ItemsOfTheEarlierKeywordStayWhenALaterOneHasNoRows) {
    answers["a"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}});
    answers["b"] = FeedAnswer({});
    answers["c"] = "<html>busy</html>";
    PassSummary s = Pass("a#b#c");
    EXPECT_EQ(s.newReports, 1) << "the kept record is looked up again and found";
    EXPECT_EQ(s.failedKeywords, 1) << "the HTML answer";
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 1u);
}

// The secret box is read at the push: set, the robot's address is signed.
TEST_F(PassTest, TheSecretBoxSignsTheDingTalkPush) {
    answers["k"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}, {.mall = "m", .id = "2", .referrals = "r"}});
    push.dingTalkSecret = "";
    Pass("k");
    ASSERT_EQ(transport.To("/robot/send").size(), 2u);
    EXPECT_EQ(transport.To("/robot/send")[0].objectName, "/robot/send?access_token=TOKEN");
    ForgetMarks();
    transport.requests.clear();
    push.dingTalkSecret = " SEC ";
    Pass("k");
    for (const auto& r : transport.To("/robot/send")) {
        EXPECT_NE(r.objectName.find("access_token=TOKEN&timestamp="), Text::npos) << r.objectName;
        EXPECT_NE(r.objectName.find("&sign="), Text::npos) << r.objectName;
    }
}

TEST_F(PassTest, ChannelsAreIndependent) {
    answers["k"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}, {.mall = "m", .id = "2", .referrals = "r"}});
    struct Case {
        Text token, key;
        size_t ding, sc;
    } cases[] = {{"", "", 0, 0}, {"", "K", 0, 2}, {"T", "", 2, 0}, {"T", "K", 2, 2}};
    for (const Case& c : cases) {
        ForgetMarks();
        transport.requests.clear();
        push.dingTalkToken = c.token;
        push.serverChanKey = c.key;
        PassSummary s = Pass("k");
        EXPECT_EQ(transport.To("/robot/send").size(), c.ding) << c.token << "/" << c.key;
        EXPECT_EQ(c.key.empty() ? 0u : transport.To("/" + c.key + ".send").size(), c.sc);
        EXPECT_EQ(s.newReports, 2) << "marked as reported whatever the channels";
        transport.requests.clear();
        EXPECT_EQ(Pass("k").newReports, 0);
    }
}

// Each row is pushed on the first pass and never again, whatever its names hold.
TEST_F(PassTest, StoreRecognisesEveryReportOnTheNextPass) {
    std::vector<Row> rows = {
        {.mall = "m", .id = "1", .referrals = ""},
        {.mall = "", .id = "2", .referrals = "r", .url = "https://a/1"},
        {.mall = "", .id = "3", .referrals = "r", .url = "https://a/2"},
        {.mall = "m", .id = "", .referrals = "r", .url = "https://b/1"},
        {.mall = "m", .id = "", .referrals = "r", .url = "https://b/2"},
        {.mall = "[x]y", .id = "a=b", .referrals = "c;d"},
        {.mall = "line\nbreak", .id = "id\r\n2", .referrals = "two\r\nlines"},
        {.mall = " padded ", .id = " 7 ", .referrals = " spaced "},
        {.mall = "\"q\"", .id = "'8'", .referrals = "\"quoted\""},
        {.mall = U8(u8"京东"), .id = "9", .referrals = "r"},
        {.mall = U8(u8"天猫"), .id = "9", .referrals = "r"},
    };
    answers["k"] = FeedAnswer(rows);
    auto pass = [this] { return Pass("k", "20"); };
    EXPECT_EQ(pass().newReports, static_cast<int>(rows.size()));
    EXPECT_EQ(pass().newReports, 0) << testing::Settled(dir.path() / u8"已爆料商品.ini");

    rows[9].referrals = "changed";
    answers["k"] = FeedAnswer(rows);
    EXPECT_EQ(pass().newReports, 1) << "a changed reporter is a new report";
    EXPECT_EQ(pass().newReports, 0);
}

// Two folders open in one process, each with its own run: marks and outbox
// entries stay in their own folder, even while one folder's store cannot
// be written and its marks wait in memory.
TEST_F(PassTest, TwoFoldersNeverMixTheirMarksOrTheirOutboxes) {
    transport.fail = [](const TransportRequest& r) { return std::string(r.host == "ding.test" ? "down" : ""); };
    answers["a"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}});
    answers["b"] = FeedAnswer({{.mall = "m", .id = "2", .referrals = "r"}});
    const std::filesystem::path a = dir.path() / "a", b = dir.path() / "b";
    std::filesystem::create_directories(a / u8"已爆料商品.ini");  // a folder where a's store would go
    std::filesystem::create_directories(b);
    MonitorRun runA(a.string(), transport, {.keywords = {"a"}, .scanCount = "5", .push = push}, events);
    MonitorRun runB(b.string(), transport, {.keywords = {"b"}, .scanCount = "5", .push = push}, events);

    EXPECT_EQ(runA.RunMonitorPass().newReports, 1);
    EXPECT_EQ(runB.RunMonitorPass().newReports, 1);
    EXPECT_EQ(testing::Settled(b / u8"已爆料商品.ini"), "[m]\r\n2=r\r\n") << "b's store holds b's mark alone";
    const std::string outboxA = testing::Settled(a / u8"待推送.ini");
    const std::string outboxB = testing::Settled(b / u8"待推送.ini");
    EXPECT_NE(outboxA.find("article_id=1\r\n"), std::string::npos) << outboxA;
    EXPECT_EQ(outboxA.find("article_id=2\r\n"), std::string::npos) << outboxA;
    EXPECT_NE(outboxB.find("article_id=2\r\n"), std::string::npos) << outboxB;
    EXPECT_EQ(outboxB.find("article_id=1\r\n"), std::string::npos) << outboxB;
    EXPECT_EQ(runA.RunMonitorPass().newReports, 0) << "a's mark waits in a's run";
}

TEST_F(PassTest, StoreKeepsWhatElseTheFileHolds) {
    const std::string before = "; pushed reports\r\n[Other]\r\nx=1\r\n\r\n";
    dir.Write(u8"已爆料商品.ini", before);
    answers["k"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}});
    Pass("k");
    std::string after = testing::Settled(dir.path() / u8"已爆料商品.ini");
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_NE(after.find("[m]\r\n1=r\r\n"), std::string::npos) << after;
}

// The loop on the monitor's own thread: passes until a stop, which ends the
// pause at once; then the run is over and says so.
TEST_F(PassTest, StartRunsPassesUntilStopAndTheRunEnds) {
    Monitor monitor(events, dir.folder(), &transport);
    ASSERT_TRUE(monitor.Start({.keywords = {}, .scanCount = "5", .intervalSeconds = 0, .push = push}));
    EXPECT_TRUE(monitor.Running());
    EXPECT_FALSE(monitor.Start({})) << "one run at a time";
    ASSERT_TRUE(events.WaitFor<event::PassDone>(2)) << "a second pass a second after the first";
    monitor.Stop();
    EXPECT_FALSE(monitor.Running()) << "stopped at once";
    ASSERT_TRUE(events.WaitFor<event::RunEnded>(1));
    monitor.Join();
    const size_t passes = events.Count<event::PassDone>();
    EXPECT_LE(passes, 3u);
    EXPECT_EQ(events.Count<event::NoPushTarget>(), 0u);

    // Started again, it runs again.
    ASSERT_TRUE(monitor.Start({.keywords = {}, .scanCount = "5", .intervalSeconds = 3600, .push = {}}));
    ASSERT_TRUE(events.WaitFor<event::PassDone>(passes + 1));
    EXPECT_EQ(events.Count<event::NoPushTarget>(), 1u) << "said once per run";
    monitor.Shutdown();
    EXPECT_FALSE(monitor.Running());
}

// A keyword whose site keeps failing is asked less and less often; the
// others go on every pass.
TEST_F(PassTest, AFailingKeywordRestsWhileTheOthersAreAskedEveryPass) {
    answers["up"] = FeedAnswer({});
    answers["down"] = "<html>502 Bad Gateway</html>";
    std::vector<int> restingSeen;
    for (int pass = 0; pass < 6; ++pass) restingSeen.push_back(Pass("up#down").restingKeywords);
    EXPECT_EQ(restingSeen, (std::vector<int>{0, 0, 0, 1, 1, 1})) << "asked three times, then resting";
    size_t up = 0, down = 0;
    for (const auto& r : transport.To("/v1/list")) (r.objectName.find("%75%70") != Text::npos ? up : down)++;
    EXPECT_EQ(up, 6u);
    EXPECT_EQ(down, 3u);
}

TEST(Pause, AFailingKeywordRestsLongerEachTimeUpToFiveMinutes) {
    struct Case {
        int failures;
        int64_t ms;
    } cases[] = {{1, 0}, {2, 0}, {3, 1000}, {4, 2000}, {5, 4000}, {10, 128000}, {11, 256000}, {12, 300000}, {40, 300000}};
    for (const Case& c : cases) EXPECT_EQ(RestAfterFailures(c.failures), c.ms) << c.failures;
}

TEST(Pause, AnIntervalBelowOneSecondWaitsOneSecond) {
    struct Case {
        int32_t interval;
        int64_t ms;
    } cases[] = {{3, 3000}, {0, 1000}, {-5, 1000}, {1, 1000}};
    for (const Case& c : cases) EXPECT_EQ(PauseMilliseconds(c.interval), c.ms) << c.interval;
}

// A pause as typed: what reads as a number of seconds from 1 up is taken;
// what cannot be a pause takes the default, and says it could not.
TEST(Pause, ATypedPauseThatIsNoneTakesTheDefault) {
    struct Case {
        const char* typed;
        int32_t seconds;
        bool usable;
    } cases[] = {{"3600", 3600, true}, {" 7 ", 7, true}, {"1", 1, true},   {"", 3, false},
                 {"0", 3, false},      {"-5", 3, false}, {"abc", 3, false}};
    for (const Case& c : cases) {
        bool usable = !c.usable;
        EXPECT_EQ(ReadInterval(c.typed, usable), c.seconds) << c.typed;
        EXPECT_EQ(usable, c.usable) << c.typed;
    }
}

TEST_F(PassTest, OncePassesOnceAndEnds) {
    Monitor monitor(events, dir.folder(), &transport);
    ASSERT_TRUE(monitor.Start({.keywords = {}, .scanCount = "5", .intervalSeconds = 3600, .push = push}, {.once = true}));
    monitor.Join();
    EXPECT_EQ(events.Count<event::PassDone>(), 1u);
    EXPECT_EQ(events.Count<event::RunEnded>(), 1u);
    EXPECT_FALSE(monitor.Running());
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

// A report a filter keeps back is not queued but is marked all the same, so
// a filter taken away later does not send what was already seen.
TEST_F(PassTest, FilteredReportsAreSeenButNotPushed) {
    answers["鼠标"] = FeedAnswer({
        {.mall = "m", .id = "1", .referrals = "r", .title = U8(u8"罗技鼠标"), .price = "99"},
        {.mall = "m", .id = "2", .referrals = "r", .title = U8(u8"鼠标垫"), .price = "9"},
        {.mall = "m", .id = "3", .referrals = "r", .title = U8(u8"雷蛇鼠标"), .price = U8(u8"599元包邮")},
        {.mall = "m", .id = "4", .referrals = "r", .title = U8(u8"鼠标"), .price = U8(u8"到手价见详情")},
    });
    if (!run) run.emplace(dir.folder(), transport, MonitorSettings{}, events);
    run->settings().filters = {.leaveOut = {"垫"}, .highestPrice = 100};
    const PassSummary s = Pass("鼠标");
    EXPECT_EQ(s.newReports, 4);
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 2u) << "ids 1 and 4";
    const auto reports = events.Of<event::NewReport>();
    ASSERT_EQ(reports.size(), 4u);
    const ReportVerdict expected[] = {ReportVerdict::Push, ReportVerdict::LeftOut, ReportVerdict::Expensive,
                                      ReportVerdict::Push};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].verdict, expected[i]) << i;
        EXPECT_EQ(reports[i].keyword, "鼠标");
        EXPECT_EQ(reports[i].queuedFor.empty(), expected[i] != ReportVerdict::Push) << i;
    }
    run->settings().filters = {};
    transport.requests.clear();
    EXPECT_EQ(Pass("鼠标").newReports, 0);
    EXPECT_TRUE(transport.To("/SCKEY.send").empty());
}

// The list is asked for the keyword alone; its own filters keep back what
// it finds, and only what it finds; a keyword that finds nothing sends
// nothing.
TEST_F(PassTest, AKeywordIsAskedForAloneAndItsOwnFiltersKeepItsReportsBack) {
    answers["显卡"] = FeedAnswer({
        {.mall = "m", .id = "1", .referrals = "r", .title = "RTX 4090", .price = "2999"},
        {.mall = "m", .id = "2", .referrals = "r", .title = U8(u8"4090 矿卡"), .price = "99"},
        {.mall = "m", .id = "3", .referrals = "r", .title = "RTX 4090", .price = "3500"},
        {.mall = "m", .id = "4", .referrals = "r", .title = "RTX 4080", .price = "99"},
    });
    answers["矿"] = FeedAnswer({{.mall = "m", .id = "5", .referrals = "r", .title = U8(u8"矿泉水")}});
    // 空 finds nothing: what 显卡 kept back does not go out through it.
    const PassSummary s = Pass("显卡|最高价格=3000|必含=4090|排除词=二手,矿#空#矿");
    EXPECT_EQ(s.newReports, 5);
    EXPECT_EQ(s.askedKeywords, (TextArray{"显卡", "空", "矿"}));
    ASSERT_EQ(transport.To("/v1/list").size(), 3u);
    for (const TransportRequest& r : transport.To("/v1/list"))
        EXPECT_EQ(r.objectName.find("%7C"), Text::npos) << r.objectName;
    const auto reports = events.Of<event::NewReport>();
    ASSERT_EQ(reports.size(), 5u);
    const ReportVerdict expected[] = {ReportVerdict::Push, ReportVerdict::KeywordLeftOut, ReportVerdict::KeywordExpensive,
                                      ReportVerdict::KeywordLacks, ReportVerdict::Push};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reports[i].verdict, expected[i]) << i;
        EXPECT_EQ(reports[i].keyword, i < 4 ? "显卡" : "矿") << i;
    }
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 2u) << "ids 1 and 5";
}

// Each target gets the keywords it names (every keyword when it names none)
// under its own highest price; a report that two keywords find reaches each
// target once, and the one that takes only the second keyword gets it too.
TEST_F(PassTest, TargetsTakeTheirOwnKeywordsAndPricesEachReportOnce) {
    const Row both{.mall = "m", .id = "1", .referrals = "r", .url = "https://deal.example/p/1", .price = "100"};
    answers["奶粉"] = FeedAnswer({both, {.mall = "m", .id = "2", .referrals = "r", .url = "https://deal.example/p/2", .price = "50"}});
    answers["显卡"] = FeedAnswer({both, {.mall = "m", .id = "3", .referrals = "r", .url = "https://deal.example/p/3", .price = "500"}});
    push.dingTalkRoute = "关键词=奶粉";
    push.serverChanRoute = "关键词=显卡|最高价格=300";
    push.more = "https://wecom.test/cgi-bin/webhook/send?key=W";
    if (!run) run.emplace(dir.folder(), transport, MonitorSettings{}, events);
    run->settings().filters.highestPrice = 200;  // the boxes' and lines' without one of their own
    const PassSummary s = Pass("奶粉#显卡");
    EXPECT_EQ(s.newReports, 3);

    std::map<TargetKind, std::multiset<Text>> got;
    for (const event::Delivered& d : events.Of<event::Delivered>()) got[d.target.kind].insert(d.item.article_id);
    EXPECT_EQ(got[TargetKind::DingTalk], (std::multiset<Text>{"1", "2"}));
    EXPECT_EQ(got[TargetKind::ServerChan], (std::multiset<Text>{"1"}));
    EXPECT_EQ(got[KindOf("wecom")], (std::multiset<Text>{"1", "2"})) << "3 costs more than the settings' 200";
    EXPECT_EQ(transport.requests.size(), 2u + 2 + 1 + 2);

    const auto reports = events.Of<event::NewReport>();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].verdict, ReportVerdict::Expensive);
    const auto also = events.Of<event::AlsoQueued>();
    ASSERT_EQ(also.size(), 1u);
    EXPECT_EQ(also[0].item.article_id, "1");
    EXPECT_EQ(also[0].keyword, "显卡");
    ASSERT_EQ(also[0].queuedFor.size(), 1u);
    EXPECT_TRUE(also[0].queuedFor[0] == kServerChanBox);
}

// With the option, what a keyword never asked before finds on its first
// successful pass is only noted; its later reports go out.  A failed first
// query leaves the keyword new.  Without the option the first pass pushes.
TEST_F(PassTest, TheFirstPassOfANewKeywordIsOnlyNotedWhenAsked) {
    if (!run) run.emplace(dir.folder(), transport, MonitorSettings{}, events);
    run->settings().filters.firstPassSeen = true;
    answers["new"] = "<html>busy</html>";
    Pass("new");
    answers["new"] = FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}, {.mall = "m", .id = "2", .referrals = "r"}});
    EXPECT_EQ(Pass("new").newReports, 2);
    EXPECT_TRUE(transport.To("/SCKEY.send").empty()) << "the first pass that got an answer only notes";
    answers["new"] = FeedAnswer({{.mall = "m", .id = "3", .referrals = "r"}});
    EXPECT_EQ(Pass("new").newReports, 1);
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 1u);

    // Known from the history file in a later run, too; another keyword is new.
    run.reset();
    run.emplace(dir.folder(), transport, MonitorSettings{}, events);
    run->settings().filters.firstPassSeen = true;
    answers["new"] = FeedAnswer({{.mall = "m", .id = "4", .referrals = "r"}});
    answers["other"] = FeedAnswer({{.mall = "m", .id = "5", .referrals = "r"}});
    Pass("new#other");
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 2u) << "id 4 of the known keyword only";

    run->settings().filters.firstPassSeen = false;
    answers["third"] = FeedAnswer({{.mall = "m", .id = "6", .referrals = "r"}});
    Pass("third");
    EXPECT_EQ(transport.To("/SCKEY.send").size(), 3u) << "the option off: the first pass pushes";
}

// A stop breaks off the query in flight; that is no failed keyword.
TEST_F(PassTest, AQueryBrokenOffByAStopIsNoFailure) {
    if (!run) run.emplace(dir.folder(), transport, MonitorSettings{}, events);
    transport.fail = [this](const TransportRequest& r) -> std::string {
        if (r.objectName.find("keyword=%61&") == Text::npos) return {};
        run->stop().Stop();
        return "cancelled";
    };
    const PassSummary s = Pass("a#b");
    EXPECT_EQ(s.failedKeywords, 0);
    EXPECT_EQ(events.Count<event::KeywordFailed>(), 0u);
}

}  // namespace
}  // namespace pelko
