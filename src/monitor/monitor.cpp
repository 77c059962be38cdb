#include "monitor/monitor.h"
#include "monitor/pace_mailbox.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "config/chrono.h"
#include "config/paths.h"
#include "http/visit_pool.h"
#include "monitor/feed.h"
#include "monitor/instance_lock.h"
#include "monitor/test_push.h"
#include "storage/file_access_os.h"
#include "storage/files_os.h"
#include "storage/journal.h"

namespace pelko {

namespace {

// Enough to overlap slow answers without looking like a flood to the site.
constexpr size_t kQueriesAtOnce = 4;

// A keyword whose first page holds new reports only reads this many pages
// at most in one pass, its first included.
constexpr int kMostPagesPerKeyword = 10;

// Reading back after a long absence, a report published longer ago than
// this is taken as seen: it is not pushed, and no older page is read.
constexpr int64_t kOldestReadBackMs = 24 * 60 * 60 * 1000;

// A delivery that cannot go must not turn the pause into a busy loop.
constexpr int64_t kShortestPauseStepMs = 100;

// The first of the folder's files a run writes (or the folder) that the
// system's permissions keep this user from writing, with its owner.  Some
// are written in place (the journals, the locks), so a file left by a run
// of another user (root) stops every later run of this one.
bool FindUnwritable(const Text& folder, Text& path, Text& owner) {
    const Text outbox = OutboxPath(folder), store = StorePath(folder);
    for (const Text& p : {folder, store, JournalPath(store), outbox, JournalPath(outbox), HistoryPath(folder),
                          PaceMailboxPath(outbox), PaceMailboxPath(outbox) + ".lock", InstanceLockPath(folder)}) {
        if (!os::PathExists(p) || !os::WriteDenied(p, owner)) continue;
        path = p;
        return true;
    }
    return false;
}

// Another monitor holds the folder: which one, where the system tells.
event::Refused BusyFolder(const Text& folder) {
    event::Refused refused{folder};
    refused.holder = os::LockHolder(InstanceLockPath(folder));
    return refused;
}

// The first page's query of each keyword.
std::vector<PreparedVisit> FeedQueries(const MonitorSettings& s, const TextArray& keywords,
                                       const TransportLimits& limits, const VisitRoute& route) {
    std::vector<PreparedVisit> queries;
    for (const Text& keyword : keywords)
        queries.push_back(PrepareFeedQuery(s.push.services.feed, keyword, s.scanCount, limits, route));
    return queries;
}

}  // namespace

int32_t ReadInterval(const Text& typed, bool& usable) {
    const int32_t seconds = TextToInt(typed);
    usable = seconds >= 1;
    return usable ? seconds : kDefaultIntervalSeconds;
}

int64_t PauseMilliseconds(int32_t intervalSeconds) {
    return static_cast<int64_t>(std::max<int32_t>(intervalSeconds, 1)) * 1000;
}

MonitorRun::MonitorRun(const Text& folder, Transport& transport, MonitorSettings settings, MonitorObserver& observer,
                       RunOptions options)
    : settings_(std::move(settings)),
      store_(StorePath(folder)),
      history_(observer, asked_, HistoryPath(folder)),
      observer_(history_),
      options_(std::move(options)),
      transport_(transport),
      folder_(folder) {
    outbox_.Load(OutboxPath(folder), store_);
    // Entries the program cannot read stay in the file, untouched; said once.
    if (!outbox_.unreadable().empty()) {
        event::Trouble told{event::Trouble::Problem::UnreadableEntries, RunFile::Outbox, {}};
        for (const auto& u : outbox_.unreadable()) told.entries.push_back(u.section);
        observer_.OnEvent(told);
    }
    TellJournalDamage();
}

void MonitorRun::TellJournalDamage() {
    const std::pair<RunFile, Text> found[] = {{RunFile::Outbox, outbox_.TakeJournalDamage()},
                                              {RunFile::Store, store_.TakeJournalDamage()},
                                              {RunFile::History, history_.TakeJournalDamage()}};
    for (const auto& [file, copy] : found)
        if (!copy.empty()) observer_.OnEvent(event::JournalDamaged{file, copy});
}

MonitorRun::~MonitorRun() { Fold(true); }

void MonitorRun::Fold(bool all) {
    // At a run's end (`all`) whatever a journal holds is folded, however
    // little: the files are then whole for whoever else reads them (a
    // profile reader finds every mark in its shop's section), and the
    // rewrite is on no pass's path.  A journal left empty costs nothing.
    // A fold that fails leaves the journal as it is: it is tried again later.
    if (all || store_.FoldDue()) store_.Fold();
    if (all || outbox_.FoldDue()) outbox_.Fold();
    history_.Fold(all);
}

void MonitorRun::Reload() {
    if (options_.reload) settings_ = options_.reload();
}

PassSummary MonitorRun::RunMonitorPass() {
    PassSummary summary;
    StartPass();
    // What waits from before goes first: deliveries leave in report order.
    summary.accepted += deliveries_.DeliverDue(RoundKind::Pass, settings_.push, limits_, route_);
    // The keywords are asked a few at a time, but their answers are read,
    // and their reports pushed and marked, in keyword order, as if they had
    // been asked one after the other.
    const int64_t passStart = WallClockMs();
    const TextArray asked = KeywordsToAsk(passStart, summary);
    VisitPool pool(FeedQueries(settings_, asked, limits_, route_), kQueriesAtOnce);
    FeedItemList items;
    FeedItemList foundInPass;
    // Seen before this pass began: found by an earlier keyword of the pass
    // does not count, nor does a report read twice when pages overlap.
    auto seenBefore = [&](const FeedItem& item) {
        return store_.IsReported(item) && std::none_of(foundInPass.begin(), foundInPass.end(),
                                                       [&](const FeedItem& f) { return SameStoreKey(f, item); });
    };
    for (size_t k = 0; k < asked.size(); ++k) {
        const Text& keyword = asked[k];
        // A stop ends the pass between keywords; what was found is kept.
        if (stop_.Stopped()) break;
        const bool firstPass = !asked_.Knows(keyword);
        std::optional<event::ReadBack> readBack;
        const std::optional<FeedResult> result =
            ReadKeyword(keyword, pool.Visit(k), pool.TakeNext(), firstPass, passStart, seenBefore, items, readBack);
        if (!result) break;
        TellKeyword(keyword, *result, readBack, summary);
        // An answer without rows leaves the earlier keyword's reports in the
        // list: they are not this keyword's finds, to judge by its own
        // filters and send to its targets.
        if (result->failed() || result->rows == 0) continue;
        if (!QueueFinds(keyword, items, firstPass, foundInPass, summary)) continue;
        // Appended, not synced: until the synced save below nothing is
        // sent, and a kill before it finds these reports again.
        SaveOutboxThenMarks(false);
        observer_.OnEvent(event::OutboxChanged{deliveries_.Waiting()});
    }
    FinishPass(summary);
    return summary;
}

void MonitorRun::StartPass() {
    // Taken for every pass, so that a reload's limits hold from the next one.
    limits_ = settings_.limits;
    observer_.OnEvent(event::PassStarted{settings_.keywords});
    if (settings_.push.any()) {
        toldNoTarget_ = false;
    } else if (!toldNoTarget_) {
        toldNoTarget_ = true;
        observer_.OnEvent(event::NoPushTarget{});
    }
    deliveries_.BeginPass();
}

TextArray MonitorRun::KeywordsToAsk(int64_t passStart, PassSummary& summary) {
    // A keyword whose queries keep failing rests a while, so a site that is
    // down is not asked every second.
    TextArray asked;
    for (const Text& keyword : settings_.keywords)
        if (keywordRest_[keyword].untilMs <= passStart) asked.push_back(keyword);
        else ++summary.restingKeywords;
    return asked;
}

std::optional<FeedResult> MonitorRun::ReadKeyword(const Text& keyword, const PreparedVisit& visit,
                                                  VisitAnswer answer, bool firstPass, int64_t passStart,
                                                  const std::function<bool(const FeedItem&)>& seenBefore,
                                                  FeedItemList& items, std::optional<event::ReadBack>& readBack) {
    const MonitorSettings& s = settings_;
    FeedResult result = ReadFeedAnswer(visit, std::move(answer), s.scanCount, items);
    // A query broken off by a stop is no failure of the site's.
    if (result.failed() && stop_.Stopped()) return std::nullopt;
    const KeywordRest& rest = keywordRest_[keyword];
    // A first page of new reports only, for a keyword asked before: more
    // came since it was last asked than a page holds (a sale, a rest, a
    // stop), and the older ones are read too.  A first pass reads one page.
    if (!result.failed() && !firstPass && result.rows > 0 && std::none_of(items.begin(), items.end(), seenBefore)) {
        readBack.emplace();
        const BackEnd end = ReadBack(keyword, items, seenBefore, passStart - kOldestReadBackMs, *readBack);
        // Nothing of the keyword is taken: the next pass reads it all again.
        if (end == BackEnd::Stopped) return std::nullopt;
        // A page that fails drops what was read, to be read again at the
        // next pass; when that fails as well, what was read is taken.
        if (end == BackEnd::Failed && rest.failures == 0) {
            result = {FeedResult::Status::Failed, 0, readBack->failure};
            readBack.reset();
            items.clear();
        } else {
            result.rows = static_cast<int>(items.size());
        }
    }
    return result;
}

void MonitorRun::TellKeyword(const Text& keyword, const FeedResult& result,
                             std::optional<event::ReadBack>& readBack, PassSummary& summary) {
    const MonitorSettings& s = settings_;
    KeywordRest& rest = keywordRest_[keyword];
    ++summary.keywords;
    summary.askedKeywords.push_back(keyword);
    if (result.failed()) {
        ++summary.failedKeywords;
        // The list's answer is a service's text too: no key of ours in it, ever.
        observer_.OnEvent(event::KeywordFailed{keyword, MaskCredentials(result.failure, TargetsOf(s.push))});
        rest.untilMs = WallClockMs() + RestAfterFailures(++rest.failures);
    } else {
        rest = {};
    }
    if (readBack && readBack->pages > 1) {
        readBack->failure = MaskCredentials(readBack->failure, TargetsOf(s.push));
        observer_.OnEvent(*readBack);
    }
    summary.rows += result.rows;
    if (!result.failed()) asked_.Add(keyword);
}

bool MonitorRun::QueueFinds(const Text& keyword, const FeedItemList& items, bool firstPass, FeedItemList& foundInPass,
                            PassSummary& summary) {
    const MonitorSettings& s = settings_;
    const std::vector<TargetAddress> targets = TargetsOf(s.push);
    const int64_t now = WallClockMs();
    bool found = false;
    for (const FeedItem& item : items) {
        const bool again = std::any_of(foundInPass.begin(), foundInPass.end(),
                                       [&](const FeedItem& f) { return SameStoreKey(f, item); });
        if (store_.IsReported(item) && !again) continue;
        Takers takers = TakersOf(targets, item, keyword, s.filters.highestPrice,
                                 JudgeReport(item, s.filters, firstPass, keyword));
        if (again) {
            // Found by an earlier keyword of this pass too: the targets that
            // take this one and did not take that get it as well, each once.
            std::erase_if(takers.targets, [&](const TargetAddress& to) { return outbox_.Holds(item, to.target); });
            if (takers.targets.empty()) continue;
            found = true;
            observer_.OnEvent(event::AlsoQueued{item, deliveries_.Queue(item, takers.targets, now), keyword});
            continue;
        }
        // A report kept back is marked all the same: it is seen.
        std::vector<PushTarget> queued = deliveries_.Queue(item, takers.targets, now);
        store_.Mark(item);
        foundInPass.push_back(item);
        ++summary.newReports;
        found = true;
        std::vector<PushTarget> keptFrom;
        if (takers.verdict != ReportVerdict::Push)
            for (const TargetAddress& to : targets)
                if (TakesKeyword(to.route, keyword)) keptFrom.push_back(to.target);
        observer_.OnEvent(event::NewReport{item, std::move(queued), keyword, takers.verdict, std::move(keptFrom)});
    }
    return found;
}

void MonitorRun::FinishPass(PassSummary& summary) {
    // Each target's messages are planned over everything the pass found:
    // a burst spread over many keywords goes as digests, not as singles
    // for the first keywords while the rest wait out the pace.
    SaveOutboxThenMarks();
    if (!stop_.Stopped()) summary.accepted += deliveries_.DeliverDue(RoundKind::Pass, settings_.push, limits_, route_);
    SaveOutboxThenMarks();
    // What is delivered from now on comes late.
    outbox_.Age();
    summary.waiting = deliveries_.Waiting();
    // The store's file is first read within a pass.
    TellJournalDamage();
}

MonitorRun::BackEnd MonitorRun::ReadBack(const Text& keyword, FeedItemList& items,
                                         const std::function<bool(const FeedItem&)>& seenBefore, int64_t oldestMs,
                                         event::ReadBack& told) {
    const MonitorSettings& s = settings_;
    told.keyword = keyword;
    told.pages = 1;
    told.rows = static_cast<int>(items.size());
    // The next page begins after the rows read so far.  Reports that come
    // meanwhile move the list on, so a page may repeat rows read already:
    // they are passed over, and nothing is skipped.
    int offset = told.rows;
    for (;;) {
        if (told.pages >= kMostPagesPerKeyword) {
            told.cutShort = true;
            return BackEnd::Done;
        }
        if (stop_.Stopped()) return BackEnd::Stopped;
        const PreparedVisit visit =
            PrepareFeedQuery(s.push.services.feed, keyword, s.scanCount, limits_, route_, offset);
        FeedItemList page;
        std::vector<int64_t> published;
        const FeedResult result = ReadFeedAnswer(visit, ExchangeVisit(visit), s.scanCount, page, &published);
        ++told.pages;
        if (result.failed()) {
            if (stop_.Stopped()) return BackEnd::Stopped;
            told.cutShort = true;
            told.failure = result.failure;
            return BackEnd::Failed;
        }
        if (result.rows == 0) return BackEnd::Done;
        offset += result.rows;
        bool reachedSeen = false, reachedOld = false, added = false;
        for (size_t i = 0; i < page.size(); ++i) {
            const FeedItem& item = page[i];
            if (seenBefore(item)) {
                reachedSeen = true;
                continue;
            }
            if (std::any_of(items.begin(), items.end(), [&](const FeedItem& f) { return SameStoreKey(f, item); }))
                continue;
            // After a long absence, what is older than a day is taken as seen.
            if (published[i] > 0 && published[i] < oldestMs) {
                reachedOld = true;
                ++told.older;
                continue;
            }
            items.push_back(item);
            added = true;
        }
        told.rows = static_cast<int>(items.size());
        if (reachedSeen || reachedOld || !added) return BackEnd::Done;
    }
}

int64_t RestAfterFailures(int failures) {
    constexpr int64_t kLongestRestMs = 5 * 60 * 1000;
    if (failures <= 2) return 0;
    int64_t ms = 1000;
    for (int i = 3; i < failures && ms < kLongestRestMs; ++i) ms *= 2;
    return std::min(ms, kLongestRestMs);
}

void MonitorRun::SaveOutboxThenMarks(bool synced) {
    // The outbox first: once it holds the deliveries, the marks may go to
    // the store, and a kill between the two loses nothing.  While it cannot
    // be written the marks wait in memory too: a restart then finds those
    // reports again instead of losing their deliveries.
    using Problem = event::Trouble::Problem;
    event::Trouble trouble;
    if (!outbox_.Save(synced)) trouble = {Problem::Unwritable, RunFile::Outbox, {}};
    else if (synced && !store_.Flush()) trouble = {Problem::Unwritable, RunFile::Store, {}};
    if (trouble.problem == Problem::Unwritable) {
        // A permission is said as one: freeing space would not help.
        Text path;
        trouble.denied = FindUnwritable(folder_, path, trouble.owner);
        trouble.folder = folder_;
    }
    // Said when it begins and when it is over (Problem::None).
    const bool same = trouble.problem == toldTrouble_.problem &&
                      (trouble.problem == Problem::None || trouble.file == toldTrouble_.file);
    if (!same) observer_.OnEvent(trouble);
    toldTrouble_ = trouble;
}

void MonitorRun::Pause() {
    using Clock = std::chrono::steady_clock;
    // The next pass starts one interval after this one ended, however long
    // the deliveries made inside the pause take.
    const auto end = Clock::now() + std::chrono::milliseconds(PauseMilliseconds(settings_.intervalSeconds));
    auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count(); };
    for (int64_t leftMs = left(); leftMs > 0; leftMs = left()) {
        int64_t pieceMs = leftMs;
        // It wakes early for deliveries whose time comes within it.
        const int64_t due = deliveries_.NextTimedDelivery(settings_.push);
        if (due >= 0) pieceMs = std::min(leftMs, std::max(kShortestPauseStepMs, due - WallClockMs()));
        if (stop_.WaitFor(pieceMs)) return;
        Reload();
        if (left() <= 0) return;
        deliveries_.DeliverDue(RoundKind::Wait, settings_.push, limits_, route_);
        // A write that failed in there is told as one in a pass is.
        SaveOutboxThenMarks();
    }
}

