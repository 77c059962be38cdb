#include "monitor/test_push.h"

#include <cstdio>

#include "notify/addressing.h"
#include "notify/push.h"
#include "notify/report.h"
#include "notify/target_kind.h"
#include "http/cancel.h"
#include "storage/clock_os.h"

namespace pelko {

namespace {

Text DateTimeText(int64_t unixMs) {
    CivilTime t;
    if (!os::LocalTimeOf(unixMs / 1000, t)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

TestPushAnswer AnswerOf(const TargetAddress& to, const PushAnswer& answer, int64_t heldUntilMs = 0) {
    // A box's name says nothing of its token; a line's label does already.
    const Text who = to.target.box() ? TargetName(to.target) + " " + MaskSecret(to.token) : TargetName(to.target);
    return {to.target, who, answer.kind == PushAnswer::Kind::Accepted, answer.reason,
            answer.kind == PushAnswer::Kind::RefusedMessage, heldUntilMs};
}

// A message of the program's own: what it is in the title, when below.
OwnMessage Own(const Text& what, const Text& text, int64_t nowMs) {
    return {"Pelko爆料监控: " + what, text + "\n" + DateTimeText(nowMs)};
}

}  // namespace

OwnMessage TestPushMessage(int64_t nowMs) { return Own("测试推送", "收到这条消息, 推送就设好了", nowMs); }

Text ChannelText(const event::ChannelFailing& news) {
    const Text name = TargetName(news.target);
    if (news.working) return name + "又能推送了: 拒收时没送到的爆料正在补发";
    const Text advice = RefusalAdvice(news.target.kind, news.reason);
    return name + "已一小时拒收: " + (advice.empty() ? news.reason.detail : advice);
}

OwnMessage ChannelMessage(const event::ChannelFailing& news, int64_t nowMs) {
    return Own(news.working ? "推送恢复" : "推送失败", ChannelText(news), nowMs);
}

std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs, const TransportLimits& limits,
                                         const TestPushPace* pace) {
    const std::vector<TargetAddress> targets = TargetsOf(settings);
    return SendOnce(targets, TestPushMessage(nowMs), nowMs, limits, pace, targets);
}

std::vector<TestPushAnswer> SendOnce(const std::vector<TargetAddress>& targets, const OwnMessage& message, int64_t nowMs,
                                     const TransportLimits& limits, const TestPushPace* pace,
                                     const std::vector<TargetAddress>& everyTarget) {
    std::vector<TestPushAnswer> answers;
    for (const TargetAddress& to : targets) {
        if (limits.stop && limits.stop->Stopped()) break;
        const TargetKind kind = to.target.kind;
        const Text print = KeyPrint(to.token);
        int64_t untilMs = 0;
        Failure why;
        if (pace && pace->read && !PaceAllows(kind, pace->read(kind, print), nowMs, untilMs, why)) {
            // Sent anyway it would be refused, or spend what the reports need.
            answers.push_back(AnswerOf(to, {PushAnswer::Kind::Throttled, why}, untilMs));
            continue;
        }
        const PushAnswer answer = SendToTarget(to, message, nowMs, limits, everyTarget);
        // Broken off by a stop: no message went.
        const bool broken = answer.kind != PushAnswer::Kind::Accepted && limits.stop && limits.stop->Stopped();
        if (pace && pace->note && !broken) pace->note(PaceNote{kind, print, nowMs, answer, to.target});
        answers.push_back(AnswerOf(to, answer));
    }
    return answers;
}

}  // namespace pelko
