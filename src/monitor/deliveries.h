// Delivering the outbox: which entries may go now, in what order, how often
// a service is asked, what a refusal costs, and when several reports go as
// one digest.
//
// - Each service takes its deliveries in the order the reports were found.
//   A refusal of the channel (no answer, a server error, a wrong token, a
//   security setting, a throttle, the day's quota) holds every delivery of
//   that service; a refusal of one message lets that report wait on its own
//   back-off while those behind it go on.
// - A failed delivery is tried again at the next pass, then after 1, 2, 4, …
//   minutes, at most an hour apart; a changed token or key makes it due at
//   the next pass.  A service that failed is not asked again in the same pass.
// - A delivery not accepted 24 hours after its report was found is given up;
//   one found inside the quiet hours, for a target that keeps them, 24 hours
//   after they ended.
// - In the quiet hours a target that keeps them is held; what waited through
//   them goes as digests when they end.
// - A service with a pace a minute (DingTalk, WeCom, Telegram: 20) gets no
//   more from one token in any minute; a "too fast" answer holds the token
//   for as long as the service says.  An answer that the day's quota is used
//   up holds it until China's midnight.
// - When more reports are due for a target than it should take one by one
//   now (what is left of its minute, or its kind's few singles), they go as
//   digests of several reports each.
// - A target that has refused as a channel for an hour is said once, and
//   once more when it takes a message again, through the targets that work
//   (a message of its own, in their paces) and to the observer.  Kept in the
//   outbox, so a restart neither says it again nor forgets it was said.
// - Each target is one box or one line of 更多推送 (notify/target_lines.h).
//   What waits for a line no longer there goes to the line that mended it
//   (the one line of that service, never sent to before); else it waits
//   until the line comes back or the day is up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "config/chrono.h"
#include "config/limits.h"
#include "http/route.h"
#include "config/services.h"
#include "monitor/observer.h"
#include "monitor/outbox.h"
#include "monitor/quiet_hours.h"
#include "notify/target_kind.h"

namespace pelko {

// The program's own messages (a test push's, word of a target failing or
// working again) as the fronts word them (app/words).  One left unset is
// not sent.
struct OwnWords {
    std::function<OwnMessage(int64_t nowMs)> testPush;
    std::function<OwnMessage(const event::ChannelFailing& news, int64_t nowMs)> channel;
};

// The push settings of a run: the tokens, the secret and the key of the
// boxes, the lines of 更多推送, where each service is reached (the list
// API's base travels here too: a run has one Services value), and the
// words of the program's own messages.
struct PushSettings {
    Text dingTalkToken, dingTalkSecret, serverChanKey;
    Text more;
    Services services;
    // What each box takes, written as after a line's bar (notify/target_route.h).
    Text dingTalkRoute, serverChanRoute;
    QuietHours quiet;
    OwnWords words;
    bool any() const;
};

// Every target the settings name, the boxes first, each with the base its
// requests go to; lines that name none, and a box or a line whose options
// cannot be read, are left out.
std::vector<TargetAddress> TargetsOf(const PushSettings& settings);

inline constexpr int64_t kGiveUpAfterMs = 24LL * 3600 * 1000;
// A target refusing as a channel this long (no message taken since the first
// refusal) is said to be failing, once, through the targets that work.
inline constexpr int64_t kFailingAfterMs = 3600LL * 1000;
inline constexpr int64_t kMaxBackoffMs = 3600LL * 1000;

// When the try after `tries` failed ones is due; 0 for the next pass.
int64_t RetryAt(int tries, int64_t nowMs);

// A message that went outside the deliveries (a test push) and counts in
// its target's pace all the same: its time, and what the service answered.
struct PaceNote {
    TargetKind kind;
    Text print;  // KeyPrint of the token
    int64_t sentMs = 0;
    PushAnswer answer;
    // The box or line it went to; none in a note an older build left.
    Opt<PushTarget> target;
};

// What other threads hand to the run that owns the outbox (the notes of
// test pushes, the reports to send again); the run takes them at the start
// of each round.  Closed once the run has taken its last: Add then gives
// false, and the caller goes to the file itself.
template <class T>
class Handover {
public:
    bool Add(T item) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        items_.push_back(std::move(item));
        return true;
    }
    std::vector<T> Take(bool close = false) {
        std::lock_guard lock(mutex_);
        closed_ = closed_ || close;
        return std::exchange(items_, {});
    }

private:
    std::mutex mutex_;
    std::vector<T> items_;
    bool closed_ = false;
};
using PaceNotes = Handover<PaceNote>;
using Resends = Handover<event::Resent>;

