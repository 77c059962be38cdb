// The delivery planner on a clock the test moves: which message goes when
// (singles while they fit the pace, digests past it), how long each kind of
// refusal holds a target, and that a try broken off by a stop is no try.
#include <gtest/gtest.h>

#include "app/words.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <functional>
#include <map>
#include <mutex>

#include "config/chrono.h"
#include "config/paths.h"
#include "http/cancel.h"
#include "http/transport.h"
#include "monitor/deliveries.h"
#include "monitor/monitor.h"
#include "monitor/outbox.h"
#include "monitor/pace_mailbox.h"
#include "monitor/test_push.h"
#include "storage/journal.h"
#include "textutil/codepage.h"
#include "notify/addressing.h"
#include "support/event_log.h"
#include "support/feed_answer.h"
#include "support/kinds.h"
#include "support/settled_file.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using testing::EventLog;
using testing::KindOf;
using testing::U8;

int64_t fakeNow = 0;
int64_t FakeNow() { return fakeNow; }

// 2026-12-13 10:00:00 UTC, 18:00 in China: its next day is six hours away.
constexpr int64_t kStart = 1797156000000;
constexpr int64_t kMinute = 60000;

// Answers by host with a whole status line and body; counts the messages
// and the reports each carried.
class StandIns : public Transport {
public:
    TransportResponse Execute(const TransportRequest& request, const TransportLimits&, const StopToken* stop) override {
        std::lock_guard lock(mutex_);
        ++messages[request.host];
        TransportResponse r;
        if (beforeAnswer) beforeAnswer();
        if (stop && stop->Stopped()) return r;  // broken off
        const auto [status, body] = answer ? answer(request) : std::pair<std::string, std::string>{"200 OK", ""};
        r.sent = true;
        r.rawHeaders = "HTTP/1.1 " + status + "\r\n\r\n";
        r.body = Bytes(body.empty() ? DefaultBody(request.host) : body);
        return r;
    }
    static std::string DefaultBody(const Text& host) {
        if (host == "sc.test") return "{\"code\":0}";
        if (host == "tg.test") return "{\"ok\":true,\"result\":{\"message_id\":1}}";
        return "{\"errcode\":0,\"errmsg\":\"ok\"}";
    }
    std::map<Text, int> messages;
    std::function<std::pair<std::string, std::string>(const TransportRequest&)> answer;
    std::function<void()> beforeAnswer;

private:
    std::mutex mutex_;
};

// Where the stand-ins answer.
Services StandInBases() {
    Services bases;
    bases.feed = "http://feed.test";
    bases.bases["DingTalkBase"] = "http://ding.test";
    bases.bases["ServerChanBase"] = "http://sc.test";
    bases.bases["WeComBase"] = "http://wecom.test";
    bases.bases["TelegramBase"] = "http://tg.test";
    return bases;
}

FeedItem Report(int n) {
    const Text id = ToText(n);
    return {.article_mall = "m", .article_url = "https://deal.example/p/" + id, .article_title = "T" + id,
            .article_referrals = "r", .article_id = id};
}

// One run's deliveries over the test's folder; a fresh one per case, on a
// fresh outbox file.
struct Rig {
    // `fresh`: on a new outbox file; else on the one a run before left (a restart).
    Rig(const testing::TempDirectory& dir, Transport& services, bool fresh = true)
        : store(StorePath(dir.folder())), transport(services) {
        std::error_code ec;
        if (fresh) {
            std::filesystem::remove(dir.path() / u8"待推送.ini", ec);
            std::filesystem::remove(dir.path() / u8"待推送.ini-journal", ec);
        }
        outbox.Load(OutboxPath(dir.folder()), store, fakeNow);
    }
    void Queue(const PushSettings& push, int from, int to) {
        for (int n = from; n <= to; ++n) deliveries.Queue(Report(n), TargetsOf(push), fakeNow);
        outbox.Save();
    }
    int Round(const PushSettings& push, RoundKind kind = RoundKind::Pass) {
        const VisitRoute route{&transport, stop};
        PushSettings reached = push;
        reached.words = words::OwnMessages();
        reached.services = StandInBases();
        return deliveries.DeliverDue(kind, reached, {}, route);
    }
    PaceRecord& PaceOf(TargetKind kind, const Text& token) { return outbox.Pace(kind, KeyPrint(token)); }

    ReportStore store;
    Transport& transport;
    EventLog events;
    Outbox outbox;
    StopToken stopToken;
    const StopToken* stop = &stopToken;
    Deliveries deliveries{outbox, events, FakeNow};
};

class DeliveriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = kStart;
    }

    testing::TempDirectory dir;
    StandIns services;
};

