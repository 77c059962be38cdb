/*
 * Sends the program's own message to each target through SendToTarget, but first asks the caller's
 * pace record whether the target takes anything now, and turns each result into a TestPushAnswer.
 * SendTestPush builds the message from the settings' words and the targets from the settings, then
 * hands both to SendOnce. Through TestPushPace the pace is read before each send and noted after
 * it. A stop on the route ends the loop, so later targets get no answer at all.
 */
#include "monitor/test_push.h"

#include "notify/addressing.h"
#include "notify/push.h"
#include "notify/report.h"
#include "notify/target_kind.h"
#include "http/cancel.h"

namespace pelko {

namespace {

// A box shows its service's name plus the masked token; a line shows its label alone. Only an
// accepted answer sets the first flag, and only RefusedMessage sets the second.
TestPushAnswer AnswerOf(const TargetAddress& to, const PushAnswer& answer, int64_t heldUntilMs = 0) {
    // A box's name says nothing of its token; a line's label does already.
    const Text who = to.target.box() ? TargetName(to.target) + " " + MaskSecret(to.token) : TargetName(to.target);
    return {to.target, who, answer.kind == PushAnswer::Kind::Accepted, answer.reason,
            answer.kind == PushAnswer::Kind::RefusedMessage, heldUntilMs};
}

}  // namespace

std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs, const TransportLimits& limits,
                                         const VisitRoute& route, const TestPushPace* pace) {
    // Without a words function there is no message to send, so no target is tried.
    if (!settings.words.testPush) return {};
    const std::vector<TargetAddress> targets = TargetsOf(settings);
    return SendOnce(targets, settings.words.testPush(nowMs), nowMs, limits, route, pace, targets);
}

std::vector<TestPushAnswer> SendOnce(const std::vector<TargetAddress>& targets, const OwnMessage& message, int64_t nowMs,
                                     const TransportLimits& limits, const VisitRoute& route, const TestPushPace* pace,
                                     const std::vector<TargetAddress>& everyTarget) {
    std::vector<TestPushAnswer> answers;
    for (const TargetAddress& to : targets) {
        // Checked before each target, so a stop leaves the answers short rather than filled with
        // failures.
        if (route.stop && route.stop->Stopped()) break;
        const TargetKind kind = to.target.kind;
        const Text print = KeyPrint(to.token);
        int64_t untilMs = 0;
        Failure why;
        // A throttled answer carries the time the pace frees up, and nothing is noted, since
        // nothing went out.
        if (pace && pace->read && !PaceAllows(kind, pace->read(kind, print), nowMs, untilMs, why)) {
            // Sent anyway it would be refused, or spend what the reports need.
            answers.push_back(AnswerOf(to, {PushAnswer::Kind::Throttled, why}, untilMs));
            continue;
        }
        const PushAnswer answer = SendToTarget(to, message, nowMs, limits, route, everyTarget);
        // Broken off by a stop: no message went.
        const bool broken = answer.kind != PushAnswer::Kind::Accepted && route.stop && route.stop->Stopped();
        // A send broken off by a stop is not noted, so it cannot count against the target's pace.
        if (pace && pace->note && !broken) pace->note(PaceNote{kind, print, nowMs, answer, to.target});
        answers.push_back(AnswerOf(to, answer));
    }
    return answers;
}

}  // namespace pelko