void MonitorRun::Loop() {
    while (!stop_.Stopped()) {
        observer_.OnEvent(event::PassDone{RunMonitorPass()});
        if (options_.once || stop_.Stopped()) break;
        Fold(false);
        Pause();
    }
    deliveries_.CloseNotes();
    Fold(true);
}

struct Monitor::Worker {
    explicit Worker(const Text& folder) : lock(folder) {}
    InstanceLock lock;
    std::unique_ptr<MonitorRun> run;
    std::thread thread;
    std::atomic<bool> stopped{false}, ended{false};
};

struct Monitor::TestWorker {
    StopToken stop;
    std::thread thread;
    std::atomic<bool> done{false};
};

Monitor::Monitor(MonitorObserver& observer, Text folder, Transport* transport)
    : observer_(observer),
      folder_(std::move(folder)),
      ownTransport_(transport ? nullptr : MakePlatformTransport()),
      transport_(transport ? *transport : *ownTransport_) {}

Monitor::~Monitor() { Shutdown(); }

bool Monitor::Start(MonitorSettings settings, RunOptions options) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (run_ && !run_->stopped && !run_->ended) return false;
    // A run still ending after a stop is waited for by the new run's thread,
    // never by the caller (the window's thread answers at once): its end
    // must not release what the new one holds, so the new one takes the
    // folder only after it.
    std::unique_ptr<Worker> previous = std::move(run_);
    if (previous && previous->ended && previous->thread.joinable()) {
        previous->thread.join();  // it has ended: this returns at once
        previous.reset();
    }
    auto worker = std::make_unique<Worker>(folder_);
    // With no run ending, the folder is taken here, so a caller hears at once
    // that another monitor holds it.
    if (!previous && !worker->lock.Acquire()) {
        observer_.OnEvent(BusyFolder(folder_));
        return false;
    }
    // A run that could not keep what it pushes would push the same reports
    // again at every start: it does not start.
    if (event::Refused refused{folder_}; !previous && FindUnwritable(folder_, refused.unwritable, refused.owner)) {
        worker->lock.Release();
        observer_.OnEvent(refused);
        return false;
    }
    Worker* w = worker.get();
    w->thread = std::thread([this, w, previous = std::move(previous), settings = std::move(settings),
                             options = std::move(options)]() mutable {
        if (previous) {
            if (previous->thread.joinable()) previous->thread.join();
            previous.reset();
            event::Refused refused{folder_};
            bool refuse = !w->lock.Acquire();
            if (refuse) refused = BusyFolder(folder_);
            else refuse = FindUnwritable(folder_, refused.unwritable, refused.owner);
            if (refuse) {
                w->lock.Release();
                w->ended = true;
                observer_.OnEvent(refused);
                observer_.OnEvent(event::RunEnded{});
                return;
            }
        }
        // The outbox and the history are read here, on the run's own thread.
        auto run =
            std::make_unique<MonitorRun>(folder_, transport_, std::move(settings), observer_, std::move(options));
        {
            std::lock_guard<std::mutex> published(mutex_);
            if (w->stopped) run->stop().Stop();
            w->run = std::move(run);
        }
        w->run->Loop();
        // After the run's last write: another monitor may take the folder now.
        w->lock.Release();
        w->ended = true;
        observer_.OnEvent(event::RunEnded{});
    });
    run_ = std::move(worker);
    return true;
}