// Singles while they fit what is left of the target's pace, digests past
// it: a burst never spends a robot's minute on singles while the rest wait.
TEST_F(DeliveriesTest, SinglesWhileTheyFitThePaceDigestsPastIt) {
    struct Case {
        const char* name;
        PushSettings push;
        const char* host;
        int reports;
        int sentThisMinute;  // by the robot before
        int messages;
    } cases[] = {
        {"DingTalk, a few", {.dingTalkToken = "T"}, "ding.test", 3, 0, 3},
        {"DingTalk, all that fit", {.dingTalkToken = "T"}, "ding.test", 20, 0, 20},
        {"DingTalk, a burst", {.dingTalkToken = "T"}, "ding.test", 100, 0, 10},
        {"DingTalk, a few past what is left", {.dingTalkToken = "T"}, "ding.test", 3, 18, 1},
        {"ServerChan, two singles", {.serverChanKey = "K"}, "sc.test", 2, 0, 2},
        {"ServerChan, three as one", {.serverChanKey = "K"}, "sc.test", 3, 0, 1},
        {"WeCom, a burst", {.more = "wecom:W"}, "wecom.test", 100, 0, 10},
    };
    for (const Case& c : cases) {
        services.messages.clear();
        Rig rig(dir, services);
        const TargetKind kind = !c.push.more.empty()           ? KindOf("wecom")
                                : c.push.dingTalkToken.empty() ? TargetKind::ServerChan
                                                               : TargetKind::DingTalk;
        PaceRecord& pace = rig.PaceOf(kind, c.push.more.empty() ? c.push.dingTalkToken + c.push.serverChanKey : Text("W"));
        for (int i = 0; i < c.sentThisMinute; ++i) pace.sentMs.push_back(kStart - 1000);
        rig.Queue(c.push, 1, c.reports);
        EXPECT_EQ(rig.Round(c.push), c.reports) << c.name;
        EXPECT_EQ(services.messages[c.host], c.messages) << c.name;
        EXPECT_EQ(rig.deliveries.Waiting(), 0) << c.name;
    }
}

// How long each refusal of the channel holds its target: nothing goes
// before that time, everything right after it.
TEST_F(DeliveriesTest, EachRefusalHoldsItsTargetForItsOwnTime) {
    struct Case {
        const char* name;
        PushSettings push;
        TargetKind kind;
        std::string status, body;
        int64_t holdMs;  // from the try
        bool givenUp = false;  // the hold reaches the day after the report was found
    } cases[] = {
        {"ServerChan's 429: a day", {.serverChanKey = "K"}, TargetKind::ServerChan, "429 Too Many Requests", "{}",
         24 * 60 * kMinute, true},
        {"ServerChan's day quota: China's midnight", {.serverChanKey = "K"}, TargetKind::ServerChan, "200 OK",
         U8(u8"{\"code\":40001,\"message\":\"[AUTH]超过当天的发送次数限制[5]\"}"), 6 * 60 * kMinute},
        {"DingTalk too fast: ten minutes", {.dingTalkToken = "K"}, TargetKind::DingTalk, "200 OK",
         "{\"errcode\":130101,\"errmsg\":\"send too fast\"}", 10 * kMinute},
        {"WeCom's frequency: a minute", {.more = "wecom:K"}, KindOf("wecom"), "200 OK",
         "{\"errcode\":45009,\"errmsg\":\"api freq out of limit\"}", kMinute},
        {"Telegram's retry_after", {.more = "telegram:1:K/5"}, KindOf("telegram"), "429 Too Many Requests",
         "{\"ok\":false,\"error_code\":429,\"description\":\"x\",\"parameters\":{\"retry_after\":30}}", 30000},
    };
    for (const Case& c : cases) {
        fakeNow = kStart;
        Rig rig(dir, services);
        services.answer = [&](const TransportRequest&) { return std::make_pair(c.status, c.body); };
        rig.Queue(c.push, 1, 1);
        EXPECT_EQ(rig.Round(c.push), 0) << c.name;
        const Text token = c.kind == KindOf("telegram") ? Text("1:K") : Text("K");
        EXPECT_EQ(rig.PaceOf(c.kind, token).heldUntilMs, kStart + c.holdMs) << c.name;

        services.answer = nullptr;
        fakeNow = kStart + c.holdMs - 1;
        EXPECT_EQ(rig.Round(c.push, RoundKind::Wait), 0) << c.name << ": went before its time";
        EXPECT_EQ(rig.deliveries.NextTimedDelivery(c.push), kStart + c.holdMs) << c.name;
        fakeNow = kStart + c.holdMs;
        EXPECT_EQ(rig.Round(c.push, RoundKind::Wait), c.givenUp ? 0 : 1) << c.name;
        EXPECT_EQ(rig.events.Count<event::GaveUp>(), c.givenUp ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.deliveries.Waiting(), 0) << c.name;
    }
}

