// The program's own messages: 测试推送's, one short message to each target
// set, through the same code the monitor delivers with, so its answer says
// whether a real report would get through; and word of a target failing.
// Nothing of them goes to the outbox's deliveries, but they count in the
// targets' paces as any other: a target whose pace or hold takes nothing
// now is not sent to.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "config/limits.h"
#include "http/route.h"
#include "monitor/deliveries.h"
#include "monitor/observer.h"

namespace pelko {

// Where the paces on record are read, and where each message sent is noted.
struct TestPushPace {
    std::function<PaceRecord(TargetKind kind, const Text& print)> read;
    std::function<void(PaceNote note)> note;
};

// Sends the test message (the settings' words) to every target set; none
// set gives no answers.
// Without `pace`, every target is sent to and nothing is noted.
std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs,
                                         const TransportLimits& limits = {}, const VisitRoute& route = {},
                                         const TestPushPace* pace = nullptr);
// Sends one message of the program's own to each of `targets`, never kept
// to be sent again; an answer is masked for all of `everyTarget`.
std::vector<TestPushAnswer> SendOnce(const std::vector<TargetAddress>& targets, const OwnMessage& message, int64_t nowMs,
                                     const TransportLimits& limits, const VisitRoute& route, const TestPushPace* pace,
                                     const std::vector<TargetAddress>& everyTarget);

}  // namespace pelko
