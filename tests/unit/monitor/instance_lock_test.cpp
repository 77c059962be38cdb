#include <gtest/gtest.h>

#include "monitor/instance_lock.h"
#include "monitor/monitor.h"
#include "support/fake_transport.h"
#include "support/event_log.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

TEST(InstanceLock, OneHolderPerFolderUntilReleased) {
    testing::TempDirectory dir;
    InstanceLock first(dir.folder()), second(dir.folder());
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(first.Acquire()) << "taking a held lock again is no refusal";
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.held());
    first.Release();
    EXPECT_TRUE(second.Acquire());
    {
        testing::TempDirectory other;
        InstanceLock elsewhere(other.folder());
        EXPECT_TRUE(elsewhere.Acquire()) << "another folder, another lock";
    }
}

TEST(InstanceLock, MonitoringAnotherHoldsIsRefusedWithAMessageAndChangesNothing) {
    testing::TempDirectory dir;
    InstanceLock other(dir.folder());
    ASSERT_TRUE(other.Acquire());
    testing::FakeTransport transport;  // no keywords, so no request; none leaves the machine either way
    testing::EventLog events;
    Monitor monitor(events, dir.folder(), &transport);
    EXPECT_FALSE(monitor.Start({}));
    const auto refused = events.Of<event::Refused>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].folder.find(dir.path().string()), Text::npos) << refused[0].folder;
    EXPECT_FALSE(monitor.Running());
    EXPECT_TRUE(events.passes().empty());

    // Once the other is gone, monitoring starts, holds the folder while it
    // runs and frees it once the run has ended.
    other.Release();
    InstanceLock probe(dir.folder());
    ASSERT_TRUE(monitor.Start({.intervalSeconds = 3600}));
    ASSERT_TRUE(events.WaitFor<event::PassDone>(1));
    EXPECT_FALSE(probe.Acquire()) << "a running monitor holds its folder";
    monitor.Stop();
    ASSERT_TRUE(events.WaitFor<event::RunEnded>(1));
    EXPECT_TRUE(probe.Acquire()) << "a run that has ended frees its folder";
    probe.Release();
    EXPECT_EQ(events.Count<event::Refused>(), 1u);

    // A run that ends because the program closes frees the folder too.
    ASSERT_TRUE(monitor.Start({.intervalSeconds = 3600}));
    ASSERT_TRUE(events.WaitFor<event::PassDone>(2));
    monitor.Shutdown();
    EXPECT_TRUE(probe.Acquire());
}

}  // namespace
}  // namespace pelko