// A robot that refuses as a channel for an hour is said once, through the
// target that works and to the observer, a restart included, and once more
// when it takes a message again.
TEST_F(DeliveriesTest, AChannelFailingForAnHourIsToldOnceAndWhenItWorksAgain) {
    const PushSettings push{.dingTalkToken = "TOKEN", .serverChanKey = "K", .words = words::OwnMessages()};
    bool dingWorks = false;
    std::vector<std::string> toServerChan;
    services.answer = [&](const TransportRequest& r) {
        if (r.host == "sc.test") toServerChan.push_back(r.body);
        if (r.host == "ding.test" && !dingWorks)
            return std::make_pair(std::string("200 OK"), std::string("{\"errcode\":300001,\"errmsg\":\"token is not exist\"}"));
        return std::make_pair(std::string("200 OK"), std::string());
    };
    auto failing = [](const Rig& rig) { return rig.events.Of<event::ChannelFailing>(); };
    {
        Rig rig(dir, services);
        rig.Queue(push, 1, 1);
        EXPECT_EQ(rig.Round(push), 1);
        fakeNow = kStart + 59 * kMinute;
        rig.Round(push);
        EXPECT_TRUE(failing(rig).empty()) << "not an hour yet";
    }
    toServerChan.clear();
    {
        Rig rig(dir, services, false);  // a restart: the hour counts from the first refusal all the same
        fakeNow = kStart + 60 * kMinute;
        rig.Round(push);
        ASSERT_EQ(failing(rig).size(), 1u);
        const event::ChannelFailing told = failing(rig)[0];
        EXPECT_FALSE(told.working);
        EXPECT_EQ(told.sinceMs, kStart);
        EXPECT_EQ(words::ChannelText(told), "钉钉已一小时拒收: 令牌不存在: 检查钉钉推送里的access_token");
        ASSERT_EQ(toServerChan.size(), 1u) << "said through the target that works";
        EXPECT_NE(toServerChan[0].find(UrlEncode("钉钉已一小时拒收", {}, true)), std::string::npos)
            << toServerChan[0];
        fakeNow += 30 * kMinute;
        rig.Round(push);
        EXPECT_EQ(failing(rig).size(), 1u) << "said once";
    }
    toServerChan.clear();
    Rig rig(dir, services, false);
    fakeNow += 30 * kMinute;
    rig.Round(push);
    EXPECT_TRUE(failing(rig).empty()) << "a restart does not say it again";
    dingWorks = true;
    fakeNow += 2 * 60 * kMinute;
    const int ding = services.messages["ding.test"];
    rig.deliveries.BeginPass();
    EXPECT_EQ(rig.Round(push), 1);
    ASSERT_EQ(failing(rig).size(), 1u);
    EXPECT_TRUE(failing(rig)[0].working);
    EXPECT_EQ(services.messages["ding.test"], ding + 2) << "the report, then the word that it works";
    EXPECT_EQ(toServerChan.size(), 1u);
    fakeNow += 2 * 60 * kMinute;
    rig.Queue(push, 2, 2);
    rig.Round(push);
    EXPECT_EQ(failing(rig).size(), 1u) << "nothing more to say";
}

// Where a test push's notes go: into the run of this process (the window's
// test while it monitors), or into the mailbox another process's test leaves
// them in beside a service.
struct TestSender {
    const char* name;
    bool sameProcess;
};
constexpr TestSender kTestSenders[] = {{"test in the run's process", true}, {"--test-push beside a service", false}};

// The test messages of `push`, sent as the window or --test-push sends them.
std::vector<TestPushAnswer> SendTests(Rig& rig, const testing::TempDirectory& dir, const TestSender& sender,
                                      const PushSettings& push, Transport& services) {
    PushSettings reached = push;
    reached.services = StandInBases();
    const TestPushPace pace{.note = [&](PaceNote note) {
        if (sender.sameProcess)
            rig.deliveries.notes().Add(std::move(note));
        else
            EXPECT_TRUE(PostPaceNotes(OutboxPath(dir.folder()), {note}));
    }};
    return SendTestPush(reached, fakeNow, {}, {.transport = &services}, &pace);
}

// A test's note left in the mailbox is taken as it was sent, whatever the
// service answered: a message taken (whose reason is empty), one refused
// alone, a refused channel, a throttle and the day's quota; the mailbox is
// emptied once they are kept.
TEST_F(DeliveriesTest, EveryKindOfTestAnswerLeftInTheMailboxIsTaken) {
    const PushTarget line{KindOf("wecom"), "LP"};
    const std::vector<PaceNote> sent = {
        {TargetKind::DingTalk, "P1", kStart, {PushAnswer::Kind::Accepted, ReadStoredFailure("")}, kDingTalkBox},
        {TargetKind::DingTalk, "P1", kStart + 1, {PushAnswer::Kind::RefusedMessage, ReadStoredFailure("460101 too long")}, kDingTalkBox},
        {KindOf("wecom"), "P2", kStart + 2, {PushAnswer::Kind::ChannelRefused, ReadStoredFailure("93000 bad\tkey")}, line},
        {KindOf("wecom"), "P2", kStart + 3, {PushAnswer::Kind::Throttled, ReadStoredFailure("45009 freq"), kMinute}, line},
        {TargetKind::ServerChan, "P3", kStart + 4, {PushAnswer::Kind::DayQuota, ReadStoredFailure("40001 quota")}, kServerChanBox},
        {KindOf("telegram"), "P4", kStart + 5, {PushAnswer::Kind::Accepted, ReadStoredFailure("")}, PushTarget{KindOf("telegram"), "LT"}},
    };
    const Text outbox = OutboxPath(dir.folder());
    ASSERT_TRUE(PostPaceNotes(outbox, sent));
    // A note an older build left: a message taken, no target named.
    {
        Journal older(PaceMailboxPath(outbox));
        older.Read();
        ASSERT_TRUE(older.Append("dingtalk\tP9\t" + ToText(kStart + 6) + "\t0\t0\t", true));
    }
    std::vector<PaceNote> taken;
    TakePostedPaceNotes(outbox, [&](const std::vector<PaceNote>& notes) {
        taken = notes;
        return true;
    });
    ASSERT_EQ(taken.size(), sent.size() + 1);
    EXPECT_EQ(taken.back().answer.kind, PushAnswer::Kind::Accepted);
    EXPECT_EQ(taken.back().sentMs, kStart + 6);
    EXPECT_FALSE(taken.back().target);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].kind, sent[i].kind);
        EXPECT_EQ(taken[i].print, sent[i].print);
        EXPECT_EQ(taken[i].sentMs, sent[i].sentMs);
        EXPECT_EQ(taken[i].answer.kind, sent[i].answer.kind);
        EXPECT_EQ(taken[i].answer.holdMs, sent[i].answer.holdMs);
        EXPECT_EQ(taken[i].answer.reason.detail, i == 2 ? Text("93000 bad key") : sent[i].answer.reason.detail);
        ASSERT_TRUE(taken[i].target);
        EXPECT_EQ(*taken[i].target, *sent[i].target);
        EXPECT_EQ(taken[i].target->print, sent[i].target->print);
    }
    EXPECT_EQ(std::filesystem::file_size(dir.path() / u8"待推送.ini-pace"), 0u);
}

