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

namespace {

// A digest holds this many reports at most, fewer when the service's size
// limit comes first.
constexpr size_t kDigestMost[] = {10, 25};  // by PushTarget
// ServerChan is asked for this many single messages in one round at most.
constexpr int kServerChanSingles = 2;

PushAnswer SendDigest(PushTarget target, const std::vector<FeedItem>& items, const PushSettings& settings,
                      int64_t nowMs, const TransportLimits& limits) {
    return target == PushTarget::DingTalk
               ? PushDingTalkDigest(items, settings.dingTalkToken, settings.dingTalkSecret, nowMs, limits)
               : PushServerChanDigest(items, settings.serverChanKey, limits);
}

// A refused message waits at least a minute: the next pass may come sooner.
int64_t MessageRetryAt(int tries, int64_t nowMs) { return std::max(RetryAt(tries, nowMs), nowMs + 60000); }

}  // namespace

int Deliveries::DeliverDue(RoundKind kind, const PushSettings& settings, const TransportLimits& limits) {
    GiveUpExpired(WallClockMs());
    int accepted = 0;
    for (PushTarget target : kPushTargets) {
        if (limits.stop && limits.stop->Stopped()) break;
        accepted += DeliverChannel(target, kind, settings, limits);
    }
    return accepted;
}

int Deliveries::DeliverChannel(PushTarget target, RoundKind kind, const PushSettings& settings,
                               const TransportLimits& limits) {
    if (TrimText(BoxOf(settings, target)).empty()) return 0;
    if (kind == RoundKind::Pass && failedThisPass_[Index(target)]) return 0;
    const Text print = PrintOf(settings, target);
    PaceRecord& pace = outbox_.Pace(target, print);
    const int64_t now = WallClockMs();
    // What may go now, in report order; the first that may not holds the rest,
    // unless it waits on a refusal of its own message.
    std::vector<int64_t> due;
    for (const OutboxEntry& e : outbox_.entries()) {
        if (e.target != target) continue;
        const int64_t at = DueAt(e, pace, print, kind);
        const bool ready = at >= 0 && at <= now;
        if (!ready && e.refused && pace.heldUntilMs <= now) continue;
        if (!ready) break;
        due.push_back(e.seq);
    }
    int accepted = 0;
    for (const std::vector<int64_t>& group : Plan(target, due, pace, now)) {
        if (limits.stop && limits.stop->Stopped()) break;
        if (PacedOut(target, print, pace, WallClockMs())) break;
        const Sent sent = SendGroup(target, group, kind, settings, print, pace, limits);
        accepted += sent.accepted;
        observer_.OnEvent(event::OutboxChanged{Waiting()});
        if (sent.channelRefused) break;
    }
    return accepted;
}

std::vector<std::vector<int64_t>> Deliveries::Plan(PushTarget target, const std::vector<int64_t>& due,
                                                   const PaceRecord& pace, int64_t nowMs) {
    std::vector<std::vector<int64_t>> groups;
    int singles = kServerChanSingles;
    if (target == PushTarget::DingTalk) {
        std::vector<int64_t> sent = pace.sentMs;
        DropOldSends(sent, nowMs);
        singles = kDingTalkPerMinute - static_cast<int>(sent.size());
    }
    if (static_cast<int>(due.size()) <= singles) {
        for (int64_t seq : due) groups.push_back({seq});
        return groups;
    }
    // A burst: digests, but a report whose digest was refused goes alone.
    std::vector<int64_t> rest;
    for (int64_t seq : due) {
        const OutboxEntry* e = outbox_.Find(seq);
        if (e && (e->alone || e->refused)) groups.push_back({seq});
        else rest.push_back(seq);
    }
    for (size_t i = 0; i < rest.size();) {
        std::vector<FeedItem> items;
        for (size_t j = i; j < rest.size() && items.size() < kDigestMost[Index(target)]; ++j)
            items.push_back(outbox_.Find(rest[j])->item);
        const size_t n = DigestFits(target, items, kDigestMost[Index(target)]);
        groups.emplace_back(rest.begin() + static_cast<std::ptrdiff_t>(i),
                            rest.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return groups;
}

Deliveries::Sent Deliveries::SendGroup(PushTarget target, const std::vector<int64_t>& group, RoundKind kind,
                                       const PushSettings& settings, const Text& print, PaceRecord& pace,
                                       const TransportLimits& limits) {
    std::vector<FeedItem> items;
    for (int64_t seq : group) items.push_back(outbox_.Find(seq)->item);
    int64_t now = WallClockMs();
    const PushAnswer answer = items.size() == 1 ? Send(target, items[0], settings, now, limits)
                                                : SendDigest(target, items, settings, now, limits);
    now = WallClockMs();
    if (target == PushTarget::DingTalk) pace.sentMs.push_back(now);

    Sent sent;
    std::vector<MonitorEvent> events;
    for (int64_t seq : group) {
        // An entry may not outlive the request: look it up again.
        OutboxEntry* e = outbox_.Find(seq);
        if (!e) continue;
        ++e->tries;
        e->keyPrint = print;
        if (answer.kind == PushAnswer::Kind::Accepted) {
            // Late: not delivered by the pass that found the report.
            const bool late = !e->fresh || e->tries > 1;
            events.push_back(event::Delivered{EventOf(*e), late});
            outbox_.Remove(seq);
            ++sent.accepted;
            continue;
        }
        e->reason = answer.reason;
        int64_t retryAt = 0;
        switch (answer.kind) {
            case PushAnswer::Kind::RefusedMessage:
                if (group.size() > 1) {
                    e->alone = true;  // which of them it was shows when each goes alone
                } else {
                    e->refused = true;
                    e->nextMs = MessageRetryAt(e->tries, now);
                }
                break;
            case PushAnswer::Kind::Failed:
                e->nextMs = RetryAt(e->tries, now);
                if (kind == RoundKind::Pass) failedThisPass_[Index(target)] = true;
                sent.channelRefused = true;
                break;
            default:  // a hold of the whole channel
                e->nextMs = 0;
                retryAt = answer.kind == PushAnswer::Kind::Throttled ? now + answer.holdMs : NextServiceDayMs(now);
                pace.heldUntilMs = retryAt;
                pace.heldReason = answer.reason;
                sent.channelRefused = true;
                break;
        }
        outbox_.Update(*e);
        event::DeliveryFailed failed{EventOf(*e)};
        if (retryAt) failed.retryAtMs = retryAt;
        events.push_back(failed);
    }
    if (answer.kind == PushAnswer::Kind::Accepted) {
        pace.heldUntilMs = 0;
        pace.heldReason.clear();
    }
    outbox_.SavePace(target, print);
    outbox_.Save();
    for (const MonitorEvent& e : events) observer_.OnEvent(e);
    return sent;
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
