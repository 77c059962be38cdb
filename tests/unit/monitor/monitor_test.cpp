// The monitor's runs and test pushes against a real loopback service, through
// the platform's own transport: each has a stop of its own.
#include <gtest/gtest.h>

#include "app/words.h"

#include "config/chrono.h"

#include "http/transport.h"
#include "monitor/monitor.h"
#include "notify/addressing.h"
#include "support/event_log.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::LoopbackServer;
using testing::RawAnswer;

class MonitorTest : public ::testing::Test {
protected:
    // The robot answers as `robot` says; no keyword, so a pass asks nothing.
    void Serve(LoopbackServer::Handler robot) {
        server.emplace(std::move(robot));
        this->robot.services.bases["DingTalkBase"] = "http://127.0.0.1:" + std::to_string(server->port());
    }
    static std::string Accepted(const testing::SeenRequest&, int) {
        return RawAnswer("200 OK", "{\"errcode\":0,\"errmsg\":\"ok\"}");
    }
    TestPushAnswer OnlyAnswer() {
        const auto done = events.Of<event::TestPushDone>();
        EXPECT_EQ(done.size(), 1u);
        EXPECT_EQ(done.at(0).answers.size(), 1u);
        return done.at(0).answers.at(0);
    }

    testing::TempDirectory dir;
    std::optional<LoopbackServer> server;
    EventLog events;
    PushSettings robot{.dingTalkToken = "TOKEN", .words = words::OwnMessages()};
    const TransportLimits patient{.idle = std::chrono::seconds(60), .total = std::chrono::seconds(120)};
};

TEST_F(MonitorTest, ATestPushAfterAStopIsSent) {
    Serve(Accepted);
    Monitor monitor(events, dir.folder());
    ASSERT_TRUE(monitor.Start({.intervalSeconds = 3600}));
    ASSERT_TRUE(events.WaitFor<event::PassDone>(1));
    monitor.Stop();
    monitor.Join();

    ASSERT_TRUE(monitor.TestPush(robot, patient));
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(1));
    const TestPushAnswer answer = OnlyAnswer();
    EXPECT_TRUE(answer.accepted) << answer.reason.detail;
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(MonitorTest, AStopOfTheRunLeavesATestPushInFlightAlone) {
    Serve([](const testing::SeenRequest& r, int port) {
        std::this_thread::sleep_for(300ms);
        return Accepted(r, port);
    });
    Monitor monitor(events, dir.folder());
    ASSERT_TRUE(monitor.Start({.intervalSeconds = 3600}));
    ASSERT_TRUE(monitor.TestPush(robot, patient));
    EXPECT_FALSE(monitor.TestPush(robot, patient)) << "one test push at a time";
    while (server->requests().empty()) std::this_thread::sleep_for(10ms);
    monitor.Stop();
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(1));
    EXPECT_TRUE(OnlyAnswer().accepted) << OnlyAnswer().reason.detail;
}

// A test push's message counts in its target's pace like any other: noted
// in the outbox by the run that owns it, or in the file when none runs; and
// a target whose minute is spent (or that is held) is not sent to at all.
TEST_F(MonitorTest, ATestPushCountsInTheTargetsPace) {
    Serve(Accepted);
    const Text print = KeyPrint("TOKEN");
    auto sends = [&] {
        Outbox onFile;
        onFile.OpenForPace(OutboxPath(dir.folder()));
        return onFile.Pace(TargetKind::DingTalk, print).sentMs.size();
    };
    Monitor monitor(events, dir.folder());
    ASSERT_TRUE(monitor.TestPush(robot, patient));
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(1));
    EXPECT_EQ(sends(), 1u) << "with no run, the file takes the note";

    // While a run owns the outbox it takes the note, and keeps it.
    ASSERT_TRUE(monitor.Start({.intervalSeconds = 3600, .push = robot}));
    ASSERT_TRUE(events.WaitFor<event::PassDone>(1));
    ASSERT_TRUE(monitor.TestPush(robot, patient));
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(2));
    monitor.Stop();
    monitor.Join();
    EXPECT_EQ(sends(), 2u);

    // The rest of the minute spent: the robot would refuse, so nothing goes.
    {
        Outbox onFile;
        onFile.OpenForPace(OutboxPath(dir.folder()));
        PaceRecord& pace = onFile.Pace(TargetKind::DingTalk, print);
        for (int i = 0; i < 18; ++i) pace.sentMs.push_back(pace.sentMs.back());
        onFile.SavePace(TargetKind::DingTalk, print);
        ASSERT_TRUE(onFile.Save());
    }
    const size_t before = server->requests().size();
    ASSERT_TRUE(monitor.TestPush(robot, patient));
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(3));
    const TestPushAnswer held = events.Of<event::TestPushDone>().at(2).answers.at(0);
    EXPECT_FALSE(held.accepted);
    EXPECT_EQ(held.reason.cause, Failure::Cause::Paced) << held.reason.detail;
    EXPECT_GT(held.heldUntilMs, 0);
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_EQ(sends(), 20u);
}

TEST_F(MonitorTest, ShutdownBreaksOffATestPushAtOnce) {
    // A robot that never answers, and time limits far beyond the test.
    Serve([](const testing::SeenRequest&, int) { return LoopbackServer::kHold; });
    Monitor monitor(events, dir.folder());
    ASSERT_TRUE(monitor.TestPush(robot, patient));
    while (server->requests().empty()) std::this_thread::sleep_for(10ms);
    const auto started = std::chrono::steady_clock::now();
    monitor.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "waited for the request's time limit";
    EXPECT_FALSE(monitor.TestPushRunning());
    ASSERT_TRUE(events.WaitFor<event::TestPushDone>(1, 0ms));
    EXPECT_FALSE(OnlyAnswer().accepted);
}

}  // namespace
}  // namespace pelko
