#include "monitor/deliveries.h"
#include "monitor/pace_mailbox.h"

#include "config/chrono.h"
#include "monitor/test_push.h"
#include "notify/addressing.h"
#include "notify/push.h"
#include "notify/target_lines.h"
#include "http/cancel.h"
#include "storage/clock_os.h"

namespace pelko {

namespace {

// What identifies the robot or the account: its token as addressed.
Text PrintOf(const TargetAddress& to) { return KeyPrint(to.token); }

// `to`: the target as the settings name it now (with its label), when they do.
DeliveryEvent EventOf(const OutboxEntry& e, const TargetAddress* to) {
    return DeliveryEvent{to ? to->target : e.target, e.item, e.reason, e.tries, e.queuedMs, e.nextMs};
}

// The time at which an entry may go, given its service's pace; -1: not in
// this kind of round.  `quietEndMs`: when the quiet hours its target keeps
// end or last ended (0: it keeps none); an entry never tried that waited
// for them goes at their end, in the pause too, not at the next pass.
int64_t DueAt(const OutboxEntry& e, const PaceRecord& pace, const Text& print, RoundKind kind,
              int64_t quietEndMs = 0) {
    // A corrected token or key is worth a try at once.
    const int64_t next = e.keyPrint == print ? e.nextMs : 0;
    if (next == 0 && pace.heldUntilMs == 0) {
        if (kind == RoundKind::Pass) return 0;
        return e.tries == 0 && e.queuedMs < quietEndMs ? quietEndMs : -1;
    }
    return std::max(next, pace.heldUntilMs);
}

// When the quiet hours `to` keeps end (inside them) or last ended; 0 when it keeps none.
int64_t QuietEdge(const TargetAddress& to, const QuietHours& quiet, int64_t nowMs) {
    if (!KeepsQuiet(to)) return 0;
    const int64_t ends = QuietEndsAt(quiet, nowMs);
    return ends ? ends : QuietEndedAt(quiet, nowMs);
}

// The sends of the last minute, for a pace a minute.
void DropOldSends(std::vector<int64_t>& sentMs, int64_t nowMs) {
    std::erase_if(sentMs, [&](int64_t t) { return t <= nowMs - 60000 || t > nowMs + 60000; });
}

// When a pace of `perMinute` lets the next message go; 0 when it may go now.
int64_t PaceFreesAt(std::vector<int64_t> sentMs, int perMinute, int64_t nowMs) {
    if (perMinute <= 0) return 0;
    DropOldSends(sentMs, nowMs);
    if (static_cast<int>(sentMs.size()) < perMinute) return 0;
    return sentMs[sentMs.size() - perMinute] + 60000;
}

int PerMinute(const TargetAddress& to) { return KindInfo(to.target.kind).perMinute; }

// Why a target with a pace a minute takes nothing more now.
Failure PacedReason(int perMinute) {
    return FailureOf(Failure::Cause::Paced, ToText(perMinute) + " messages within a minute");
}

// When a hold of the whole channel that `answer` asks for ends.
int64_t HoldEnds(const PushAnswer& answer, int64_t nowMs) {
    return answer.kind == PushAnswer::Kind::Throttled ? nowMs + answer.holdMs : NextServiceDayMs(nowMs);
}

const TargetAddress* AddressOf(const std::vector<TargetAddress>& targets, const PushTarget& target) {
    for (const TargetAddress& to : targets)
        if (to.target == target) return &to;
    return nullptr;
}

std::vector<int64_t> SeqsOf(const Outbox& outbox) {
    std::vector<int64_t> seqs;
    for (const OutboxEntry& e : outbox.entries()) seqs.push_back(e.seq);
    return seqs;
}

}  // namespace

bool PushSettings::any() const { return !TargetsOf(*this).empty(); }

std::vector<TargetAddress> TargetsOf(const PushSettings& s) {
    std::vector<TargetAddress> targets;
    auto box = [&](TargetKind kind, const Text& text, const Text& secret, const Text& route) {
        if (TrimText(text).empty()) return;
        TargetAddress to = BoxAddress(kind, text, secret);
        OptionProblem problem;
        if (ReadRoute(route, to.route, problem)) targets.push_back(std::move(to));
    };
    box(TargetKind::DingTalk, s.dingTalkToken, s.dingTalkSecret, s.dingTalkRoute);
    box(TargetKind::ServerChan, s.serverChanKey, {}, s.serverChanRoute);
    for (TargetAddress& to : ReadTargetLines(s.more).targets) targets.push_back(std::move(to));
    for (TargetAddress& to : targets) to = Reached(std::move(to), s.services);
    return targets;
}

namespace {

// The program's own messages count in the paces on record.
TestPushPace OwnPace(Outbox& outbox) {
    return {.read = [&outbox](TargetKind kind, const Text& print) { return outbox.Pace(kind, print); },
            .note = [&outbox](PaceNote note) { NotePaces(outbox, {note}); }};
}

}  // namespace

int64_t RetryAt(int tries, int64_t nowMs) {
    if (tries <= 1) return 0;
    int64_t delay = 60000;
    for (int i = 2; i < tries && delay < kMaxBackoffMs; ++i) delay *= 2;
    return nowMs + std::min(delay, kMaxBackoffMs);
}

std::vector<PushTarget> Deliveries::Queue(const FeedItem& item, const std::vector<TargetAddress>& targets,
                                          int64_t nowMs) {
    std::vector<PushTarget> queued;
    for (const TargetAddress& to : targets) {
        queued.push_back(to.target);
        // Queued already by a run that was killed before it marked the report.
        if (outbox_.Holds(item, to.target)) continue;
        OutboxEntry e;
        e.target = to.target;
        e.item = item;
        e.queuedMs = nowMs;
        e.fresh = true;
        outbox_.Add(std::move(e));
    }
    return queued;
}

void Deliveries::BeginPass() {
    failedThisPass_.clear();
    outbox_.Age();
}

void Deliveries::SaveAndTell() {
    outbox_.Save();
    observer_.OnEvent(event::OutboxChanged{Waiting()});
}

int64_t Deliveries::GiveUpAt(const OutboxEntry& e, const TargetAddress* to) const {
    const int64_t quietEnd = to && KeepsQuiet(*to) ? QuietEndsAt(quiet_, e.queuedMs) : 0;
    return std::max(e.queuedMs, quietEnd) + kGiveUpAfterMs;
}

bool Deliveries::Quiet(const TargetAddress& to, int64_t nowMs) {
    const int64_t end = KeepsQuiet(to) ? QuietEndsAt(quiet_, nowMs) : 0;
    if (end == 0) return false;
    const bool waits = std::any_of(outbox_.entries().begin(), outbox_.entries().end(),
                                   [&](const OutboxEntry& e) { return e.target == to.target; });
    if (waits && toldQuiet_[to.target] != end) {
        toldQuiet_[to.target] = end;
        observer_.OnEvent(event::Held{.target = to.target, .untilMs = end, .quiet = true});
    }
    return true;
}

void Deliveries::GiveUpExpired(int64_t nowMs, const std::vector<TargetAddress>& targets) {
    bool gaveUp = false;
    for (int64_t seq : SeqsOf(outbox_)) {
        OutboxEntry* e = outbox_.Find(seq);
        if (!e || nowMs < GiveUpAt(*e, AddressOf(targets, e->target))) continue;
        event::GaveUp given{EventOf(*e, AddressOf(targets, e->target))};
        if (!given.reason.failed())
            given.reason = FailureOf(Failure::Cause::Other, e->tries ? "not accepted" : "never sent");
        outbox_.Remove(seq);
        observer_.OnEvent(given);
        gaveUp = true;
    }
    if (gaveUp) SaveAndTell();
}

// A service with a pace blocks a token that gets more messages in a minute:
// the next one waits, held, until the first of them is a minute old.
bool Deliveries::PacedOut(const TargetAddress& to, const Text& print, PaceRecord& pace, int64_t nowMs) {
    const int perMinute = PerMinute(to);
    if (perMinute <= 0) return false;
    DropOldSends(pace.sentMs, nowMs);
    const int64_t freeAt = PaceFreesAt(pace.sentMs, perMinute, nowMs);
    if (freeAt == 0) return false;
    pace.heldUntilMs = freeAt;
    pace.heldReason = PacedReason(perMinute);
    outbox_.SavePace(to.target.kind, print);
    outbox_.Save();
    observer_.OnEvent(event::Held{to.target, pace.heldReason, pace.heldUntilMs});
    return true;
}

namespace {

// A refused message waits at least a minute: the next pass may come sooner.
int64_t MessageRetryAt(int tries, int64_t nowMs) { return std::max(RetryAt(tries, nowMs), nowMs + 60000); }

}  // namespace

void NotePaces(Outbox& outbox, const std::vector<PaceNote>& notes) {
    for (const PaceNote& n : notes) {
        PaceRecord& pace = outbox.Pace(n.kind, n.print);
        if (KindInfo(n.kind).perMinute > 0) pace.sentMs.push_back(n.sentMs);
        if (n.answer.kind == PushAnswer::Kind::Throttled || n.answer.kind == PushAnswer::Kind::DayQuota) {
            pace.heldUntilMs = HoldEnds(n.answer, n.sentMs);
            pace.heldReason = n.answer.reason;
        } else if (n.answer.kind == PushAnswer::Kind::Accepted) {
            pace.heldUntilMs = 0;
            pace.heldReason = {};
        }
        outbox.SavePace(n.kind, n.print);
    }
}

bool EndsFailure(Outbox& outbox, const PaceNote& note) {
    if (!note.target || note.answer.kind != PushAnswer::Kind::Accepted) return false;
    const ChannelFailure& f = outbox.Failure(*note.target);
    return f.sinceMs != 0 && note.sentMs >= f.sinceMs;
}

void NoteTakenOutsideARun(Outbox& outbox, const std::vector<PaceNote>& notes) {
    for (const PaceNote& n : notes) {
        if (!EndsFailure(outbox, n) || outbox.Failure(*n.target).told) continue;
        outbox.Failure(*n.target) = {};
        outbox.SaveFailure(*n.target);
    }
}

bool PaceAllows(TargetKind kind, PaceRecord pace, int64_t nowMs, int64_t& untilMs, Failure& reason) {
    if (pace.heldUntilMs > nowMs) {
        untilMs = pace.heldUntilMs;
        reason = pace.heldReason;
        return false;
    }
    const int perMinute = KindInfo(kind).perMinute;
    const int64_t freeAt = PaceFreesAt(pace.sentMs, perMinute, nowMs);
    if (freeAt == 0) return true;
    untilMs = freeAt;
    reason = PacedReason(perMinute);
    return false;
}

void Deliveries::Resend(const event::Resent& again, int64_t nowMs) {
    event::Resent queued{again.item, {}};
    for (const PushTarget& t : again.queuedFor) {
        if (outbox_.Holds(again.item, t)) continue;
        OutboxEntry e;
        e.target = t;
        e.item = again.item;
        e.queuedMs = nowMs;  // its day starts again
        outbox_.Add(std::move(e));
        queued.queuedFor.push_back(t);
    }
    if (queued.queuedFor.empty()) return;
    outbox_.Save();
    observer_.OnEvent(queued);
    observer_.OnEvent(event::OutboxChanged{Waiting()});
}

bool Deliveries::TakeNotes(bool close) {
    const std::vector<event::Resent> resends = resends_.Take(close);
    for (const event::Resent& again : resends) Resend(again, clock_());
    const std::vector<PaceNote> notes = notes_.Take(close);
    if (!notes.empty()) {
        TakeTestSends(notes, close);
        outbox_.Save();
    }
    // A test push from another process while this run holds the folder.
    if (!outbox_.path().empty())
        TakePostedPaceNotes(outbox_.path(), [this, close](const std::vector<PaceNote>& posted) {
            TakeTestSends(posted, close);
            return outbox_.Save();
        });
    return !resends.empty();
}

void Deliveries::TakeTestSends(const std::vector<PaceNote>& notes, bool closing) {
    NotePaces(outbox_, notes);
    // A test message taken is a message taken: the target works.
    for (const PaceNote& n : notes) {
        if (!EndsFailure(outbox_, n)) continue;
        // The run ends: a told failure is left for the next one to say.
        if (closing) {
            NoteTakenOutsideARun(outbox_, {n});
            continue;
        }
        // Named as the settings name it, when they still do.
        PushTarget target = *n.target;
        for (const TargetAddress& to : everyTarget_)
            if (to.target == target) target = to.target;
        NoteChannel(target, n.answer, n.sentMs);
    }
}

void Deliveries::CloseNotes() { TakeNotes(true); }

int Deliveries::DeliverDue(RoundKind kind, const PushSettings& settings, const TransportLimits& limits,
                               const VisitRoute& route) {
    const std::vector<TargetAddress> targets = TargetsOf(settings);
    everyTarget_ = targets;
    // What the user asked to send again goes now, in the pause too.
    if (TakeNotes()) kind = RoundKind::Pass;
    quiet_ = settings.quiet;
    MaskKeptReasons(targets);
    AdoptMendedLines(targets);
    GiveUpExpired(clock_(), targets);
    int accepted = 0;
    for (const TargetAddress& to : targets) {
        if (route.stop && route.stop->Stopped()) break;
        accepted += DeliverChannel(to, kind, limits, route);
    }
    SendOwed(targets, settings.words, limits, route);
    TellChannels(targets, settings.words, limits, route);
    return accepted;
}

void Deliveries::NoteChannel(const PushTarget& target, const PushAnswer& answer, int64_t nowMs) {
    // A message refused on its own was read by a channel that works, but
    // says nothing of whether it takes the others.
    if (answer.kind == PushAnswer::Kind::RefusedMessage) return;
    ChannelFailure& f = outbox_.Failure(target);
    if (answer.kind == PushAnswer::Kind::Accepted) {
        if (f.sinceMs == 0) return;
        if (f.told) channelNews_.push_back(event::ChannelFailing{target, f.reason, f.sinceMs, true});
        f = {};
    } else {
        if (f.sinceMs == 0) f.sinceMs = nowMs;
        f.reason = answer.reason;
    }
    outbox_.SaveFailure(target);
}

void Deliveries::TellChannels(const std::vector<TargetAddress>& targets, const OwnWords& words,
                              const TransportLimits& limits,
                               const VisitRoute& route) {
    std::vector<event::ChannelFailing> news = std::exchange(channelNews_, {});
    const int64_t now = clock_();
    for (const TargetAddress& to : targets) {
        ChannelFailure& f = outbox_.Failure(to.target);
        if (f.sinceMs == 0 || f.told || now - f.sinceMs < kFailingAfterMs) continue;
        f.told = true;
        outbox_.SaveFailure(to.target);
        news.push_back(event::ChannelFailing{to.target, f.reason, f.sinceMs, false});
    }
    if (news.empty()) return;
    outbox_.Save();
    for (const event::ChannelFailing& n : news) {
        observer_.OnEvent(n);
        // Best effort, once: a target that cannot take it now is not waited
        // for, but one in its quiet hours is owed it until they end.
        std::vector<TargetAddress> working;
        for (const TargetAddress& to : targets) {
            if (outbox_.Failure(to.target).sinceMs != 0) continue;
            if (!KeepsQuiet(to) || QuietEndsAt(quiet_, now) == 0) {
                working.push_back(to);
                continue;
            }
            // Word that it works again cancels word of its failing not yet sent.
            const auto unsaid = std::find_if(outbox_.owed().begin(), outbox_.owed().end(), [&](const OwedNotice& o) {
                return o.to == to.target && o.news.target == n.target && !o.news.working;
            });
            if (n.working && unsaid != outbox_.owed().end()) outbox_.Paid(unsaid->id);
            else outbox_.Owe({.to = to.target, .news = n, .madeMs = now});
        }
        const TestPushPace pace = OwnPace(outbox_);
        if (words.channel) SendOnce(working, words.channel(n, now), now, limits, route, &pace, targets);
        outbox_.Save();
    }
}

void Deliveries::SendOwed(const std::vector<TargetAddress>& targets, const OwnWords& words,
                          const TransportLimits& limits,
                               const VisitRoute& route) {
    bool changed = false;
    for (const OwedNotice& o : std::vector<OwedNotice>(outbox_.owed())) {
        if (route.stop && route.stop->Stopped()) break;
        const int64_t now = clock_();
        const TargetAddress* to = AddressOf(targets, o.to);
        // A line no longer set gets it should it come back within the day.
        if (!to && now - o.madeMs < kGiveUpAfterMs) continue;
        if (to && Quiet(*to, now)) continue;
        const TestPushPace pace = OwnPace(outbox_);
        if (to && words.channel) SendOnce({*to}, words.channel(o.news, o.madeMs), now, limits, route, &pace, targets);
        outbox_.Paid(o.id);
        changed = true;
    }
    if (changed) outbox_.Save();
}

// A reason an older version kept may hold a key that a service echoed: it
// is masked the first time the run knows its targets.
void Deliveries::MaskKeptReasons(const std::vector<TargetAddress>& targets) {
    if (maskedKept_ || targets.empty()) return;
    maskedKept_ = true;
    bool changed = false;
    for (int64_t seq : SeqsOf(outbox_)) {
        OutboxEntry* e = outbox_.Find(seq);
        if (!e) continue;
        const Failure masked = MaskCredentials(e->reason, targets);
        if (masked.detail == e->reason.detail && masked.message == e->reason.message && masked.code == e->reason.code)
            continue;
        e->reason = masked;
        outbox_.Update(*e);
        changed = true;
    }
    if (changed) outbox_.Save();
}

// A line of 更多推送 whose token was wrong and is now mended is a new
// target: what waits for the old one goes to it, when the settings hold one
// line of that kind and it was never sent to (so it is no other robot that
// may have had these reports already).  Otherwise it waits for its line to
// come back, or the day to pass.
void Deliveries::AdoptMendedLines(const std::vector<TargetAddress>& targets) {
    bool changed = false;
    std::vector<event::Retargeted> moved;
    for (int64_t seq : SeqsOf(outbox_)) {
        const OutboxEntry* e = outbox_.Find(seq);
        if (!e || e->target.box() || AddressOf(targets, e->target)) continue;
        const TargetAddress* only = nullptr;
        int lines = 0;
        for (const TargetAddress& to : targets) {
            if (to.target.box() || to.target.kind != e->target.kind) continue;
            only = &to;
            ++lines;
        }
        if (lines != 1 || outbox_.EverSent(only->target.kind, PrintOf(*only))) continue;
        moved.push_back(event::Retargeted{e->item, e->target, only->target});
        if (outbox_.Holds(e->item, only->target)) outbox_.Remove(seq);  // queued for it already
        else outbox_.Retarget(seq, only->target);
        changed = true;
    }
    if (!changed) return;
    SaveAndTell();
    for (const event::Retargeted& m : moved) observer_.OnEvent(m);
}

int Deliveries::DeliverChannel(const TargetAddress& to, RoundKind kind, const TransportLimits& limits,
                               const VisitRoute& route) {
    if (kind == RoundKind::Pass && failedThisPass_.count(to.target)) return 0;
    const int64_t now = clock_();
    if (Quiet(to, now)) return 0;
    const Text print = PrintOf(to);
    PaceRecord& pace = outbox_.Pace(to.target.kind, print);
    // What may go now, in report order; the first that may not holds the rest,
    // unless it waits on a refusal of its own message.
    std::vector<int64_t> due;
    for (const OutboxEntry& e : outbox_.entries()) {
        if (!(e.target == to.target)) continue;
        const int64_t at = DueAt(e, pace, print, kind, QuietEdge(to, quiet_, now));
        const bool ready = at >= 0 && at <= now;
        if (!ready && e.refused && pace.heldUntilMs <= now) continue;
        if (!ready) break;
        due.push_back(e.seq);
    }
    int accepted = 0;
    for (const std::vector<int64_t>& group : Plan(to, due, pace, now)) {
        if (route.stop && route.stop->Stopped()) break;
        if (PacedOut(to, print, pace, clock_())) break;
        const Sent sent = SendGroup(to, group, kind, print, pace, limits, route);
        accepted += sent.accepted;
        observer_.OnEvent(event::OutboxChanged{Waiting()});
        if (sent.channelRefused) break;
    }
    return accepted;
}

std::vector<std::vector<int64_t>> Deliveries::Plan(const TargetAddress& to, const std::vector<int64_t>& due,
                                                   const PaceRecord& pace, int64_t nowMs) {
    const TargetKindInfo& info = KindInfo(to.target.kind);
    std::vector<std::vector<int64_t>> groups;
    int singles = info.singles;
    if (info.perMinute > 0) {
        std::vector<int64_t> sent = pace.sentMs;
        DropOldSends(sent, nowMs);
        singles = info.perMinute - static_cast<int>(sent.size());
    }
    // What waited through the quiet hours goes as digests.
    const int64_t quietEnded = KeepsQuiet(to) ? QuietEndedAt(quiet_, nowMs) : 0;
    if (std::any_of(due.begin(), due.end(), [&](int64_t seq) { return outbox_.Find(seq)->queuedMs < quietEnded; }))
        singles = std::min(singles, 1);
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
        for (size_t j = i; j < rest.size() && items.size() < info.digestMost; ++j)
            items.push_back(outbox_.Find(rest[j])->item);
        const size_t n = DigestCount(to, items);
        groups.emplace_back(rest.begin() + static_cast<std::ptrdiff_t>(i),
                            rest.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return groups;
}

Deliveries::Sent Deliveries::SendGroup(const TargetAddress& to, const std::vector<int64_t>& group, RoundKind kind,
                                       const Text& print, PaceRecord& pace, const TransportLimits& limits,
                               const VisitRoute& route) {
    std::vector<FeedItem> items;
    for (int64_t seq : group) items.push_back(outbox_.Find(seq)->item);
    int64_t now = clock_();
    const PushAnswer answer = SendToTarget(to, items, now, limits, route, everyTarget_);
    Sent sent;
    // Broken off by a stop: no try was made, so no try, back-off or pace
    // record is counted; the deliveries go again as soon as monitoring does.
    if (answer.kind != PushAnswer::Kind::Accepted && route.stop && route.stop->Stopped()) {
        sent.channelRefused = true;
        return sent;
    }
    now = clock_();
    if (PerMinute(to) > 0) pace.sentMs.push_back(now);
    NoteChannel(to.target, answer, now);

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
            events.push_back(event::Delivered{EventOf(*e, &to), late});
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
            case PushAnswer::Kind::ChannelRefused:
                e->nextMs = RetryAt(e->tries, now);
                if (kind == RoundKind::Pass) failedThisPass_.insert(to.target);
                sent.channelRefused = true;
                break;
            default:  // a hold of the whole channel
                e->nextMs = 0;
                retryAt = HoldEnds(answer, now);
                pace.heldUntilMs = retryAt;
                pace.heldReason = answer.reason;
                sent.channelRefused = true;
                break;
        }
        outbox_.Update(*e);
        event::DeliveryFailed failed{EventOf(*e, &to)};
        if (retryAt) failed.retryAtMs = retryAt;
        events.push_back(failed);
    }
    if (answer.kind == PushAnswer::Kind::Accepted) {
        pace.heldUntilMs = 0;
        pace.heldReason = {};
    }
    outbox_.SavePace(to.target.kind, print);
    outbox_.Save();
    for (const MonitorEvent& e : events) observer_.OnEvent(e);
    return sent;
}

