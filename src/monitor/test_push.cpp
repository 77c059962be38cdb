#include "monitor/test_push.h"

#include <cstdio>

#include "notify/addressing.h"
#include "notify/push.h"
#include "notify/target_kind.h"
#include "http/cancel.h"
#include "textutil/clock_os.h"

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

TestPushAnswer AnswerOf(const TargetAddress& to, const PushAnswer& answer) {
    // A box's name says nothing of its token; a line's label does already.
    const Text who = to.target.box() ? TargetName(to.target) + " " + MaskSecret(to.token) : TargetName(to.target);
    return {to.target, who, answer.kind == PushAnswer::Kind::Accepted, answer.reason,
            answer.kind == PushAnswer::Kind::RefusedMessage};
}

}  // namespace

FeedItem TestPushReport(int64_t nowMs) {
    return {.article_mall = "Pelko爆料监控",
            .article_url = "",
            .article_subtitle = "测试",
            .article_title = "测试推送: 收到这条消息, 推送就设好了",
            .article_referrals = "Pelko爆料监控",
            .publish_date_lt = DateTimeText(nowMs),
            .article_pic = "",
            .article_price = "",
            .article_id = ""};
}

std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs, const TransportLimits& limits,
                                         const TestPushPace* pace) {
    std::vector<TestPushAnswer> answers;
    const FeedItem report = TestPushReport(nowMs);
    const std::vector<TargetAddress> targets = TargetsOf(settings);
    for (const TargetAddress& to : targets) {
        if (limits.stop && limits.stop->Stopped()) break;
        const TargetKind kind = to.target.kind;
        const Text print = KeyPrint(to.token);
        int64_t untilMs = 0;
        Text why;
        if (pace && pace->read && !PaceAllows(kind, pace->read(kind, print), nowMs, untilMs, why)) {
            // Sent anyway it would be refused, or spend what the reports need.
            answers.push_back(AnswerOf(to, {PushAnswer::Kind::Throttled,
                                            "not sent: held until " + DateTimeText(untilMs) + " (" + why + ")"}));
            continue;
        }
        const PushAnswer answer = SendToTarget(to, {report}, nowMs, limits, targets);
        // Broken off by a stop: no message went.
        const bool broken = answer.kind != PushAnswer::Kind::Accepted && limits.stop && limits.stop->Stopped();
        if (pace && pace->note && !broken) pace->note(PaceNote{kind, print, nowMs, answer});
        answers.push_back(AnswerOf(to, answer));
    }
    return answers;
}

}  // namespace pelko
