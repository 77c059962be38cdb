// 测试推送: one short message to each target set, through the same code the
// monitor delivers with, so its answer says whether a real report would get
// through.  Nothing of it goes to the outbox.
#pragma once

#include <cstdint>
#include <vector>

#include "config/limits.h"
#include "monitor/deliveries.h"
#include "monitor/observer.h"

namespace pelko {

FeedItem TestPushReport(int64_t nowMs);
// Sends the test message to every target set; none set gives no answers.
std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs,
                                         const TransportLimits& limits = {});

}  // namespace pelko