void Monitor::Stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!run_) return;
    run_->stopped = true;
    if (run_->run) run_->run->stop().Stop();
}

bool Monitor::Running() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return run_ && !run_->stopped && !run_->ended;
}

void Monitor::Join() {
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (run_) thread = &run_->thread;
    }
    // Outside the lock: a stop from another thread must get through meanwhile.
    if (thread && thread->joinable()) thread->join();
}

bool Monitor::TestPush(PushSettings push, TransportLimits limits) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (test_ && !test_->done) return false;
    if (test_ && test_->thread.joinable()) test_->thread.join();
    test_.reset();
    if (!push.any()) {
        observer_.OnEvent(event::TestPushDone{});
        return true;
    }
    auto worker = std::make_unique<TestWorker>();
    TestWorker* w = worker.get();
    observer_.OnEvent(event::TestPushStarted{});
    w->thread = std::thread([this, w, push = std::move(push), limits]() mutable {
        const VisitRoute route{&transport_, &w->stop};
        const TestPushPace pace{.read =
                                    [this](TargetKind kind, const Text& print) {
                                        // The run saves each pace as it changes: the file is current.
                                        Outbox onFile;
                                        onFile.OpenForPace(OutboxPath(folder_));
                                        return onFile.Pace(kind, print);
                                    },
                                .note = [this](PaceNote note) { NoteTestSend(std::move(note)); }};
        std::vector<TestPushAnswer> answers = SendTestPush(push, WallClockMs(), limits, route, &pace);
        w->done = true;
        observer_.OnEvent(event::TestPushDone{std::move(answers)});
    });
    test_ = std::move(worker);
    return true;
}

