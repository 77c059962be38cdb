// The monitor: settings in, events out, a stop of its own.  A front (the
// window, headless mode) builds a MonitorSettings value, starts a run, and
// shows what the observer hears; the core knows no control, caption or
// toolkit.  Each run owns its worker thread, its stop token, its outbox and
// its flags; a test push runs beside it under a token of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "config/limits.h"
#include "http/cancel.h"
#include "http/transport.h"
#include "monitor/deliveries.h"
#include "monitor/feed.h"
#include "monitor/filters.h"
#include "monitor/history.h"
#include "monitor/keywords.h"
#include "monitor/observer.h"
#include "monitor/outbox.h"
#include "monitor/store.h"
#include "textutil/text.h"

namespace pelko {

// The pause between passes when the box or the file gives none that can be used.
inline constexpr int32_t kDefaultIntervalSeconds = 3;

struct MonitorSettings {
    TextArray keywords;  // as asked: a keyword's own filters are in filters.ofKeyword
    Text scanCount;  // as written: the query sends it as it stands
    int32_t intervalSeconds = 0;  // the pause after a pass; below 1 waits 1 s (see ReadInterval)
    PushSettings push;
    ReportFilters filters;
    // The time limits of each request; a pass takes them as they are when
    // it starts (the run's own stop and transport go beside them).
    TransportLimits limits;
};

struct RunOptions {
    bool once = false;  // one pass, no pause, then the run ends
    // Read anew after every wait, so a run follows edits of its settings'
    // source (headless mode reads config.ini); none: the settings stay.
    std::function<MonitorSettings()> reload;
};

// The pause as typed, in whole seconds (read as TextToInt reads it).  An
// empty text, 0, a negative number or no number at all cannot be a pause:
// `usable` is then false and the default is given, never a pause so short
// that the site is asked every second.
int32_t ReadInterval(const Text& typed, bool& usable);

// The pause after a pass: at least a second, whatever the settings hold, so
// that a zero or a typo cannot turn the loop into a flood of requests.
int64_t PauseMilliseconds(int32_t intervalSeconds);

// How long a keyword rests after this many failed queries in a row: none
// after the first two, then 1 s, doubling up to five minutes.
int64_t RestAfterFailures(int failures);

// One run: passes and pauses until its token is stopped.  The Monitor runs
// it on its worker thread; tests may drive it pass by pass.  It owns the
// store, the outbox and the history of its state folder, and sends its
// requests through `transport`.
class MonitorRun {
public:
    MonitorRun(const Text& folder, Transport& transport, MonitorSettings settings, MonitorObserver& observer,
               RunOptions options = {});
    // Folds what its files' journals hold into them.
    ~MonitorRun();

    // One pass over the keywords: what waits goes first, then each keyword's
    // new reports are queued, marked and delivered, in keyword order.
    PassSummary RunMonitorPass();
    // The pause after a pass; it delivers what falls due within it.
    void Pause();
    // Passes and pauses until stopped (or after one pass with `once`).
    void Loop();

    StopToken& stop() { return stop_; }
    MonitorSettings& settings() { return settings_; }
    Deliveries& deliveries() { return deliveries_; }

private:
    struct KeywordRest {
        int failures = 0;     // in a row
        int64_t untilMs = 0;  // not asked before this Unix time
    };
    void Reload();
    // The pass's steps: its limits and first words; the keywords not
    // resting; one keyword's answer read (none: a stop broke it off), told,
    // and its new reports queued and marked (false: none); the last
    // deliveries and saves.
    void StartPass();
    TextArray KeywordsToAsk(int64_t passStart, PassSummary& summary);
    std::optional<FeedResult> ReadKeyword(const Text& keyword, const PreparedVisit& visit, VisitAnswer answer,
                                          bool firstPass, int64_t passStart,
                                          const std::function<bool(const FeedItem&)>& seenBefore,
                                          FeedItemList& items, std::optional<event::ReadBack>& readBack);
    void TellKeyword(const Text& keyword, const FeedResult& result, std::optional<event::ReadBack>& readBack,
                     PassSummary& summary);
    bool QueueFinds(const Text& keyword, const FeedItemList& items, bool firstPass, FeedItemList& foundInPass,
                    PassSummary& summary);
    void FinishPass(PassSummary& summary);
    enum class BackEnd { Done, Stopped, Failed };
    // Reads the list's pages after the first for `keyword` into `items`
    // (its first page), each report once, until a page holds one seen
    // before, one published before `oldestMs` or nothing not read already,
    // or the most pages a pass reads for a keyword have been read (`told`
    // says so).  Stopped: a stop broke it off; Failed: a page failed.
    BackEnd ReadBack(const Text& keyword, FeedItemList& items,
                     const std::function<bool(const FeedItem&)>& seenBefore, int64_t oldestMs,
                     event::ReadBack& told);
    // With `synced` false the outbox's changes are appended unsynced and
    // the store's marks wait: nothing may be sent before a synced save.
    void SaveOutboxThenMarks(bool synced = true);
    // The files' journals folded into them: all of them, or those grown
    // past their share.
    void Fold(bool all);
    // A damaged journal found by a file's first read, said once.
    void TellJournalDamage();