// Fifteen test messages taken by DingTalk, WeCom and Telegram, then twenty
// new reports in the same minute: the run counts the tests in each robot's
// twenty a minute, so no robot is asked a 21st time (DingTalk's answer to
// that blocks it for ten minutes) and all twenty reports arrive, as digests.
TEST_F(DeliveriesTest, TestMessagesBesideARunCountInItsPaces) {
    const PushSettings push{.dingTalkToken = "T", .more = "wecom:W\ntelegram:1:K/5", .words = words::OwnMessages()};
    std::map<Text, std::vector<int64_t>> sentAt;
    int refused = 0;
    // Each robot keeps its own twenty a minute, as the services do.
    services.answer = [&](const TransportRequest& r) -> std::pair<std::string, std::string> {
        std::vector<int64_t>& at = sentAt[r.host];
        const auto inMinute = std::count_if(at.begin(), at.end(), [](int64_t t) { return t > fakeNow - kMinute; });
        if (inMinute >= 20) {
            ++refused;
            if (r.host == "ding.test") return {"200 OK", "{\"errcode\":130101,\"errmsg\":\"send too fast, exceed 20 times per minute\"}"};
            if (r.host == "wecom.test") return {"200 OK", "{\"errcode\":45009,\"errmsg\":\"api freq out of limit\"}"};
            return {"429 Too Many Requests",
                    "{\"ok\":false,\"error_code\":429,\"description\":\"x\",\"parameters\":{\"retry_after\":40}}"};
        }
        at.push_back(fakeNow);
        return {"200 OK", ""};
    };
    for (const TestSender& sender : kTestSenders) {
        SCOPED_TRACE(sender.name);
        sentAt.clear();
        refused = 0;
        fakeNow = kStart;
        Rig rig(dir, services);
        rig.Round(push);  // the run is under way
        for (int i = 0; i < 15; ++i, fakeNow += 1000)
            for (const TestPushAnswer& a : SendTests(rig, dir, sender, push, services))
                ASSERT_TRUE(a.accepted) << a.who << ": " << a.reason.detail;
        rig.Queue(push, 1, 20);
        rig.deliveries.BeginPass();
        EXPECT_EQ(rig.Round(push), 60);
        EXPECT_EQ(refused, 0);
        for (const char* host : {"ding.test", "wecom.test", "tg.test"})
            EXPECT_LE(sentAt[host].size(), 20u) << host;
        EXPECT_EQ(rig.deliveries.Waiting(), 0);
    }
}

// WeCom refuses as a channel from the first minute to the 37th and takes a
// test message at the 40th: no message taken since the first refusal no
// longer holds, so nothing says at the 61st that it refused for an hour.
// Once it was said, a test taken ends it too, and says that it works again.
TEST_F(DeliveriesTest, ATestMessageTakenEndsAFailingRecord) {
    const PushSettings push{.dingTalkToken = "T", .more = "wecom:W", .words = words::OwnMessages()};
    int64_t wecomWorksFrom = 0;
    std::vector<std::string> toDingTalk;
    services.answer = [&](const TransportRequest& r) -> std::pair<std::string, std::string> {
        if (r.host == "ding.test") toDingTalk.push_back(r.body);
        if (r.host == "wecom.test" && fakeNow < wecomWorksFrom)
            return {"200 OK", "{\"errcode\":93000,\"errmsg\":\"invalid webhook url\"}"};
        return {"200 OK", ""};
    };
    auto at = [](int minutes) { fakeNow = kStart + minutes * kMinute; };
    auto round = [&](Rig& rig) {
        rig.deliveries.BeginPass();
        rig.Round(push);
    };
    for (const TestSender& sender : kTestSenders) {
        SCOPED_TRACE(sender.name);
        toDingTalk.clear();
        at(0);
        wecomWorksFrom = kStart + 38 * kMinute;
        Rig rig(dir, services);
        rig.Queue(push, 1, 1);
        // The back-off tries it at 0, 1, 2, 4, 8, 16 and 32 minutes, then at 64.
        for (int m : {0, 1, 2, 4, 8, 16, 32, 37}) {
            at(m);
            round(rig);
        }
        ASSERT_EQ(rig.deliveries.Waiting(), 1);
        at(40);
        const auto answers = SendTests(rig, dir, sender, push, services);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_TRUE(answers[0].accepted && answers[1].accepted);
        at(61);
        round(rig);
        EXPECT_EQ(rig.events.Count<event::ChannelFailing>(), 0u) << "a target that took a message is no failing one";
        at(64);
        round(rig);
        EXPECT_EQ(rig.deliveries.Waiting(), 0);
        EXPECT_EQ(rig.events.Count<event::ChannelFailing>(), 0u) << "nothing to say it works again of";

        // Said after an hour; a test taken then is word that it works again.
        wecomWorksFrom = kStart + 1000 * kMinute;
        rig.Queue(push, 2, 2);
        for (int m : {70, 71, 72, 74, 78, 86, 102}) {  // next at 134
            at(m);
            round(rig);
        }
        at(131);
        rig.Round(push, RoundKind::Wait);
        ASSERT_EQ(rig.events.Count<event::ChannelFailing>(), 1u);
        EXPECT_FALSE(rig.events.Of<event::ChannelFailing>()[0].working);
        wecomWorksFrom = kStart + 132 * kMinute;
        at(132);
        SendTests(rig, dir, sender, push, services);
        at(133);
        toDingTalk.clear();
        rig.Round(push, RoundKind::Wait);
        const auto news = rig.events.Of<event::ChannelFailing>();
        ASSERT_EQ(news.size(), 2u);
        EXPECT_TRUE(news[1].working);
        EXPECT_EQ(TargetName(news[1].target), TargetName(TargetsOf(push)[1].target)) << "named as the settings name it";
        EXPECT_EQ(toDingTalk.size(), 1u) << "said through the target that works";
        EXPECT_EQ(rig.deliveries.Waiting(), 1) << "the report waits for its own time";
    }
}