int64_t Deliveries::NextTimedDelivery(const PushSettings& settings) {
    quiet_ = settings.quiet;
    const std::vector<TargetAddress> targets = TargetsOf(settings);
    int64_t best = -1;
    std::set<PushTarget> seen;
    for (const OutboxEntry& e : outbox_.entries()) {
        // Only the first waiting delivery of each target sets its pace.
        if (!seen.insert(e.target).second) continue;
        const TargetAddress* to = AddressOf(targets, e.target);
        if (!to) continue;
        const Text print = PrintOf(*to);
        const PaceRecord& pace = outbox_.Pace(e.target.kind, print);
        const int64_t now = clock_();
        int64_t due = DueAt(e, pace, print, RoundKind::Wait, QuietEdge(*to, quiet_, now));
        if (due < 0) continue;
        // A delivery held back by the pace alone leaves as the minute turns.
        due = std::max(due, PaceFreesAt(pace.sentMs, PerMinute(*to), now));
        if (KeepsQuiet(*to)) due = std::max(due, QuietEndsAt(quiet_, now));
        if (best < 0 || due < best) best = due;
    }
    // Word owed to a target in its quiet hours goes as they end.
    for (const OwedNotice& o : outbox_.owed()) {
        const TargetAddress* to = AddressOf(targets, o.to);
        if (!to) continue;
        const int64_t due = std::max(clock_(), QuietEndsAt(quiet_, clock_()));
        if (best < 0 || due < best) best = due;
    }
    // Give-ups are due as well, so that they are reported while monitoring goes on.
    for (const OutboxEntry& e : outbox_.entries()) {
        const int64_t at = GiveUpAt(e, AddressOf(targets, e.target));
        if (best < 0 || at < best) best = at;
    }
    return best;
}

}  // namespace pelko