    MonitorSettings settings_;
    ReportStore store_;
    // A keyword not in here has its first pass: its reports are taken in quietly.
    AskedKeywords asked_;
    HistoryRecorder history_;     // hears every event first; keeps asked_ on disk
    MonitorObserver& observer_;  // the history, then the caller's observer
    RunOptions options_;
    StopToken stop_;
    Transport& transport_;
    TransportLimits limits_;
    VisitRoute route_{&transport_, &stop_};
    Outbox outbox_;
    Deliveries deliveries_{outbox_, observer_};
    bool toldNoTarget_ = false;
    event::Trouble toldTrouble_;
    Text folder_;
    std::map<Text, KeywordRest> keywordRest_;
};

// Runs the monitor on one state folder.  Its runs and test pushes go
// through `transport`; none: a transport of the platform's that the
// monitor owns, so its connections live as long as it does.
class Monitor {
public:
    Monitor(MonitorObserver& observer, Text folder, Transport* transport = nullptr);
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Starts a run; false when one runs already or another monitor holds the
    // folder (the observer hears event::Refused).  Returns without waiting:
    // a run still ending after a stop is waited for by the new run's thread,
    // which reads the outbox and the history too; should the folder then be
    // taken by another monitor, the observer hears event::Refused and
    // event::RunEnded.
    bool Start(MonitorSettings settings, RunOptions options = {});
    // Ends the pause and the requests in flight of the run at once; returns
    // without waiting.  The run ends with event::RunEnded after its last write.
    void Stop();
    // Started and neither stopped nor ended.
    bool Running() const;
    // Waits until the run has ended.
    void Join();

    // Sends the test message to every target set, beside any run; false when
    // a test push runs already.  event::TestPushStarted, then
    // event::TestPushDone with the answers (none when no target is set).
    // Its requests run under the time limits of `limits`.
    bool TestPush(PushSettings push, TransportLimits limits = {});
    bool TestPushRunning() const;
    // Waits until the test push under way is done (its answers are told).
    void WaitTestPush();

    // Queues a report given up or kept back again for `targets`: the run
    // takes it at its next round; with none running it goes into the outbox
    // (and the history) now and leaves when monitoring starts.  The observer
    // hears event::Resent.  False when it could not be queued (another
    // monitor holds the folder, or a run is starting or ending).
    bool Resend(const FeedItem& item, const std::vector<PushTarget>& targets);

    // The program is going: stops the run and the test push and waits for
    // both, so every mark and outbox entry being written is written.
    void Shutdown();

private:
    struct Worker;
    struct TestWorker;
    // A test push's message counts in its target's pace: the run that owns
    // the outbox takes it, or, with none running, the file does.
    void NoteTestSend(PaceNote note);

    MonitorObserver& observer_;
    const Text folder_;
    std::unique_ptr<Transport> ownTransport_;
    Transport& transport_;
    mutable std::mutex mutex_;
    std::unique_ptr<Worker> run_;
    std::unique_ptr<TestWorker> test_;
};

}  // namespace pelko