// A test taken while no run holds the folder: a failure not yet said is
// over in the file; one said stays, for the next run's first message taken
// to say that it works again.
TEST_F(DeliveriesTest, ATestTakenWithoutARunEndsAFailureNotYetSaid) {
    const PushSettings push{.dingTalkToken = "T", .services = StandInBases(), .words = words::OwnMessages()};
    for (bool told : {false, true}) {
        SCOPED_TRACE(told ? "said" : "not said yet");
        {
            Outbox outbox;
            outbox.OpenForPace(OutboxPath(dir.folder()));
            outbox.Failure(kDingTalkBox) = {WallClockMs() - 40 * kMinute, ReadStoredFailure("300001 token is not exist"), told};
            outbox.SaveFailure(kDingTalkBox);
            ASSERT_TRUE(outbox.Save());
        }
        EventLog heard;
        {
            Monitor monitor(heard, dir.folder(), &services);
            ASSERT_TRUE(monitor.TestPush(push));
            monitor.WaitTestPush();
        }
        ASSERT_EQ(heard.Count<event::TestPushDone>(), 1u);
        ASSERT_EQ(heard.Of<event::TestPushDone>()[0].answers.size(), 1u);
        EXPECT_TRUE(heard.Of<event::TestPushDone>()[0].answers[0].accepted);
        Outbox after;
        after.OpenForPace(OutboxPath(dir.folder()));
        EXPECT_EQ(after.Failure(kDingTalkBox).sinceMs != 0, told);
    }
}

// 重新推送 from the list: the targets a report was given up or kept back for
// (as set now), queued again in the outbox with the history saying so, and
// delivered by the next round like any other delivery.
TEST_F(DeliveriesTest, AReportGivenUpOrKeptBackIsSentAgainThroughTheOutbox) {
    const PushTarget line{KindOf("wecom"), "P"};
    const std::vector<PushTarget> set{kDingTalkBox, kServerChanBox, line};
    HistoryEntry given;
    given.state[0] = DeliveryState::GaveUp;
    given.state[1] = DeliveryState::Accepted;
    given.more = {{line, DeliveryState::Waiting, {}}};
    HistoryEntry kept;
    kept.verdict = ReportVerdict::Expensive;
    kept.state[0] = kept.state[1] = DeliveryState::Filtered;
    EXPECT_EQ(ResendTargets(given, set), std::vector<PushTarget>{kDingTalkBox}) << "only what was given up";
    EXPECT_EQ(ResendTargets(kept, set), set) << "a report kept back: every target set";

    const PushSettings push{.dingTalkToken = "T", .serverChanKey = "K", .words = words::OwnMessages()};
    {
        History history(HistoryPath(dir.folder()));
        history.Apply(event::NewReport{Report(1), {kDingTalkBox, kServerChanBox}, "k"}, fakeNow);
        history.Apply(event::GaveUp{{kDingTalkBox, Report(1), ReadStoredFailure("x")}}, fakeNow);
        history.Apply(event::Delivered{{kServerChanBox, Report(1)}}, fakeNow);
        ASSERT_TRUE(history.Save());
    }
    EventLog heard;
    Monitor monitor(heard, dir.folder(), &services);
    ASSERT_TRUE(monitor.Resend(Report(1), {kDingTalkBox}));
    EXPECT_TRUE(monitor.Resend(Report(1), {kDingTalkBox}));
    ASSERT_EQ(heard.Count<event::Resent>(), 1u) << "queued once: it waits already";
    History history(HistoryPath(dir.folder()));
    history.Load();
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].state[0], DeliveryState::Waiting);
    EXPECT_EQ(history.entries()[0].state[1], DeliveryState::Accepted);

    Rig rig(dir, services, false);
    EXPECT_EQ(rig.deliveries.Waiting(), 1);
    EXPECT_EQ(rig.Round(push), 1);
    EXPECT_EQ(services.messages["ding.test"], 1);
    EXPECT_EQ(services.messages["sc.test"], 0);
}

