/*
 * Drives StatusLine, the one- or two-line status text under the window plus its fuller details,
 * through the events a run, a delivery and a test push report, and checks Current(), Details() and
 * AllWell(). Each Fixture wires the line to a list that records every text it is shown, an
 * editable interval text and a settable clock, so countdowns and times follow the test. Most cases
 * build a fresh Fixture, replay events in the order a run emits them, and compare the resulting
 * text. Width checks count columns per character, and comparisons pass through AnsiToUtf8 so
 * failures print readable text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "app/status_line.h"
#include "app/words.h"
#include "monitor/test_push.h"
#include "support/fake_transport.h"
#include "support/temp_dir.h"
#include "storage/clock_os.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

// 2026-12-11, some time in the afternoon, whatever the zone.
constexpr int64_t kT0 = 1797000000000;

// The local time of day, as the line shows it.
Text At(int64_t ms) {
    CivilTime t;
    // LocalTimeOf takes whole seconds, so the milliseconds are dropped before conversion; a failed
    // conversion fails the test instead of printing garbage.
    EXPECT_TRUE(os::LocalTimeOf(ms / 1000, t));
    char buf[16];
    // Zero-padded hours, minutes and seconds take eight characters, which fits the 16-byte buffer
    // with its terminator.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

int Columns(const Text& line) {
    int n = 0;
    // The same width returned for the character at i both advances the index and adds to the
    // count, so a character of two bytes counts as two columns.
    for (size_t i = 0; i < line.size(); i += CharWidthAt(line, i)) n += static_cast<int>(CharWidthAt(line, i));
    return n;
}

// `line` is declared after `now`, `interval` and `shown`, so every member its callbacks read is
// constructed before StatusLine is.
struct Fixture {
    int64_t now = kT0;
    Text interval = "25";
    std::vector<Text> shown;
    // The three callbacks are the display sink, the source of the pause box's text and the clock
    // in milliseconds; all read the Fixture live, so changing `now` or `interval` after
    // construction affects later text.
    StatusLine line{[this](const Text& t) { shown.push_back(t); }, [this] { return interval; },
                    [this] { return now; }};
    // The hosts set here are the ones failures name: feed.test for keyword lists, sc.test for
    // Server酱; the DingTalk base is set but its refusals in these cases are worded without a host.
    Fixture() {
        Services services;
        services.feed = "http://feed.test";
        services.bases["DingTalkBase"] = "http://ding.test";
        services.bases["ServerChanBase"] = "http://sc.test";
        line.SetServices(services);
    }
};

// The arguments map in order onto the line's counters: Summary(2, 20, 3, 5, 1) reads "关键词2 查到20 新3
// 送达5 待发1"; a non-zero `failed` adds "(失败2)" after the keyword count.
PassSummary Summary(int keywords, int rows, int fresh, int accepted, int waiting, int failed = 0) {
    PassSummary s;
    s.keywords = keywords;
    s.rows = rows;
    s.newReports = fresh;
    s.accepted = accepted;
    s.waiting = waiting;
    s.failedKeywords = failed;
    return s;
}

DeliveryEvent Delivery(PushTarget target, const Text& reason) {
    DeliveryEvent d;
    d.target = target;
    // The reason goes through ReadStoredFailure, as stored failures do, so the line judges the
    // same structured reason it would meet in a run.
    d.reason = ReadStoredFailure(reason);
    return d;
}

// Each case starts from a fresh Fixture, so no state leaks between cases; the expected text uses
// `done`, the local time at kT0, since the pass is finished with the clock still at kT0.
TEST(StatusLineTest, SaysWhatMonitoringDidAndMet) {
    const Text done = At(kT0);
    struct Case {
        const char* name;
        std::function<void(Fixture&)> events;
        Text expected;
    } cases[] = {
        {"before anything", [](Fixture&) {}, "未在监控"},
        {"first pass under way", [](Fixture& f) { f.line.SetMonitoring(true); }, "监控中: 第一轮查询中…"},
        {"after a pass, counting down",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(2, 20, 3, 5, 1));
         },
         done + " 关键词2 查到20 新3 送达5 待发1 下轮25秒"},
        {"the countdown moves with the clock",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
             // 10400 ms after the pass the 25-second pause has 14.6 s left, and the line shows 15,
             // rounding the remaining seconds up.
             f.now += 10400;
             f.line.Tick();
         },
         done + " 关键词1 查到0 新0 送达0 待发0 下轮15秒"},
        {"a pause box that holds no pause waits the default one",
         [](Fixture& f) {
             // A pause of 0 is replaced by the built-in pause of 3 seconds, both in the countdown
             // and, by the same reading, in how long the line waits.
             f.interval = "0";
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
         },
         done + " 关键词1 查到0 新0 送达0 待发0 下轮3秒"},
        {"long pauses in minutes and hours",
         [](Fixture& f) {
             // 7260 s is 2 h 1 min; three minutes later 7080 s remain, shown as 1时58分 rather than
             // in seconds.
             f.interval = "7260";
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
             f.now += 3 * 60 * 1000;
             f.line.Tick();
         },
         done + " 关键词1 查到0 新0 送达0 待发0 下轮1时58分"},
        {"the next pass under way keeps the last numbers",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(2, 20, 3, 5, 1));
             // A new pass replaces only the countdown with 查询中…; the previous pass's counters stay
             // until the next OnPassDone.
             f.line.OnPassStart({"a", "b"});
         },
         done + " 关键词2 查到20 新3 送达5 待发1 查询中…"},
        {"the outbox count follows every change",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(2, 20, 3, 5, 1));
             // The 待发 count follows the outbox between passes, here dropping from 1 to 0 without a
             // new pass.
             f.line.OnOutboxChanged(0);
         },
         done + " 关键词2 查到20 新3 送达5 待发0 下轮25秒"},
        {"a refused push, with what to do about it first",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             // The failure comes before the pass ends, yet it is still shown after the pass
             // summary, on a second line cut to the line's width.
             f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "310000 keywords not in content"));
             f.line.OnPassDone(Summary(1, 1, 1, 1, 1));
         },
         done + " 关键词1 查到1 新1 送达1 待发1 下轮25秒\n钉钉: 消息缺机器人的自定义关键词: 把一个关键词加进消…"},
        {"a failure is over once that service takes the delivery",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "310000 keywords not in content"));
             f.line.OnDeliveryFailed(Delivery(kServerChanBox, "HTTP 502"));
             f.line.OnPassDone(Summary(1, 1, 1, 0, 2));
             // A late delivery to DingTalk clears only DingTalk's failure; Server酱's stays and
             // becomes the one shown.
             f.line.OnLateDelivery(Delivery(kDingTalkBox, ""));
         },
         done + " 关键词1 查到1 新1 送达0 待发2 下轮25秒\nServer酱: sc.test 出错了: 服务暂时有问题, 稍后会自动…"},
        {"an empty outbox clears every failure",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnDeliveryFailed(Delivery(kServerChanBox, "HTTP 502"));
             // Waiting 0 at the end of a pass means nothing is undelivered, so every service
             // failure is dropped.
             f.line.OnPassDone(Summary(1, 0, 0, 1, 0));
         },
         done + " 关键词1 查到0 新0 送达1 待发0 下轮25秒"},
        {"failed keywords: counted, the first one named",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassStart({"显卡", "牛奶"});
             f.line.OnKeywordFailed("显卡", ReadStoredFailure("HTTP 502"));
             f.line.OnKeywordFailed("牛奶", ReadStoredFailure("HTTP 502"));
             f.line.OnPassDone(Summary(2, 0, 0, 0, 0, 2));
         },
         done + " 关键词2(失败2) 查到0 新0 送达0 待发0 下轮25秒\n列表 显卡: feed.test 出错了: 服务暂时有问题, 稍后会…"},
        {"a keyword broken off by a stop did not fail",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassStart({"显卡"});
             // A "cancelled" reason marks a keyword broken off by stopping, which neither counts
             // as failed nor appears on the line.
             f.line.OnKeywordFailed("显卡", ReadStoredFailure("cancelled"));
             f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
         },
         done + " 关键词1 查到0 新0 送达0 待发0 下轮25秒"},
        {"a connection failure names the host",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnKeywordFailed("显卡", ReadStoredFailure("Couldn't connect to server"));
         },
         "监控中: 第一轮查询中…\n列表 显卡: 连不上 feed.test: 请检查网络、代理或防火…"},
        {"more new reports than a pass reads back",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             // cutShort marks that the pass stopped reading after 10 pages and 100 rows with older
             // new reports still unread, which is what the line warns about.
             f.line.OnEvent(event::ReadBack{.keyword = "显卡", .pages = 10, .rows = 100, .cutShort = true});
         },
         "监控中: 第一轮查询中…\n显卡: 超过 100 条新爆料, 更早的没有读取"},
        {"reading back to the reports seen is no news",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             // Without cutShort the read back reached reports already seen, so the line stays
             // quiet.
             f.line.OnEvent(event::ReadBack{.keyword = "显卡", .pages = 4, .rows = 35});
         },
         "监控中: 第一轮查询中…"},
        {"held",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             // The hold ends 600000 ms, ten minutes, after kT0; the line gives that end as local
             // time.
             f.line.OnHeld(kDingTalkBox, ReadStoredFailure("130101 send too fast"), kT0 + 600000);
         },
         "监控中: 第一轮查询中…\n钉钉: 暂停到 " + At(kT0 + 600000) + " (发送太快被限流, 10分钟后自动…"},
        {"given up",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnGiveUp(Delivery(kServerChanBox, "HTTP 404"));
         },
         "监控中: 第一轮查询中…\nServer酱: 一天未送达, 已放弃: sc.test 拒绝了请求: 请…"},
        {"no push target",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnNoPushTarget();
         },
         "监控中: 第一轮查询中…\n未设推送目标, 新爆料只记下"},
        {"stopped: the last result stays, without a countdown",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "310000 keywords not in content"));
             f.line.OnPassDone(Summary(2, 20, 3, 5, 1));
             f.now += 5000;
             // Stopping keeps the last result and its failures, prefixed with 已停止, and drops the
             // countdown since no pass is due.
             f.line.SetMonitoring(false);
         },
         "已停止 " + done + " 关键词2 查到20 新3 送达5 待发1\n钉钉: 消息缺机器人的自定义关键词: 把一个关键词加进消…"},
        {"a new start forgets the last run",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "310000 keywords not in content"));
             f.line.OnPassDone(Summary(2, 20, 3, 5, 1));
             f.line.SetMonitoring(false);
             // An empty test push answer between runs must not carry into the new run;
             // SetMonitoring(true) starts the line over.
             f.line.OnTestPushDone({});
             f.line.SetMonitoring(true);
         },
         "监控中: 第一轮查询中…"},
        {"test push: every answer, failures first",
         [](Fixture& f) {
             f.line.OnTestPushStarted();
             // The fields of each answer are target, displayed name, accepted, reason; the refused
             // Server酱 answer is listed before the delivered DingTalk one.
             f.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")},
                                    {kServerChanBox, "Server酱 SCT1…", false, ReadStoredFailure("HTTP 404")}});
         },
         "测试推送 Server酱 SCT1…: sc.test 拒绝了请求: 请检查…\n测试推送 钉钉 abcd… 已送达"},
        {"test push to more than two: counted, the first failure below",
         [](Fixture& f) {
             // With three targets the first line only counts them and their failures; the trailing
             // true on the third answer marks a refusal of the test message itself, worded as
             // such.
             f.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")},
                                    {kServerChanBox, "Server酱 SCT1…", true, ReadStoredFailure("")},
                                    {kDingTalkBox, "企业微信", false, ReadStoredFailure("45002 content size out of limit"), true}});
         },
         "测试推送 3个目标: 1个失败 (详情里有每个的回答)\n测试推送 企业微信: 服务拒收了这条测试消息, 但地址和…"},
        {"test push to one target, after a stop",
         [](Fixture& f) {
             f.line.SetMonitoring(true);
             f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
             f.line.SetMonitoring(false);
             f.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", false, ReadStoredFailure("310000 keywords not in content")}});
         },
         "已停止 " + done + " 关键词1 查到0 新0 送达0 待发0\n测试推送 钉钉 abcd…: 消息缺机器人的自定义关键词: 把…"},
        {"test push under way", [](Fixture& f) { f.line.OnTestPushStarted(); }, "未在监控\n测试推送: 发送中…"},
        {"test push without targets", [](Fixture& f) { f.line.OnTestPushDone({}); },
         "未在监控\n测试推送: 钉钉、Server酱和更多推送都未填写"},
    };
    // Every case checks both what Current() returns and that the last text pushed to the window
    // equals it, so no change is computed without being shown.
    for (const Case& c : cases) {
        Fixture f;
        c.events(f);
        EXPECT_EQ(AnsiToUtf8(f.line.Current()), AnsiToUtf8(c.expected)) << c.name;
        ASSERT_FALSE(f.shown.empty()) << c.name;
        EXPECT_EQ(f.shown.back(), f.line.Current()) << c.name << ": the window shows the latest text";
    }
}

// Worst case for width: the largest int as the pause, huge counters, a long keyword and three long
// reasons, so every part competes for the same columns.
TEST(StatusLineTest, LongReasonsFitTheWindowAndEveryServiceStaysNamed) {
    Fixture f;
    f.interval = "2147483647";
    f.line.SetMonitoring(true);
    const Text longReason(300, 'x');
    f.line.OnKeywordFailed("很长很长的关键词很长很长的关键词", ReadStoredFailure("unreadable answer: " + longReason));
    f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "400 " + longReason));
    // A run of non-ASCII bytes before the long reason forces the cut to land among multi-byte
    // characters.
    f.line.OnDeliveryFailed(Delivery(kServerChanBox, "40001 " + Text(100, '\xb0') + longReason));
    f.line.OnPassDone(Summary(1000, 200000, 200000, 400000, 400000, 999));
    const Text text = f.line.Current();
    const size_t cut = text.find('\n');
    ASSERT_NE(cut, Text::npos);
    // Both lines must fit kStatusColumns, and a round trip through UTF-8 must return the same
    // bytes, which fails if a double-byte character was split.
    for (const Text& line : {text.substr(0, cut), text.substr(cut + 1)}) {
        EXPECT_LE(Columns(line), kStatusColumns) << AnsiToUtf8(line);
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(line)), line) << "no character cut in half";
    }
    // However tight the space, each failing source keeps its name on the line: the keyword list,
    // 钉钉 and Server酱.
    for (const char* name : {"列表", "钉钉", "Server酱"})
        EXPECT_NE(text.find(name), Text::npos) << AnsiToUtf8(text);
}

// What the line cuts, the details give whole: every failed keyword of the
// last pass, each service's failure with its raw reason, and the host.
TEST(StatusLineTest, DetailsHoldTheWholeTextOfEachFailure) {
    Fixture f;
    f.line.SetMonitoring(true);
    const Text longReason = "HTTP 502 " + Text(200, 'x');
    f.line.OnPassStart({"显卡", "牛奶"});
    f.line.OnKeywordFailed("显卡", ReadStoredFailure("Couldn't resolve host name"));
    f.line.OnKeywordFailed("牛奶", ReadStoredFailure(longReason));
    f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "310000 keywords not in content"));
    f.line.OnPassDone(Summary(2, 0, 0, 0, 1, 2));
    const Text details = f.line.Details();
    for (const Text& part : {Text("列表 显卡: 找不到服务器 feed.test: 请检查网络连接和 DNS (Couldn't resolve host name)"),
                             "列表 牛奶: feed.test 出错了: 服务暂时有问题, 稍后会自动重试 (" + longReason + ")",
                             Text("钉钉: 消息缺机器人的自定义关键词: 把一个关键词加进消息, 或去掉这项安全设置 "
                                  "(310000 keywords not in content)")})
        EXPECT_NE(details.find(part), Text::npos) << AnsiToUtf8(part) << "\nin\n" << AnsiToUtf8(details);
    // The 200-character reason is in the details but not on the status line.
    EXPECT_EQ(f.line.Current().find(longReason), Text::npos) << "the line itself stays short";

    // A Fixture with no events has details saying there were no failures, and only such a state is
    // AllWell.
    Fixture calm;
    EXPECT_NE(calm.line.Details().find("没有失败"), Text::npos);
    // Only then are the details no warning.
    EXPECT_TRUE(calm.line.AllWell());
    EXPECT_FALSE(f.line.AllWell());

    // A test push: every target's answer, whole, failures first; a refused
    // test message is not said to wait, since a test is never kept.
    Fixture test;
    // The details give each answer whole with its raw reason; the refused test message is said to
    // be refused while address and token are right.
    test.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")},
                              {kServerChanBox, "Server酱 SCT1…", false, ReadStoredFailure("HTTP 404")},
                              {kDingTalkBox, "企业微信", false, ReadStoredFailure("45002 content size out of limit"), true}});
    const Text answers = test.line.Details();
    const size_t sc = answers.find("测试推送 Server酱 SCT1…: sc.test 拒绝了请求"),
                 wecom = answers.find("测试推送 企业微信: 服务拒收了这条测试消息, 但地址和令牌是对的, 爆料照常推送 "
                                      "(45002 content size out of limit)"),
                 ding = answers.find("测试推送 钉钉 abcd… 已送达");
    EXPECT_TRUE(sc != Text::npos && wecom != Text::npos && ding != Text::npos) << AnsiToUtf8(answers);
    // Both failures come before the delivered answer in the details as on the line.
    EXPECT_LT(std::max(sc, wecom), ding) << AnsiToUtf8(answers);
    EXPECT_EQ(answers.find("等待"), Text::npos) << AnsiToUtf8(answers);
    EXPECT_FALSE(test.line.AllWell());
    // A later test push where every target accepts replaces the earlier answers, so the details
    // stop warning.
    test.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")}});
    EXPECT_TRUE(test.line.AllWell());

    // A run without a target, then a target set and tested: no longer "none".
    Fixture later;
    // After a run met no push target, a test push that reaches a target ends that warning even
    // though no new run started.
    later.line.SetMonitoring(true);
    later.line.OnNoPushTarget();
    later.line.OnPassDone(Summary(1, 0, 0, 0, 0));
    later.line.SetMonitoring(false);
    EXPECT_NE(later.line.Details().find("未设推送目标"), Text::npos) << AnsiToUtf8(later.line.Details());
    later.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")}});
    EXPECT_EQ(later.line.Details().find("未设推送目标"), Text::npos) << AnsiToUtf8(later.line.Details());
    EXPECT_TRUE(later.line.AllWell());
}

// What the user's own actions are told: the latest one on the line, even
// after a test push's answers; every note whole in the details, with its
// time, however little of it the line has room for.
TEST(StatusLineTest, TheLatestActionsNoteIsOnTheLineAndEveryNoteIsWholeInTheDetails) {
    Fixture f;
    const Text saved = "设置已保存到 /home/someone/.config/pelko-monitor/config.ini";
    const Text unwatched = "推送目标所列的关键词 显卡、牛奶 不在关键词里, 不会有爆料推送给它";
    f.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")}, {kServerChanBox, "Server酱 SCT1…", true, ReadStoredFailure("")}});
    // The note joins two texts with a full-width semicolon; together they are too long for one
    // line, and the check below is that both lines still fit.
    f.line.Note(saved + "；" + unwatched);
    const Text line = f.line.Current();
    EXPECT_NE(line.find("设置已保存到"), Text::npos) << AnsiToUtf8(line);
    EXPECT_EQ(line.find("测试推送"), Text::npos) << AnsiToUtf8(line);
    for (const Text& l : {line.substr(0, line.find('\n')), line.substr(line.find('\n') + 1)})
        EXPECT_LE(Columns(l), kStatusColumns) << AnsiToUtf8(l);
    // Moving the clock 5 s gives the second note a different time, so the details' order can be
    // checked newest first.
    f.now += 5000;
    f.line.Note("重新推送: 已加入待推送, 开始监控后发送");
    EXPECT_NE(f.line.Current().find("重新推送"), Text::npos) << AnsiToUtf8(f.line.Current());
    const Text details = f.line.Details();
    EXPECT_NE(details.find(At(kT0) + " " + saved + "；" + unwatched), Text::npos) << AnsiToUtf8(details);
    EXPECT_NE(details.find(At(kT0 + 5000) + " 重新推送: 已加入待推送, 开始监控后发送"), Text::npos) << AnsiToUtf8(details);
    EXPECT_LT(details.find("重新推送"), details.find("设置已保存到")) << "the newest first";
    EXPECT_NE(details.find("测试推送 钉钉 abcd… 已送达"), Text::npos) << AnsiToUtf8(details);
    // A new test push is the latest action in its turn; the notes stay in the details.
    f.line.OnTestPushStarted();
    EXPECT_NE(f.line.Current().find("测试推送: 发送中"), Text::npos) << AnsiToUtf8(f.line.Current());
    EXPECT_NE(f.line.Details().find(unwatched), Text::npos);
    // A pass takes the note off the line, not out of the details.
    Fixture pass;
    pass.line.Note(saved);
    // Starting a pass removes the note from the line; the details keep it.
    pass.line.SetMonitoring(true);
    pass.line.OnPassStart({"k"});
    EXPECT_EQ(pass.line.Current().find("设置已保存到"), Text::npos) << AnsiToUtf8(pass.line.Current());
    EXPECT_NE(pass.line.Details().find(saved), Text::npos) << AnsiToUtf8(pass.line.Details());
}

// A first start says what to fill in until the settings are saved or monitoring starts.
TEST(StatusLineTest, AFirstStartSaysWhatToFillIn) {
    // The first-start text takes both lines and replaces 未在监控 until SetFirstStart(false) or a
    // start of monitoring.
    Fixture f;
    f.line.SetFirstStart(true);
    EXPECT_EQ(f.line.Current(), "首次使用: 请填写关键词和推送目标, 再按保存设置\n恢复默认: 填入全部内置设置 (连同示例关键词)");
    EXPECT_NE(f.line.Details().find("恢复默认会填入全部内置设置"), Text::npos) << AnsiToUtf8(f.line.Details());
    f.line.SetFirstStart(false);
    EXPECT_EQ(f.line.Current(), "未在监控");
    // Monitoring after a first start drops the hint from the details too, not only from the line.
    f.line.SetFirstStart(true);
    f.line.SetMonitoring(true);
    EXPECT_EQ(f.line.Details().find("首次使用"), Text::npos) << AnsiToUtf8(f.line.Details());
}

// A channel refusing for an hour is said on the line and in the details
// until it takes a message again, through a pass with nothing waiting and
// a new run; a test it accepts also ends it.
TEST(StatusLineTest, AFailingChannelStaysSaidUntilItWorks) {
    // Runs twice: once ending the failing state by a channel event, once by an accepted test push.
    for (const bool byTest : {false, true}) {
        Fixture f;
        f.line.SetMonitoring(true);
        f.line.OnDeliveryFailed(Delivery(kDingTalkBox, "300001 token is not exist"));
        // The event marks DingTalk as refusing every message since an hour before kT0; its last
        // field false means the state begins, true below that it ends.
        f.line.OnEvent(event::ChannelFailing{kDingTalkBox, ReadStoredFailure("300001 token is not exist"), kT0 - 3600000, false});
        f.line.OnPassDone(Summary(1, 0, 0, 0, 0));
        f.line.SetMonitoring(false);
        // A stop and new start clear per-run state, but this failing channel is kept.
        f.line.SetMonitoring(true);
        const Text said = "钉钉: 一小时里每条都拒收: ";
        EXPECT_NE(f.line.Current().find(said), Text::npos) << AnsiToUtf8(f.line.Current());
        EXPECT_NE(f.line.Details().find(said + "令牌不存在: 检查钉钉推送里的access_token"), Text::npos) << AnsiToUtf8(f.line.Details());
        EXPECT_FALSE(f.line.AllWell());
        if (byTest) f.line.OnTestPushDone({{kDingTalkBox, "钉钉 abcd…", true, ReadStoredFailure("")}});
        else f.line.OnEvent(event::ChannelFailing{kDingTalkBox, ReadStoredFailure(""), kT0 - 3600000, true});
        EXPECT_EQ(f.line.Details().find(said), Text::npos) << byTest;
        EXPECT_TRUE(f.line.AllWell()) << byTest << AnsiToUtf8(f.line.Details());
    }
}

// Reports a pass could not read are lost: said, with a page's failure
// explained, through later passes until the run ends, and the details are
// a warning meanwhile.
TEST(StatusLineTest, OlderReportsLeftUnreadStaySaidUntilTheRunEnds) {
    // Two keywords cut short in the same pass, one by the page bound and one by a failed page; the
    // second pass reads nothing new, yet both warnings stay.
    Fixture f;
    f.line.SetMonitoring(true);
    f.line.OnPassStart({"显卡", "牛奶"});
    f.line.OnEvent(event::ReadBack{.keyword = "显卡", .pages = 10, .rows = 100, .cutShort = true});
    // A failure on a later page is given with how many new reports were read before it, here 20,
    // and the service's reason.
    f.line.OnEvent(event::ReadBack{.keyword = "牛奶", .pages = 3, .rows = 20, .cutShort = true, .failure = ReadStoredFailure("HTTP 502")});
    f.line.OnPassDone(Summary(2, 120, 120, 0, 0));
    f.line.OnPassStart({"显卡", "牛奶"});
    f.line.OnPassDone(Summary(2, 20, 0, 0, 0));
    const Text bound = "显卡: 超过 100 条新爆料, 更早的没有读取";
    const Text failed = "牛奶: 20 条新爆料后翻页失败, 更早的没有读取: feed.test 出错了: 服务暂时有问题, 稍后会自动重试 (HTTP 502)";
    EXPECT_NE(f.line.Current().find("显卡: 超过 100 条"), Text::npos) << AnsiToUtf8(f.line.Current());
    EXPECT_NE(f.line.Details().find(bound), Text::npos) << AnsiToUtf8(f.line.Details());
    EXPECT_NE(f.line.Details().find(failed), Text::npos) << AnsiToUtf8(f.line.Details());
    EXPECT_FALSE(f.line.AllWell());
    f.line.SetMonitoring(false);
    EXPECT_NE(f.line.Details().find(bound), Text::npos) << "a stop keeps what the run met";
    // A new run starts clean: the lost reports of the last run are no longer said and AllWell is
    // true again.
    f.line.SetMonitoring(true);
    EXPECT_EQ(f.line.Details().find(bound), Text::npos) << AnsiToUtf8(f.line.Details());
    EXPECT_TRUE(f.line.AllWell());
}

// The quiet hours holding a target are said until they end, and are no failure.
TEST(StatusLineTest, QuietHoursAreSaidButAreNoFailure) {
    Fixture f;
    f.line.SetMonitoring(true);
    // quiet marks the hold as quiet hours, not a refusal, so it is said on the line but AllWell
    // stays true.
    f.line.OnEvent(event::Held{.target = kServerChanBox, .untilMs = kT0 + 600000, .quiet = true});
    f.line.OnPassDone(Summary(1, 1, 1, 0, 1));
    const Text said = "免打扰到 " + At(kT0 + 600000);
    EXPECT_NE(f.line.Current().find(said), Text::npos) << AnsiToUtf8(f.line.Current());
    EXPECT_NE(f.line.Details().find(said), Text::npos) << AnsiToUtf8(f.line.Details());
    EXPECT_TRUE(f.line.AllWell()) << AnsiToUtf8(f.line.Details());
    // At the hold's end time a Tick is enough to remove it; no event from the run is needed.
    f.now = kT0 + 600000;
    f.line.Tick();
    EXPECT_EQ(f.line.Current().find("免打扰"), Text::npos) << AnsiToUtf8(f.line.Current());
}

// Widths count two columns for each Chinese character and for the ellipsis: "钉钉推送" at 7 columns
// keeps 钉钉 (4) plus … (2) = 6, since one more character would need 8.
TEST(FitColumnsTest, CutsWholeCharactersAndMarksTheCut) {
    const struct {
        Text text;
        int columns;
        Text expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "a…"},  // the ellipsis takes two columns
        {"钉钉推送", 8, "钉钉推送"},
        {"钉钉推送", 7, "钉钉…"},
        {"a钉钉", 4, "a…"},
        {"", 0, ""},
        // A host or a word goes whole, unless it is all there is or too long for one.
        {"连不上 127.0.0.1: 请检查", 15, "连不上 …"},
        {"连不上 127.0.0.1: 请检查", 18, "连不上 127.0.0.1…"},
        {"Server酱: sc.test 出错了", 14, "Server酱: …"},
        {"hostname.example", 10, "hostname…"},
        {"x " + Text(100, 'y'), 10, "x yyyyyy…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiToUtf8(FitColumns(c.text, c.columns)), AnsiToUtf8(c.expected)) << AnsiToUtf8(c.text);
}

// The test message goes through the monitor's own push code: the token of a
// pasted webhook, the signing secret and the per-user address all apply,
// and the answers are judged as the monitor judges them.
TEST(TestPushTest, SendsToEachTargetSetAndReadsTheAnswers) {
    Services services;
    services.bases["DingTalkBase"] = "http://ding.test";
    services.bases["ServerChanBase"] = "http://sc.test";
    testing::FakeTransport transport;
    // DingTalk's host refuses with a keyword error; any other host accepts, so one call yields one
    // refusal and one acceptance.
    transport.answer = [](const TransportRequest& r) -> std::string {
        if (r.host == "ding.test") return "{\"errcode\":310000,\"errmsg\":\"keywords not in content\"}";
        return "{\"code\":0}";
    };
    const OwnWords own = words::OwnMessages();
    // A blank DingTalk box and an empty Server酱 box mean no target, so nothing is sent even with a
    // secret set.
    EXPECT_TRUE(SendTestPush({" ", "SECRET", "", {}, services, {}, {}, {}, own}, kT0, {}, transport.Route()).empty());
    EXPECT_TRUE(transport.requests.empty());

    // The DingTalk box holds a whole webhook address and Server酱's key has blanks around it; both
    // must be reduced to the bare token and key.
    const auto answers =
        SendTestPush({"https://oapi.example/robot/send?access_token=TOKEN123", "SECRET", " SCKEY99 ", {}, services, {},
                      {}, {}, own},
                     kT0, {}, transport.Route());
    ASSERT_EQ(answers.size(), 2u);
    // The displayed name gives only the start of the token, cut with an ellipsis, not the whole of
    // it.
    EXPECT_EQ(AnsiToUtf8(answers[0].who), AnsiToUtf8("钉钉 TOKE…"));
    EXPECT_FALSE(answers[0].accepted);
    EXPECT_EQ(answers[0].reason.detail, "310000 keywords not in content");
    EXPECT_EQ(AnsiToUtf8(answers[1].who), AnsiToUtf8("Server酱 SCK…"));
    EXPECT_TRUE(answers[1].accepted);

    ASSERT_EQ(transport.requests.size(), 2u);
    const Text& ding = transport.requests[0].objectName;
    // The request path carries the token taken from the webhook, then kT0 as the timestamp and a
    // sign, as the set secret requires.
    EXPECT_EQ(ding.rfind("/robot/send?access_token=TOKEN123&timestamp=" + ToText(kT0) + "&sign=", 0), 0u) << ding;
    // The Server酱 path is built from the trimmed key, without the blanks typed around it.
    EXPECT_EQ(transport.requests[1].objectName, "/SCKEY99.send");
}

}  // namespace
}  // namespace pelko
