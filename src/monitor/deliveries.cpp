#include "monitor/deliveries.h"

#include "config/chrono.h"
#include "notify/addressing.h"
#include "notify/push.h"
#include "http/cancel.h"
#include "textutil/clock_os.h"

namespace pelko {

namespace {

int Index(PushTarget target) { return target == PushTarget::DingTalk ? 0 : 1; }

const Text& BoxOf(const PushSettings& s, PushTarget target) {
    return target == PushTarget::DingTalk ? s.dingTalkToken : s.serverChanKey;
}

// What identifies the robot or the account: the token as addressed, the key trimmed.
Text PrintOf(const PushSettings& s, PushTarget target) {
    return KeyPrint(target == PushTarget::DingTalk ? DingTalkToken(s.dingTalkToken) : TrimText(s.serverChanKey));
}

int64_t NextLocalMidnight(int64_t nowMs) {
    const int64_t seconds = nowMs / 1000;
    CivilTime t;
    if (!os::LocalTimeOf(seconds, t)) return nowMs + 24LL * 3600 * 1000;
    const int64_t sinceMidnight = t.hour * 3600LL + t.minute * 60LL + t.second;
    return (seconds - sinceMidnight + 24LL * 3600) * 1000;
}

DeliveryEvent EventOf(const OutboxEntry& e) {
    return DeliveryEvent{e.target, e.item, e.reason, e.tries, e.queuedMs, e.nextMs};
}

// The time at which an entry may go, given its service's pace; -1: not in
// this kind of round.
int64_t DueAt(const OutboxEntry& e, const PaceRecord& pace, const Text& print, RoundKind kind) {
    // A corrected token or key is worth a try at once.
    const int64_t next = e.keyPrint == print ? e.nextMs : 0;
    if (next == 0 && pace.heldUntilMs == 0) return kind == RoundKind::Pass ? 0 : -1;
    return std::max(next, pace.heldUntilMs);
}

// The sends of the last minute, for DingTalk's pace.
void DropOldSends(std::vector<int64_t>& sentMs, int64_t nowMs) {
    std::erase_if(sentMs, [&](int64_t t) { return t <= nowMs - 60000 || t > nowMs + 60000; });
}

// When DingTalk's pace lets the next message go; 0 when it may go now.
int64_t PaceFreesAt(std::vector<int64_t> sentMs, int64_t nowMs) {
    DropOldSends(sentMs, nowMs);
    if (static_cast<int>(sentMs.size()) < kDingTalkPerMinute) return 0;
    return sentMs[sentMs.size() - kDingTalkPerMinute] + 60000;
}

std::vector<int64_t> SeqsOf(const Outbox& outbox) {
    std::vector<int64_t> seqs;
    for (const OutboxEntry& e : outbox.entries()) seqs.push_back(e.seq);
    return seqs;
}

PushAnswer Send(PushTarget target, const FeedItem& item, const PushSettings& settings, int64_t nowMs,
                const TransportLimits& limits) {
    return target == PushTarget::DingTalk
               ? PushDingTalk(item, settings.dingTalkToken, settings.dingTalkSecret, nowMs, limits)
               : PushServerChan(item, settings.serverChanKey, limits);
}

}  // namespace

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t RetryAt(int tries, int64_t nowMs) {
    if (tries <= 1) return 0;
    int64_t delay = 60000;
    for (int i = 2; i < tries && delay < kMaxBackoffMs; ++i) delay *= 2;
    return nowMs + std::min(delay, kMaxBackoffMs);
}

std::vector<PushTarget> Deliveries::Queue(const FeedItem& item, const PushSettings& settings, int64_t nowMs) {
    std::vector<PushTarget> queued;
    for (PushTarget target : kPushTargets) {
        if (TrimText(BoxOf(settings, target)).empty()) continue;
        queued.push_back(target);
        // Queued already by a run that was killed before it marked the report.
        if (outbox_.Holds(item, target)) continue;
        OutboxEntry e;
        e.target = target;
        e.item = item;
        e.queuedMs = nowMs;
        e.fresh = true;
        outbox_.Add(std::move(e));
    }
    return queued;
}

void Deliveries::BeginPass() {
    failedThisPass_[0] = failedThisPass_[1] = false;
    outbox_.Age();
}

void Deliveries::Saved() {
    outbox_.Save();
    observer_.OnEvent(event::OutboxChanged{Waiting()});
}

void Deliveries::GiveUpExpired(int64_t nowMs) {
    bool gaveUp = false;
    for (int64_t seq : SeqsOf(outbox_)) {
        OutboxEntry* e = outbox_.Find(seq);
        if (!e || nowMs - e->queuedMs < kGiveUpAfterMs) continue;
        event::GaveUp given{EventOf(*e)};
        if (given.reason.empty()) given.reason = e->tries ? "not accepted" : "never sent";
        outbox_.Remove(seq);
        observer_.OnEvent(given);
        gaveUp = true;
    }
    if (gaveUp) Saved();
}

// DingTalk blocks a robot that gets more than 20 messages in a minute: the
// 21st waits, held, until the first of them is a minute old.
bool Deliveries::PacedOut(PushTarget target, const Text& print, PaceRecord& pace, int64_t nowMs) {
    if (target != PushTarget::DingTalk) return false;
    DropOldSends(pace.sentMs, nowMs);
    const int64_t freeAt = PaceFreesAt(pace.sentMs, nowMs);
    if (freeAt == 0) return false;
    pace.heldUntilMs = freeAt;
    pace.heldReason = "20 messages within a minute";
    outbox_.SavePace(target, print);
    outbox_.Save();
    observer_.OnEvent(event::Held{target, pace.heldReason, pace.heldUntilMs});
    return true;
}

Deliveries::Step Deliveries::DeliverOne(int64_t seq, RoundKind kind, const PushSettings& settings,
                                        const TransportLimits& limits) {
    OutboxEntry* e = outbox_.Find(seq);
    if (!e) return Step::Gone;
    const PushTarget target = e->target;
    if (TrimText(BoxOf(settings, target)).empty() || (kind == RoundKind::Pass && failedThisPass_[Index(target)]))
        return Step::Blocked;
    const Text print = PrintOf(settings, target);
    PaceRecord& pace = outbox_.Pace(target, print);
    int64_t now = WallClockMs();
    const int64_t due = DueAt(*e, pace, print, kind);
    if (due < 0 || due > now) return Step::Blocked;
    if (PacedOut(target, print, pace, now)) return Step::Blocked;

    const PushAnswer answer = Send(target, e->item, settings, now, limits);
    now = WallClockMs();
    // The entry may not outlive the request: look it up again.
    e = outbox_.Find(seq);
    if (!e) return Step::Gone;
    ++e->tries;
    e->keyPrint = print;
    if (target == PushTarget::DingTalk) pace.sentMs.push_back(now);

    if (answer.kind == PushAnswer::Kind::Accepted) {
        // Late: not delivered by the pass that found the report.
        const bool late = !e->fresh || e->tries > 1;
        const DeliveryEvent delivered = EventOf(*e);
        pace.heldUntilMs = 0;
        pace.heldReason.clear();
        outbox_.Remove(seq);
        outbox_.SavePace(target, print);
        outbox_.Save();
        observer_.OnEvent(event::Delivered{delivered, late});
        return Step::Accepted;
    }

    e->reason = answer.reason;
    if (answer.kind == PushAnswer::Kind::Failed) {
        e->nextMs = RetryAt(e->tries, now);
        if (kind == RoundKind::Pass) failedThisPass_[Index(target)] = true;
    } else {
        pace.heldUntilMs =
            answer.kind == PushAnswer::Kind::Throttled ? now + kThrottleHoldMs : NextLocalMidnight(now);
        pace.heldReason = answer.reason;
        e->nextMs = 0;
    }
    outbox_.Update(*e);
    outbox_.SavePace(target, print);
    outbox_.Save();
    event::DeliveryFailed failed{EventOf(*e)};
    if (answer.kind != PushAnswer::Kind::Failed) failed.retryAtMs = pace.heldUntilMs;
    observer_.OnEvent(failed);
    return Step::Refused;
}

int Deliveries::DeliverDue(RoundKind kind, const PushSettings& settings, const TransportLimits& limits) {
    GiveUpExpired(WallClockMs());
    int accepted = 0;
    bool blocked[2] = {false, false};
    for (int64_t seq : SeqsOf(outbox_)) {
        if (limits.stop && limits.stop->Stopped()) break;
        const OutboxEntry* e = outbox_.Find(seq);
        if (!e || blocked[Index(e->target)]) continue;
        const PushTarget target = e->target;
        switch (DeliverOne(seq, kind, settings, limits)) {
            case Step::Accepted:
                ++accepted;
                observer_.OnEvent(event::OutboxChanged{Waiting()});
                break;
            case Step::Refused:
                blocked[Index(target)] = true;
                observer_.OnEvent(event::OutboxChanged{Waiting()});
                break;
            case Step::Blocked: blocked[Index(target)] = true; break;
            case Step::Gone: break;
        }
    }
    return accepted;
}

int64_t Deliveries::NextTimedDelivery(const PushSettings& settings) {
    int64_t best = -1;
    bool seen[2] = {false, false};
    for (const OutboxEntry& e : outbox_.entries()) {
        const int t = Index(e.target);
        // Only the first waiting delivery of each service sets its pace.
        if (seen[t]) continue;
        seen[t] = true;
        if (TrimText(BoxOf(settings, e.target)).empty()) continue;
        const Text print = PrintOf(settings, e.target);
        const PaceRecord& pace = outbox_.Pace(e.target, print);
        int64_t due = DueAt(e, pace, print, RoundKind::Wait);
        if (due < 0) continue;
        // A delivery held back by the pace alone leaves as the minute turns.
        if (e.target == PushTarget::DingTalk) due = std::max(due, PaceFreesAt(pace.sentMs, WallClockMs()));
        if (best < 0 || due < best) best = due;
    }
    // Give-ups are due as well, so that they are reported while monitoring goes on.
    for (const OutboxEntry& e : outbox_.entries()) {
        const int64_t at = e.queuedMs + kGiveUpAfterMs;
        if (best < 0 || at < best) best = at;
    }
    return best;
}

}  // namespace pelko