// A stop that breaks off a request leaves the delivery as it was: no try,
// no back-off, no send in the pace; the next round takes it at once.
TEST_F(DeliveriesTest, AStopDuringADeliveryIsNoTry) {
    const PushSettings push{.dingTalkToken = "T", .words = words::OwnMessages()};
    {
        Rig rig(dir, services);
        rig.Queue(push, 1, 1);
        services.beforeAnswer = [&] { rig.stopToken.Stop(); };
        EXPECT_EQ(rig.Round(push), 0);
        ASSERT_EQ(rig.outbox.entries().size(), 1u);
        EXPECT_EQ(rig.outbox.entries()[0].tries, 0);
        EXPECT_EQ(rig.outbox.entries()[0].nextMs, 0);
        EXPECT_TRUE(rig.PaceOf(TargetKind::DingTalk, "T").sentMs.empty());
        EXPECT_EQ(rig.events.Count<event::DeliveryFailed>(), 0u);
        services.beforeAnswer = nullptr;
    }
    // The next start finds it due at once, untried.
    Outbox again;
    ReportStore store(StorePath(dir.folder()));
    again.Load(OutboxPath(dir.folder()), store, kStart);
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(again.entries()[0].tries, 0);
    EXPECT_EQ(again.entries()[0].nextMs, 0);
}

// A reason an older version kept whole (a service's echo of the key) is
// masked once the run knows its targets, in the file too.
TEST_F(DeliveriesTest, AKeyAnOlderVersionKeptInAReasonIsMasked) {
    const PushSettings push{.dingTalkToken = "SECRETTOKEN1", .words = words::OwnMessages()};
    {
        Rig rig(dir, services);
        rig.Queue(push, 1, 1);
        OutboxEntry e = rig.outbox.entries().at(0);
        e.reason = ReadStoredFailure("300001 token SECRETTOKEN1 is not exist");
        rig.outbox.Update(e);
        ASSERT_TRUE(rig.outbox.Save());
    }
    ASSERT_NE(testing::Settled(dir.path() / u8"待推送.ini").find("SECRETTOKEN1"), std::string::npos);
    services.answer = [](const TransportRequest&) { return std::make_pair(std::string("503 Busy"), std::string("{}")); };
    EventLog events;
    Outbox outbox;
    ReportStore store(StorePath(dir.folder()));
    outbox.Load(OutboxPath(dir.folder()), store, fakeNow);
    Deliveries deliveries(outbox, events, FakeNow);
    deliveries.DeliverDue(RoundKind::Wait, push, {}, {.transport = &services});
    EXPECT_EQ(testing::Settled(dir.path() / u8"待推送.ini").find("SECRETTOKEN1"), std::string::npos) << testing::Settled(dir.path() / u8"待推送.ini");
    EXPECT_NE(outbox.entries().at(0).reason.detail.find("SECR"), Text::npos) << outbox.entries().at(0).reason.detail;
}

// The pause of a run: a delivery whose hold ends inside it goes then; the
// next pass still starts one interval after the last ended, however long
// that delivery took; and a write of the outbox that fails there is told,
// as one in a pass is, and told over once it works again.
TEST_F(DeliveriesTest, ThePauseDeliversKeepsItsLengthAndTellsAFailedWrite) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> tries{0};
    services.answer = [&](const TransportRequest& r) -> std::pair<std::string, std::string> {
        if (r.host == "feed.test")
            return {"200 OK", testing::FeedAnswer({{.mall = "m", .id = "1", .referrals = "r"}})};
        if (tries++ == 0)
            return {"429 Too Many Requests",
                    "{\"ok\":false,\"error_code\":429,\"description\":\"x\",\"parameters\":{\"retry_after\":1}}"};
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a slow service
        return {"200 OK", ""};
    };
    EventLog events;
    MonitorRun run(dir.folder(), services,
                   {.keywords = {"a"},
                    .scanCount = "1",
                    .intervalSeconds = 3,
                    .push = {.more = "telegram:1:K/5", .services = StandInBases()},
                    .limits = {.total = std::chrono::seconds(10)}},
                   events);
    const PassSummary pass = run.RunMonitorPass();
    ASSERT_EQ(pass.waiting, 1) << "held for a second by the service";

    // The outbox cannot be written now: a folder stands where its journal was.
    const auto outbox = dir.path() / u8"待推送.ini-journal";
    std::filesystem::remove(outbox);
    std::filesystem::create_directory(outbox);
    const auto started = Clock::now();
    run.Pause();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_EQ(tries.load(), 2) << "delivered inside the pause";
    EXPECT_GE(took, 2900);
    EXPECT_LT(took, 4000) << "the 1.5 s delivery lengthened the pause";
    const auto troubles = events.Of<event::Trouble>();
    ASSERT_FALSE(troubles.empty());
    EXPECT_EQ(troubles.back().problem, event::Trouble::Problem::Unwritable);
    EXPECT_EQ(troubles.back().file, RunFile::Outbox);

    // Writable again: the next write (the next pass's) says the trouble is
    // over, and the delivery is gone from the file.
    std::filesystem::remove(outbox);
    run.RunMonitorPass();
    EXPECT_EQ(events.Of<event::Trouble>().back().problem, event::Trouble::Problem::None);
    EXPECT_EQ(testing::Settled(dir.path() / u8"待推送.ini").find("[1]"), std::string::npos) << testing::Settled(dir.path() / u8"待推送.ini");
}

// TZ chooses the zone only on POSIX systems.
#ifndef _WIN32

