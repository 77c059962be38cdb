// The window's front: its captions and locks follow the monitor, and the
// monitor's events reach the window thread (here the test's own thread).
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <functional>
#include <thread>

#include "app/settings.h"
#include "app/status_line.h"
#include "app/window_front.h"
#include "app/window_thread.h"
#include "config/chrono.h"
#include "config/paths.h"
#include "monitor/instance_lock.h"
#include "monitor/outbox.h"
#include "support/fake_transport.h"
#include "support/fake_window.h"
#include "support/feed_answer.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using testing::FakeWindow;

class WindowFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write(u8"config.ini", "[Services]\r\nDingTalkBase=http://ding.test\r\n");
        // The list finds nothing, so a pass pushes nothing; the hour-long
        // pause holds the run until a stop ends it.
        transport.answer = [](const TransportRequest& r) {
            return r.objectName.rfind("/v1/list", 0) == 0 ? testing::FeedAnswer({}) : std::string("{\"errcode\":0}");
        };
        RestoreDefaults(window);
        window.texts[Control::编辑框_关键词] = "k";
        window.texts[Control::编辑框_间隔时间] = "3600";
    }
    // The autostart box too: only 保存设置, locked with it, would apply it.
    bool Locked() {
        return window.IsDisabled(Control::按钮_保存设置) && window.IsDisabled(Control::编辑框_钉钉加签) &&
               window.IsDisabled(Control::选择框_开机启动);
    }
    // Runs the window thread's work, as a toolkit's loop would, until `done`
    // holds; looks now and then, since the run's thread posts at its own pace.
    void DrainUntil(const std::function<bool()>& done) {
        for (thread.Drain(); !done(); thread.Drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Drains the monitor's events until the status line shows `text` somewhere.
    void DrainUntilShown(const Text& text) {
        DrainUntil([&] { return status.Current().find(text) != Text::npos; });
    }

    testing::TempDirectory dir;
    testing::FakeTransport transport;
    FakeWindow window;
    WindowThread thread{[] {}};
    StatusLine status{[](const Text&) {}, [this] { return window.texts[Control::编辑框_间隔时间]; },
                      [] { return int64_t{0}; }};
    WindowFront front{window, thread, status, dir.folder(), dir.config(), {}, &transport};
};

TEST_F(WindowFrontTest, StartAndStopShowAtOnceAndTheRunEndsWithoutAnotherPass) {
    front.ToggleMonitoring();
    EXPECT_EQ(window.texts[Control::按钮_开始监控], "停止监控");
    EXPECT_TRUE(Locked());
    EXPECT_TRUE(window.IsDisabled(Control::按钮_测试推送));
    EXPECT_FALSE(window.IsDisabled(Control::按钮_开始监控));
    DrainUntilShown("下轮");  // the first pass is over, the run pauses

    front.ToggleMonitoring();
    EXPECT_EQ(window.texts[Control::按钮_开始监控], "开始监控");
    EXPECT_FALSE(Locked());
    EXPECT_FALSE(window.IsDisabled(Control::按钮_测试推送));
    DrainUntilShown("已停止");
    front.Close();
    EXPECT_EQ(transport.requests.size(), 1u) << "the one keyword, once";
    EXPECT_FALSE(front.Monitoring());
}

TEST_F(WindowFrontTest, TheRunTakesTheBoxesAsTheyWereAtTheStart) {
    window.texts[Control::编辑框_关键词] = "a#b";
    window.texts[Control::编辑框_推送] = "TOKEN";
    front.ToggleMonitoring();
    // The boxes are locked; whatever happens to them now is not the run's.
    window.texts[Control::编辑框_关键词] = "changed";
    DrainUntilShown("下轮");
    front.Close();
    std::vector<Text> asked;
    for (const auto& r : transport.To("/v1/list")) asked.push_back(r.objectName.substr(r.objectName.find("keyword=")));
    ASSERT_EQ(asked.size(), 2u);
    // The keywords are asked side by side: either may reach the transport first.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked[0].rfind("keyword=%61&", 0), 0u) << asked[0];
    EXPECT_EQ(asked[1].rfind("keyword=%62&", 0), 0u) << asked[1];
}

// Settings that cannot be taken keep monitoring from starting, and the
// message says so, not only what is wrong.
TEST_F(WindowFrontTest, AStartRefusedForItsSettingsSaysMonitoringDidNotStart) {
    window.texts[Control::编辑框_最高价格] = "abc";
    front.ToggleMonitoring();
    EXPECT_EQ(window.texts[Control::按钮_开始监控], "开始监控");
    EXPECT_FALSE(Locked());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(window.messages[0].find("\"abc\" 不是数字"), Text::npos) << window.messages[0];
    EXPECT_NE(window.messages[0].find("监控没有开始"), Text::npos) << window.messages[0];
}

// An empty keyword box (or one of separators alone) would ask for nothing,
// pass after pass, and a scan count that is no number would leave the
// number of reports to the list: the start is refused, saying what to fill in.
TEST_F(WindowFrontTest, AStartWithoutAKeywordOrWithAScanCountThatIsNoNumberIsRefused) {
    const struct {
        Control box;
        const char* typed;
        const char* says;
    } cases[] = {
        {Control::编辑框_关键词, "", "关键词框里填写"},
        {Control::编辑框_关键词, "#\r\n#", "关键词框里填写"},
        // Named as the box is labelled.
        {Control::编辑框_扫描数量, "abc", "数量 \"abc\" 不是从 1 起的整数"},
        {Control::编辑框_扫描数量, " 0 ", "数量 \"0\""},
        {Control::编辑框_扫描数量, "", "数量是空的: 请填写"},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        const Text kept = window.texts[c.box];
        window.texts[c.box] = c.typed;
        front.ToggleMonitoring();
        window.texts[c.box] = kept;
        EXPECT_FALSE(front.Monitoring()) << c.typed;
        EXPECT_FALSE(Locked());
        ASSERT_EQ(window.messages.size(), 1u) << c.typed;
        EXPECT_NE(window.messages[0].find(c.says), Text::npos) << window.messages[0];
        EXPECT_NE(window.messages[0].find("监控没有开始"), Text::npos) << window.messages[0];
    }
    EXPECT_TRUE(transport.requests.empty());
}

// A pause box that holds no pause starts all the same, with the default
// pause, and the status line says so: never one request a second unsaid.
TEST_F(WindowFrontTest, APauseBoxWithoutAPauseRunsWithTheDefaultAndSaysSo) {
    const struct {
        const char* typed;
        const char* says;
    } cases[] = {
        {"", "间隔是空的: 按默认每轮之间停 3 秒"},
        {"-5", "间隔 \"-5\" 不是从 1 起的秒数: 按默认每轮之间停 3 秒"},
    };
    // A target, so that the line has room for the note alone.
    window.texts[Control::编辑框_推送] = "TOKEN";
    for (const auto& c : cases) {
        window.texts[Control::编辑框_间隔时间] = c.typed;
        front.ToggleMonitoring();
        ASSERT_TRUE(front.Monitoring()) << c.typed;
        EXPECT_TRUE(window.messages.empty());
        DrainUntilShown("下轮3秒");
        EXPECT_NE(status.Current().find(c.says), Text::npos) << status.Current();
        EXPECT_NE(status.Details().find(c.says), Text::npos) << status.Details();
        front.ToggleMonitoring();
        DrainUntilShown("已停止");
    }
    // A pause typed is taken as it is, and nothing is said of it.
    window.texts[Control::编辑框_间隔时间] = "3600";
    front.ToggleMonitoring();
    DrainUntilShown("下轮");
    EXPECT_EQ(status.Current().find("按默认"), Text::npos) << status.Current();
    front.Close();
}

TEST_F(WindowFrontTest, ATestPushLocksItsButtonUntilItsAnswersAreShown) {
    window.texts[Control::编辑框_推送] = "TOKEN";
    front.TestPush();
    EXPECT_TRUE(window.IsDisabled(Control::按钮_测试推送));
    DrainUntilShown("已送达");
    EXPECT_FALSE(window.IsDisabled(Control::按钮_测试推送));
    EXPECT_EQ(transport.To("/robot/send").size(), 1u);

    // Without a target it says so and sends nothing.
    window.texts[Control::编辑框_推送] = "";
    front.TestPush();
    DrainUntilShown("都未填写");
    EXPECT_FALSE(window.IsDisabled(Control::按钮_测试推送));
    EXPECT_EQ(transport.requests.size(), 1u);
}

TEST_F(WindowFrontTest, AFolderHeldByAnotherMonitorIsRefusedWithAMessage) {
    InstanceLock other(dir.folder());
    ASSERT_TRUE(other.Acquire());
    front.ToggleMonitoring();
    EXPECT_EQ(window.texts[Control::按钮_开始监控], "开始监控");
    EXPECT_FALSE(Locked());
    DrainUntil([&] { return !window.messages.empty(); });
    EXPECT_NE(window.messages[0].find(dir.path().string()), Text::npos) << window.messages[0];
}

// 重新推送 on a row: with no run it waits in the outbox for the start; in a
// run's pause it goes at once, not after the hour-long pause.
TEST_F(WindowFrontTest, AResendWaitsForTheStartOrGoesAtOnceInAPause) {
    window.texts[Control::编辑框_推送] = "T";
    std::atomic<int> pushes{0};  // counted on the run's thread
    transport.answer = [&](const TransportRequest& r) {
        if (r.objectName.rfind("/v1/list", 0) == 0) return testing::FeedAnswer({});
        ++pushes;
        return std::string("{\"errcode\":0}");
    };
    auto givenUp = [](const char* id) {
        HistoryEntry entry;
        entry.item = {.article_mall = "m", .article_title = Text("T") + id, .article_referrals = "r", .article_id = id};
        entry.state[0] = DeliveryState::GaveUp;
        return entry;
    };
    front.Resend(givenUp("1"));
    EXPECT_NE(status.Current().find("开始监控后发送"), Text::npos) << status.Current();
    front.ToggleMonitoring();
    DrainUntilShown("下轮");
    EXPECT_EQ(pushes, 1);
    front.Resend(givenUp("2"));
    DrainUntil([&] { return pushes == 2; });
    HistoryEntry accepted = givenUp("3");
    accepted.state[0] = DeliveryState::Accepted;
    front.Resend(accepted);
    EXPECT_NE(status.Current().find("没有已放弃或被过滤"), Text::npos) << status.Current();
    front.Close();
}

// 重新推送 of a report a filter kept back goes only to the targets that take
// its keyword now, and the status line names them; when none does, it says
// the keyword is the reason.
TEST_F(WindowFrontTest, AResendGoesOnlyToTheTargetsThatTakeItsKeywordNow) {
    window.texts[Control::编辑框_推送] = "T";
    window.texts[Control::编辑框_更多推送] = "wecom:MILKBOT123456|关键词=奶粉\r\nwecom:MOUSEBOT98765|关键词=鼠标";
    HistoryEntry kept;
    kept.keyword = "鼠标";
    kept.verdict = ReportVerdict::LeftOut;
    kept.item = {.article_mall = "m", .article_title = "T1", .article_referrals = "r", .article_id = "1"};
    kept.state[0] = kept.state[1] = DeliveryState::Filtered;
    const std::vector<TargetAddress> lines = TargetsOf(PushSettings{.more = window.texts[Control::编辑框_更多推送]});
    ASSERT_EQ(lines.size(), 2u);
    front.Resend(kept);
    const Text said = status.Current();
    EXPECT_NE(said.find("(发往 钉钉、" + TargetName(lines[1].target) + ")"), Text::npos) << said;
    EXPECT_EQ(said.find(TargetName(lines[0].target)), Text::npos) << "a line routed to other keywords: " << said;
    Outbox outbox;
    ReportStore store(StorePath(dir.folder()));
    outbox.Load(OutboxPath(dir.folder()), store);
    ASSERT_EQ(outbox.entries().size(), 2u);
    EXPECT_TRUE(outbox.entries()[0].target == kDingTalkBox);
    EXPECT_TRUE(outbox.entries()[1].target == lines[1].target);

    window.texts[Control::编辑框_推送] = "T|关键词=奶粉";
    window.texts[Control::编辑框_更多推送] = "wecom:MILKBOT123456|关键词=奶粉";
    kept.item.article_id = "2";
    front.Resend(kept);
    EXPECT_NE(status.Current().find("都不接关键词 \"鼠标\""), Text::npos) << status.Current();
    front.Close();
}

TEST(WindowThread, PostedCallsRunOnTheWindowThreadInOrderAndNoneOnceClosed) {
    WindowThread thread{[] {}};
    const auto owner = std::this_thread::get_id();
    std::vector<int> ran;
    std::thread::id ranOn;
    std::thread worker([&] {
        thread.Post([&] { ran.push_back(1); });
        thread.Post([&] {
            ran.push_back(2);
            ranOn = std::this_thread::get_id();
        });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "ran on the worker";
    thread.Drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, owner);

    thread.Post([&] { ran.push_back(3); });
    thread.Close();
    thread.Post([&] { ran.push_back(4); });
    thread.Drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "queued calls are dropped at the close";
}

TEST(WindowThreadObserver, EventsReachTheWindowThreadAsCopies) {
    struct Recorder : MonitorObserver {
        void OnEvent(const MonitorEvent& event) override {
            if (const auto* e = std::get_if<event::KeywordFailed>(&event)) seen.push_back(e->keyword + ": " + e->reason.detail);
            if (const auto* e = std::get_if<event::PassDone>(&event)) asked = e->summary.askedKeywords;
            on = std::this_thread::get_id();
        }
        std::vector<Text> seen;
        TextArray asked;
        std::thread::id on;
    } target;
    WindowThread thread{[] {}};
    WindowThreadObserver forward{target, thread};
    std::thread worker([&] {
        // The worker's own texts are gone before the window thread runs the events.
        Text keyword = "k1", reason = "cancelled";
        forward.OnEvent(event::KeywordFailed{keyword, ReadStoredFailure(reason)});
        PassSummary s;
        s.askedKeywords = {"k1", "k2"};
        forward.OnEvent(event::PassDone{s});
    });
    worker.join();
    EXPECT_TRUE(target.seen.empty()) << "ran on the worker";
    thread.Drain();
    EXPECT_EQ(target.seen, std::vector<Text>{"k1: cancelled"});
    EXPECT_EQ(target.on, std::this_thread::get_id());
    EXPECT_EQ(target.asked, (TextArray{"k1", "k2"}));
}

}  // namespace
}  // namespace pelko