// Puts notes into the outbox's paces as the deliveries would have recorded
// those messages (a send in the minute, a hold the answer asked for).
void NotePaces(Outbox& outbox, const std::vector<PaceNote>& notes);
// Whether a message a target took outside the deliveries (a test push)
// ends its failure on record: it was taken since the first refusal.
bool EndsFailure(Outbox& outbox, const PaceNote& note);
// Where no run can say that a target works again (no run holds the folder):
// ends the failures the notes end that the user was not told of; one told
// stays for the next run, whose first message taken says it works again.
void NoteTakenOutsideARun(Outbox& outbox, const std::vector<PaceNote>& notes);
// Whether a target may take a message now, by its pace on record: false
// with the hold's end and reason when it may not.
bool PaceAllows(TargetKind kind, PaceRecord pace, int64_t nowMs, int64_t& untilMs, Failure& reason);

enum class RoundKind {
    Pass,  // every delivery that is due, those waiting for the next pass too
    Wait,  // during the pause: only those whose own time has come
};

// The deliveries of one run: its outbox, and which services failed in the
// current pass.  Events go to `observer`.
class Deliveries {
public:
    // `clock` gives Unix ms: every time a delivery is judged by (its pace,
    // its hold, its back-off, its day) comes from it, so tests can move it.
    using Clock = int64_t (*)();
    Deliveries(Outbox& outbox, MonitorObserver& observer, Clock clock = WallClockMs)
        : outbox_(outbox), observer_(observer), clock_(clock) {}

    // Queues one new report for each of `to` (filters.h: TakersOf); gives those targets.
    std::vector<PushTarget> Queue(const FeedItem& item, const std::vector<TargetAddress>& to, int64_t nowMs);
    // Starts a pass: services that failed in the last one may be asked again.
    void BeginPass();
    // Delivers what is due, service by service in report order; stops early
    // once `route.stop` is stopped.  Returns the number accepted.
    int DeliverDue(RoundKind kind, const PushSettings& settings, const TransportLimits& limits,
                   const VisitRoute& route);
    // Test pushes made beside the run: taken into the paces at every round.
    PaceNotes& notes() { return notes_; }
    // Reports to send again, from the list: queued at every round.
    Resends& resends() { return resends_; }
    // Queues `item` again for those of `targets` it does not wait for already.
    void Resend(const event::Resent& again, int64_t nowMs);
    // The run is ending: the notes left go into the outbox, later ones to the file.
    void CloseNotes();
    // The Unix ms at which the pause should next deliver, -1 when nothing waits
    // for a time of its own.
    int64_t NextTimedDelivery(const PushSettings& settings);
    int Waiting() const { return static_cast<int>(outbox_.entries().size()); }

private:
    struct Sent {
        int accepted = 0;
        bool channelRefused = false;  // nothing more goes to the service in this round
    };
    void GiveUpExpired(int64_t nowMs, const std::vector<TargetAddress>& targets);
    void AdoptMendedLines(const std::vector<TargetAddress>& targets);
    void MaskKeptReasons(const std::vector<TargetAddress>& targets);
    // What an answer says of its target's channel.
    void NoteChannel(const PushTarget& target, const PushAnswer& answer, int64_t nowMs);
    // Says what NoteChannel found and the targets failing for an hour.
    void TellChannels(const std::vector<TargetAddress>& targets, const OwnWords& words, const TransportLimits& limits,
                      const VisitRoute& route);
    // Sends what the quiet hours held of TellChannels' word.
    void SendOwed(const std::vector<TargetAddress>& targets, const OwnWords& words, const TransportLimits& limits,
                  const VisitRoute& route);
    std::vector<event::ChannelFailing> channelNews_;
    bool maskedKept_ = false;
    // When what waits for `to` is given up.
    int64_t GiveUpAt(const OutboxEntry& e, const TargetAddress* to) const;
    // Holds `to` while the quiet hours last: true when they do.
    bool Quiet(const TargetAddress& to, int64_t nowMs);
    QuietHours quiet_;
    std::map<PushTarget, int64_t> toldQuiet_;  // the end of the quiet hours each target was told
    int DeliverChannel(const TargetAddress& to, RoundKind kind, const TransportLimits& limits,
                       const VisitRoute& route);
    std::vector<std::vector<int64_t>> Plan(const TargetAddress& to, const std::vector<int64_t>& due,
                                           const PaceRecord& pace, int64_t nowMs);
    Sent SendGroup(const TargetAddress& to, const std::vector<int64_t>& group, RoundKind kind, const Text& print,
                   PaceRecord& pace, const TransportLimits& limits, const VisitRoute& route);
    bool PacedOut(const TargetAddress& to, const Text& print, PaceRecord& pace, int64_t nowMs);
    // Saves the outbox and tells the observer how many deliveries wait.
    void SaveAndTell();

    Outbox& outbox_;
    MonitorObserver& observer_;
    Clock clock_;
    std::set<PushTarget> failedThisPass_;
    PaceNotes notes_;
    Resends resends_;
    // True when reports were queued again.
    bool TakeNotes(bool close = false);
    // Notes in the paces, and a failing target that took a test message works again.
    void TakeTestSends(const std::vector<PaceNote>& notes, bool closing);
    // The targets of the round under way: an answer is masked for all of them.
    std::vector<TargetAddress> everyTarget_;
};

}  // namespace pelko
