// What the monitor tells whoever shows its work (a window, its status line,
// the headless printer).  The events are listed once, as the alternatives of
// MonitorEvent; an observer picks the ones it shows with std::visit.  The
// core speaks in no other way.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "monitor/feed_item.h"
#include "http/failure.h"
#include "monitor/filters.h"
#include "notify/report.h"
#include "textutil/text.h"

namespace pelko {

// What one monitor pass did.
struct PassSummary {
    int keywords = 0;         // keywords asked
    TextArray askedKeywords;  // those, in order
    int failedKeywords = 0;   // of those, the ones whose query failed
    int rows = 0, newReports = 0;
    int accepted = 0;  // deliveries the services accepted during the pass
    int waiting = 0;   // deliveries left in the outbox after it
    int restingKeywords = 0;  // not asked: their queries kept failing
};

// One delivery of one report to one service.
struct DeliveryEvent {
    PushTarget target;
    FeedItem item;
    Failure reason;         // the last failure's
    int tries = 0;          // requests made for it so far
    int64_t queuedMs = 0;   // when the report was found (Unix time in ms)
    int64_t retryAtMs = 0;  // failed: when it is tried again; 0 at the next pass
};

// One target's answer to a test push.  `who` is the service's name with the
// masked token or key.
struct TestPushAnswer {
    PushTarget target;
    Text who;
    bool accepted = false;
    Failure reason;  // why not
    // Refused as a message, not as a channel: the address and the token
    // are good.  A test is never kept to be sent again.
    bool messageOnly = false;
    // Not sent: the target's pace or hold takes nothing before this time
    // (Unix ms); `reason` is the hold's.
    int64_t heldUntilMs = 0;
};

// The files a run writes.
enum class RunFile { Outbox, Store, History };

namespace event {

// Another monitor holds the folder: this one did not start.
struct Refused {
    Text folder;  // the one held, as the user writes it
    // Not another monitor: a file of the folder's (or the folder) this user
    // may not write, belonging to `owner`.  A run that pushed what it could
    // not keep would push the same reports again at every start.
    Text unwritable, owner;
    // Another monitor: its process, where the system tells ("1234 (…)").
    Text holder;
};
// The run is over (stopped, a single pass done, or refused); its last write is on disk.
struct RunEnded {};
struct PassStarted {
    TextArray keywords;
};
// No push target is set: said once per run until that changes.
struct NoPushTarget {};
struct KeywordFailed {
    Text keyword;
    Failure reason;
};
// A keyword asked before found nothing but new reports on its first page,
// and read further pages back towards those it had seen.
struct ReadBack {
    Text keyword;
    int pages = 0;  // the list's pages asked for it, the first included
    int rows = 0;   // the new reports read on them, each once
    int older = 0;  // left as seen: published more than a day before the pass
    // Older reports were not read: the last page allowed was new
    // throughout, or a page failed (`failure` says why).
    bool cutShort = false;
    Failure failure;
};
struct NewReport {
    FeedItem item;
    std::vector<PushTarget> queuedFor;  // the targets its deliveries wait for
    Text keyword;                       // the keyword that found it
    ReportVerdict verdict = ReportVerdict::Push;  // not Push: a filter kept it back, nothing is queued
    // Not Push: the targets set that would have taken it (a target not set,
    // or not taking its keyword, was never going to get it).
    std::vector<PushTarget> keptFrom;
};
// A report found earlier in the pass is found by `keyword` too, and now
// waits for these targets as well: those that take that keyword alone.
struct AlsoQueued {
    FeedItem item;
    std::vector<PushTarget> queuedFor;
    Text keyword;
};
struct DeliveryFailed : DeliveryEvent {};
// A service accepted the delivery.
struct Delivered : DeliveryEvent {
    bool late = false;  // not by the pass that found the report
};
// Still not accepted a day after the report was found: dropped.
struct GaveUp : DeliveryEvent {};
// A delivery waiting for a line of 更多推送 now waits for another one (the
// line was mended); `to` is the line as the settings name it now.  When the
// report was queued for `to` already, the delivery for `from` is gone.
struct Retargeted {
    FeedItem item;
    PushTarget from, to;
};
// A service takes no more for a while (its pace, its refusal to go faster,
// its daily quota); the deliveries wait until `untilMs`.
struct Held {
    PushTarget target;
    Failure reason;
    int64_t untilMs = 0;
    bool quiet = false;  // by the quiet hours, not by the service: no failure
};
// A target has refused as a channel for an hour (said once), or, when
// `working`, took a message again after that was said.  The targets that
// work were sent word of it.
struct ChannelFailing {
    PushTarget target;
    Failure reason;  // the last refusal, masked
    int64_t sinceMs = 0;  // the first refusal
    bool working = false;
};
// A report given up or kept back by a filter is queued again, at the
// user's word, for `queuedFor`.
struct Resent {
    FeedItem item;
    std::vector<PushTarget> queuedFor;
};
struct PassDone {
    PassSummary summary;
};
// The number of deliveries waiting in the outbox, after every change.
struct OutboxChanged {
    int waiting = 0;
};
// Something the user is owed cannot be kept as it should: a file of the
// run's cannot be written, or holds entries the program cannot read.
// `Problem::None`: the trouble is over.
struct Trouble {
    enum class Problem { None, Unwritable, UnreadableEntries };
    Problem problem = Problem::None;
    RunFile file = RunFile::Outbox;
    TextArray entries;  // UnreadableEntries: the sections left in the file
    // Unwritable: the system's permissions forbid it (not a full or
    // read-only disk); the file or its folder belongs to `owner`.
    bool denied = false;
    Text owner, folder;
};
// A file's journal was damaged (a record failed its checksum with whole
// records after it): what could be read was kept, the journal as it was
// lies at `keptAside`.  Said once.
struct JournalDamaged {
    RunFile file = RunFile::Outbox;
    Text keptAside;
};
struct TestPushStarted {};
struct TestPushDone {
    std::vector<TestPushAnswer> answers;  // none: no target is set
};

}  // namespace event

using MonitorEvent =
    std::variant<event::Refused, event::RunEnded, event::PassStarted, event::NoPushTarget, event::KeywordFailed,
                 event::ReadBack, event::NewReport, event::AlsoQueued, event::DeliveryFailed, event::Delivered, event::GaveUp, event::Retargeted,
                 event::Held, event::ChannelFailing, event::Resent,
                 event::PassDone, event::OutboxChanged, event::TestPushStarted, event::TestPushDone,
                 event::Trouble, event::JournalDamaged>;

// Called on the monitor's own threads; an observer that lives on another
// thread hops there itself (app/window_thread.h).
class MonitorObserver {
public:
    virtual ~MonitorObserver() = default;
    virtual void OnEvent(const MonitorEvent& event) = 0;
};

// Hands every event to several observers, in the order given.
class FanOutObserver : public MonitorObserver {
public:
    explicit FanOutObserver(std::vector<MonitorObserver*> observers) : observers_(std::move(observers)) {}
    void OnEvent(const MonitorEvent& event) override {
        for (MonitorObserver* o : observers_) o->OnEvent(event);
    }

private:
    std::vector<MonitorObserver*> observers_;
};

// For std::visit: one lambda per event an observer shows, and a catch-all.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace pelko