// TZ set for one test and put back as it was, however the test ends.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) kept_ = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone() {
        if (had_) setenv("TZ", kept_.c_str(), 1);
        else unsetenv("TZ");
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_ = false;
    std::string kept_;
};
// Quiet hours across midnight in China's time: the phone's ServerChan holds
// what comes in them, through a restart, and sends it as one digest when they
// end; the group's robot goes on.  A day's quota that ends inside the next
// quiet hours waits for their end, and the day before giving up counts from
// the end of the quiet hours the report came in.
TEST_F(DeliveriesTest, QuietHoursHoldPhonesAcrossMidnightAndARestartThenDigest) {
    const ScopedTimeZone china("CST-8");
    PushSettings push{.dingTalkToken = "T", .serverChanKey = "SCK", .words = words::OwnMessages()};
    ASSERT_TRUE(ReadQuietHours("23:00-07:30", push.quiet));
    const int64_t night = kStart + 330 * kMinute;  // 23:30
    const int64_t morning = kStart + 810 * kMinute;  // 07:30 the next day
    const char* quota = "{\"code\":40001,\"message\":\"[AUTH]超过当天的发送次数限制[5]\"}";
    struct Step {
        int64_t at;
        bool restart;
        int queue;             // a report found then; 0: none
        const char* scAnswer;  // empty: accepted
        int dingMessages, scMessages;
    } steps[] = {
        {night, false, 0, "", 3, 0},
        {kStart + 540 * kMinute, true, 0, "", 3, 0},  // 03:00, a new run
        {morning - kMinute, false, 0, "", 3, 0},
        {morning, false, 0, "", 3, 1},  // the three as one digest
        {morning + kMinute, false, 4, quota, 4, 2},
        // 00:30: the quota's day is over, the quiet hours not; the group is told
        // ServerChan has refused for over an hour
        {morning + 17 * 60 * kMinute, false, 0, "", 5, 2},
        // the digest, and both told that ServerChan works again
        {morning + 24 * 60 * kMinute, false, 0, "", 6, 4},
    };
    std::optional<Rig> rig;
    rig.emplace(dir, services);
    fakeNow = night;
    rig->Queue(push, 1, 3);
    for (const Step& step : steps) {
        fakeNow = step.at;
        if (step.restart) rig.emplace(dir, services, false);
        if (step.queue) rig->Queue(push, step.queue, step.queue);
        services.answer = [&](const TransportRequest& r) {
            return std::pair<std::string, std::string>{"200 OK", r.host == "sc.test" ? step.scAnswer : ""};
        };
        rig->Round(push);
        EXPECT_EQ(services.messages["ding.test"], step.dingMessages) << (step.at - kStart) / kMinute;
        EXPECT_EQ(services.messages["sc.test"], step.scMessages) << (step.at - kStart) / kMinute;
    }
    EXPECT_EQ(rig->events.Count<event::GaveUp>(), 0u);
    const auto told = rig->events.Of<event::ChannelFailing>();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].target == kServerChanBox && !told[0].working);
    EXPECT_TRUE(told[1].target == kServerChanBox && told[1].working);

    // Found inside the quiet hours and never taken: given up a day after they end.
    rig.emplace(dir, services);
    fakeNow = night;
    rig->Queue(push, 5, 5);
    services.answer = [](const TransportRequest& r) {
        return std::pair<std::string, std::string>{r.host == "sc.test" ? "500 Internal Server Error" : "200 OK", ""};
    };
    // The group's robot (never asked: no round ran) counts from when the report was found.
    fakeNow = morning + 24 * 60 * kMinute - kMinute;
    rig->Round(push);
    auto gaveUp = rig->events.Of<event::GaveUp>();
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_TRUE(gaveUp[0].target == kDingTalkBox);
    fakeNow = morning + 24 * 60 * kMinute;
    rig->Round(push);
    gaveUp = rig->events.Of<event::GaveUp>();
    ASSERT_EQ(gaveUp.size(), 2u);
    EXPECT_TRUE(gaveUp[1].target == kServerChanBox);
}

// What waited for the quiet hours leaves as they end, not at the next pass:
// the pause is told their end as the time to wake, and a round of the pause
// at that time sends it, whatever the interval.  What was tried and failed
// before keeps its own time.
TEST_F(DeliveriesTest, WhatWaitedForTheQuietHoursLeavesInThePauseAtTheirEnd) {
    const ScopedTimeZone china("CST-8");
    PushSettings push{.serverChanKey = "SCK", .more = "wecom:W|免打扰=是", .words = words::OwnMessages()};
    ASSERT_TRUE(ReadQuietHours("23:00-07:30", push.quiet));
    const int64_t night = kStart + 330 * kMinute;    // 23:30
    const int64_t morning = kStart + 810 * kMinute;  // 07:30 the next day
    Rig rig(dir, services);
    fakeNow = night;
    rig.Queue(push, 1, 3);
    EXPECT_EQ(rig.Round(push), 0) << "held by the quiet hours";
    EXPECT_EQ(rig.deliveries.NextTimedDelivery(push), morning) << "the pause wakes as they end";
    fakeNow = morning - 1000;
    EXPECT_EQ(rig.Round(push, RoundKind::Wait), 0);
    fakeNow = morning + 1500;
    EXPECT_EQ(rig.Round(push, RoundKind::Wait), 6) << "both targets, in the pause";
    EXPECT_EQ(services.messages["sc.test"], 1) << "as one digest";
    EXPECT_EQ(services.messages["wecom.test"], 1);
    EXPECT_EQ(rig.deliveries.Waiting(), 0);

    // Refused at the end of the next night: the retry waits for its own time,
    // and the pause does not spin on it.
    services.answer = [](const TransportRequest& r) {
        return std::pair<std::string, std::string>{r.host == "sc.test" ? "500 Internal Server Error" : "200 OK", ""};
    };
    fakeNow = night + 24 * 60 * kMinute;
    rig.Queue(push, 4, 4);
    fakeNow = morning + 24 * 60 * kMinute;
    EXPECT_EQ(rig.deliveries.NextTimedDelivery(push), fakeNow);
    EXPECT_EQ(rig.Round(push, RoundKind::Wait), 1) << "WeCom's";
    EXPECT_EQ(services.messages["sc.test"], 2);
    fakeNow += 1000;
    EXPECT_EQ(rig.Round(push, RoundKind::Wait), 0);
    EXPECT_EQ(services.messages["sc.test"], 2) << "tried again at the next pass, not in the pause";
    EXPECT_GT(rig.deliveries.NextTimedDelivery(push), fakeNow) << "only its giving up has a time";
}