void Monitor::NoteTestSend(PaceNote note) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (run_ && !run_->ended && run_->run && run_->run->deliveries().notes().Add(note)) return;
    }
    // No run of this process owns the outbox: write the note into the file,
    // or, when another process runs the folder, leave it for that run.
    InstanceLock lock(folder_);
    if (!lock.Acquire()) {
        PostPaceNotes(OutboxPath(folder_), {note});
        return;
    }
    Outbox onFile;
    onFile.OpenForPace(OutboxPath(folder_));
    NotePaces(onFile, {note});
    NoteTakenOutsideARun(onFile, {note});
    onFile.Save();
    onFile.Fold();
}

bool Monitor::Resend(const FeedItem& item, const std::vector<PushTarget>& targets) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (run_ && !run_->ended) {
        if (!run_->run || !run_->run->deliveries().resends().Add({item, targets})) return false;
        run_->run->stop().Nudge();  // the pause delivers it now, not after its whole length
        return true;
    }
    InstanceLock lock(folder_);
    if (!lock.Acquire()) return false;
    ReportStore store(StorePath(folder_));
    Outbox outbox;
    outbox.Load(OutboxPath(folder_), store);
    AskedKeywords asked;
    {
        // The history is the run's to write; while none runs, it is this one's.
        HistoryRecorder history(observer_, asked, HistoryPath(folder_));
        Deliveries(outbox, history).Resend({item, targets}, WallClockMs());
    }
    return true;
}

bool Monitor::TestPushRunning() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return test_ && !test_->done;
}

void Monitor::WaitTestPush() {
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (test_) thread = &test_->thread;
    }
    // Outside the lock: the test's pace notes take it.
    if (thread && thread->joinable()) thread->join();
}

void Monitor::Shutdown() {
    std::unique_ptr<Worker> run;
    std::unique_ptr<TestWorker> test;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        run = std::move(run_);
        test = std::move(test_);
    }
    if (run) {
        std::lock_guard<std::mutex> guard(mutex_);
        run->stopped = true;
        if (run->run) run->run->stop().Stop();
    }
    if (test) test->stop.Stop();
    if (run && run->thread.joinable()) run->thread.join();
    if (test && test->thread.joinable()) test->thread.join();
}

}  // namespace pelko