// Word of a target failing waits out the quiet hours of the targets that
// keep them, as the reports do, through a restart, and goes as they end;
// word that it works again before then cancels it.
TEST_F(DeliveriesTest, WordOfAFailingTargetWaitsOutTheQuietHours) {
    const ScopedTimeZone china("CST-8");
    PushSettings push{.dingTalkToken = "TOKEN", .serverChanKey = "SCK", .words = words::OwnMessages()};
    ASSERT_TRUE(ReadQuietHours("23:00-07:30", push.quiet));
    const int64_t night = kStart + 300 * kMinute;    // 23:00
    const int64_t morning = kStart + 810 * kMinute;  // 07:30 the next day
    bool dingWorks = false;
    std::vector<std::string> words;  // what ServerChan was told of DingTalk
    services.answer = [&](const TransportRequest& r) {
        if (r.host == "sc.test" && r.body.find(UrlEncode("钉钉", {}, true)) != std::string::npos) words.push_back(r.body);
        if (r.host == "ding.test" && !dingWorks)
            return std::make_pair(std::string("200 OK"), std::string("{\"errcode\":300001,\"errmsg\":\"token is not exist\"}"));
        return std::make_pair(std::string("200 OK"), std::string());
    };
    for (const bool mendedInTheNight : {false, true}) {
        words.clear();
        dingWorks = false;
        std::optional<Rig> rig;
        rig.emplace(dir, services);
        fakeNow = night + (mendedInTheNight ? 24 * 60 * kMinute : 0);
        const int64_t end = morning + (mendedInTheNight ? 24 * 60 * kMinute : 0);
        rig->Queue(push, 1, 1);
        rig->Round(push);
        fakeNow += 90 * kMinute;
        rig->deliveries.BeginPass();
        rig->Round(push);
        ASSERT_EQ(rig->events.Count<event::ChannelFailing>(), 1u) << "told at once on the window";
        EXPECT_TRUE(words.empty()) << "not to a phone in its quiet hours: " << words[0];
        EXPECT_LE(rig->deliveries.NextTimedDelivery(push), end);
        rig.emplace(dir, services, false);  // a restart keeps what is owed
        fakeNow += 60 * kMinute;
        if (mendedInTheNight) dingWorks = true;
        rig->deliveries.BeginPass();
        rig->Round(push);
        EXPECT_TRUE(words.empty());
        fakeNow = end;
        rig->Round(push, RoundKind::Wait);
        if (mendedInTheNight) {
            EXPECT_TRUE(words.empty()) << "failing and working again: nothing to say";
        } else {
            ASSERT_EQ(words.size(), 1u) << "said as the quiet hours end";
            EXPECT_NE(words[0].find(UrlEncode("钉钉已一小时拒收", {}, true)), std::string::npos) << words[0];
        }
        fakeNow += kMinute;
        rig->Round(push, RoundKind::Wait);
        rig.emplace(dir, services, false);
        rig->Round(push, RoundKind::Wait);
        EXPECT_EQ(words.size(), mendedInTheNight ? 0u : 1u) << "said once";
    }
}

TEST(QuietHours, RangesReadAndEndInLocalTime) {
    const ScopedTimeZone china("CST-8");
    struct Case {
        const char* typed;
        bool reads;
        int64_t at;      // minutes after 18:00
        int64_t endsAt;  // minutes after 18:00; -1: not quiet
    } cases[] = {
        {"23:00-07:30", true, 330, 810}, {"23:00~07:30", true, 0, -1}, {" 23：00 — 7:30 ", true, 299, -1},
        {"23:00-07:30", true, 300, 810}, {"23:00-07:30", true, 809, 810}, {"23:00-07:30", true, 810, -1},
        {"12:00-13:00", true, 1110, 1140}, {"", true, 0, -1}, {"23:00", false, 0, -1},
        {"25:00-07:00", false, 0, -1}, {"7:00-7:00", false, 0, -1}, {"23-7", false, 0, -1},
    };
    for (const Case& c : cases) {
        QuietHours q;
        EXPECT_EQ(ReadQuietHours(c.typed, q), c.reads) << c.typed;
        const int64_t end = QuietEndsAt(q, kStart + c.at * kMinute + 1234);
        EXPECT_EQ(end, c.endsAt < 0 ? 0 : kStart + c.endsAt * kMinute) << c.typed << " " << c.at;
    }
    QuietHours night;
    ReadQuietHours("23:00-07:30", night);
    EXPECT_EQ(QuietEndedAt(night, kStart), kStart - 630 * kMinute);
}

#endif  // _WIN32

}  // namespace
}  // namespace pelko
