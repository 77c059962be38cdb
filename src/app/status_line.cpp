/*
 * Turns monitor events and the window's own calls into at most two status lines of kStatusColumns
 * columns, plus an uncut details text. Each handler first files what it learned into its own
 * state: the pass summary, keyword failures for the running pass and the last one, per-target
 * delivery failures and failing channels, cut read-backs, the quiet hold, test push answers and
 * notes. It then calls Update, which rebuilds the text through Current, FirstLine and SecondLine
 * and hands it to `show` only when it changed. SetMonitoring(true) clears the state of the last
 * run but keeps failing channels and notes.
 */
#include "app/status_line.h"

#include <cstdio>
#include <cstdlib>

#include "app/words.h"
#include "monitor/monitor.h"
#include "storage/clock_os.h"
#include "notify/push.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

// Converts milliseconds to whole seconds and formats the local time as HH:MM:SS; if the local time
// cannot be had it gives empty text, so callers print just the rest.
Text ClockText(int64_t unixMs) {
    CivilTime t;
    if (!os::LocalTimeOf(unixMs / 1000, t)) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// Each step advances by one character's width, and that width in bytes also serves as its column
// count.
int Columns(const Text& text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); i += CharWidthAt(text, i)) n += static_cast<int>(CharWidthAt(text, i));
    return n;
}

// Joins the pieces; when they do not fit together, each gets an equal
// share, so no service's failure pushes another one out of sight.
Text JoinFitting(const TextArray& pieces, int columns) {
    const Text separator = words::PieceSeparator();
    Text joined;
    for (const Text& p : pieces) joined += (joined.empty() ? Text() : separator) + p;
    // A joined text that fits, or a single piece, is cut as a whole. No pieces give empty text.
    if (Columns(joined) <= columns || pieces.size() < 2) return FitColumns(joined, columns);
    // What is left after the separators is split evenly and the division rounds down. For example,
    // 54 columns, 3 pieces and a 3-column separator give (54 - 6) / 3 = 16 columns each.
    const int share = (columns - Columns(separator) * static_cast<int>(pieces.size() - 1)) /
                      static_cast<int>(pieces.size());
    joined.clear();
    for (const Text& p : pieces) joined += (joined.empty() ? Text() : separator) + FitColumns(p, share);
    return joined;
}

}  // namespace

Text FitColumns(const Text& line, int columns) {
    // A line of the status holds no line break of a keyword's or a service's own.
    const Text text = OneLineText(line);
    // Text that fits is returned untouched, with no ellipsis.
    if (Columns(text) <= columns) return text;
    const Text ellipsis = "…";
    // The ellipsis's own width is kept free, so the result never runs past `columns`.
    const int room = columns - Columns(ellipsis);
    size_t cut = 0;
    int used = 0;
    // Takes whole characters while they fit, so the cut never falls inside a double-byte
    // character.
    while (cut < text.size()) {
        const size_t w = CharWidthAt(text, cut);
        if (used + static_cast<int>(w) > room) break;
        used += static_cast<int>(w);
        cut += w;
    }
    // A host, a code or a word cut in two reads as another one ("127.0.0…"):
    // it goes whole to the ellipsis, unless it is too long to be one.
    auto inWord = [&](size_t i) {
        // Word characters here are ASCII letters, digits, '.', '-' and '_'.
        const char c = text[i];
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '_';
    };
    constexpr size_t kLongestWord = 63;
    // Only a cut inside a word counts, meaning the character before the cut and the one at it are
    // both word characters. A cut at a space or a non-ASCII character stays where it is.
    if (cut < text.size() && cut > 0 && inWord(cut) && inWord(cut - 1)) {
        size_t start = cut, end = cut;
        while (start > 0 && inWord(start - 1)) --start;
        while (end < text.size() && inWord(end)) ++end;
        if (start > 0 && end - start <= kLongestWord) cut = start;
    }
    return text.substr(0, cut) + ellipsis;
}

StatusLine::StatusLine(std::function<void(const Text&)> show, std::function<Text()> intervalBox,
                       std::function<int64_t()> clock)
    : show_(std::move(show)), intervalBox_(std::move(intervalBox)), clock_(std::move(clock)) {
    // Shows the idle line at once, because shown_ starts empty and any non-empty text differs from
    // it.
    Update();
}

void StatusLine::SetMonitoring(bool monitoring) {
    // Calling it twice with the same value changes nothing and calls no show.
    if (monitoring == monitoring_) return;
    monitoring_ = monitoring;
    if (monitoring) {
        // A new run: what the last one met is history.
        inPass_ = noTarget_ = false;
        last_.reset();
        keywordFailure_.clear();
        keywordFailures_.clear();
        serviceFailure_.clear();
        readBackCut_.clear();
        quietUntilMs_ = 0;
        testPush_.clear();
        testPushSummary_.clear();
        testPushFailures_ = 0;
        trouble_.clear();
        damage_.clear();
        runNote_.clear();
        // A start ends the first-start hint for good, so the idle line after a stop is no longer
        // the config hint.
        firstStart_ = false;
    }
    // Runs on a stop as well, so a pass cut short by the stop is not left as "querying".
    inPass_ = false;
    Update();
}

// The countdown and the quiet-hours piece depend on clock_, so only a new render moves them.
// Update still calls show only on change.
void StatusLine::Tick() { Update(); }

void StatusLine::OnEvent(const MonitorEvent& event) {
    std::visit(Overloaded{
                   [&](const event::PassStarted& e) { OnPassStart(e.keywords); },
                   [&](const event::NoPushTarget&) { OnNoPushTarget(); },
                   [&](const event::KeywordFailed& e) { OnKeywordFailed(e.keyword, e.reason); },
                   [&](const event::ReadBack& e) { OnReadBack(e); },
                   [&](const event::DeliveryFailed& e) { OnDeliveryFailed(e); },
                   [&](const event::Delivered& e) {
                       // A delivery on time changes nothing on the line. A late one clears that
                       // target's failure.
                       if (e.late) OnLateDelivery(e);
                   },
                   [&](const event::GaveUp& e) { OnGiveUp(e); },
                   [&](const event::Held& e) {
                       // A quiet-hours hold is no failure and only sets a time. Any other hold is
                       // filed as the target's failure, with the time it ends.
                       if (e.quiet) OnQuiet(e.untilMs);
                       else OnHeld(e.target, e.reason, e.untilMs);
                   },
                   [&](const event::ChannelFailing& e) {
                       // A channel that works again loses its entry, but its older entry in
                       // serviceFailure_ stays until a pass with an empty outbox clears it.
                       if (e.working) failingChannel_.erase(e.target);
                       else failingChannel_[e.target] = words::FailingChannel(TargetName(e.target), Explain(e.target, e.reason));
                       Update();
                   },
                   [&](const event::PassDone& e) { OnPassDone(e.summary); },
                   [&](const event::OutboxChanged& e) { OnOutboxChanged(e.waiting); },
                   [&](const event::TestPushStarted&) { OnTestPushStarted(); },
                   [&](const event::TestPushDone& e) { OnTestPushDone(e.answers); },
                   [&](const event::Trouble& e) {
                       // Only the latest trouble is kept. It lasts until the next run starts.
                       trouble_ = words::Trouble(e);
                       Update();
                   },
                   [&](const event::JournalDamaged& e) {
                       // Each damaged journal adds its own piece. They gather until the next run
                       // starts.
                       damage_.push_back(words::JournalDamaged(e));
                       Update();
                   },
                   [](const auto&) {},
               },
               event);
}

void StatusLine::Note(const Text& text) {
    note_ = text;
    // The latest action's word is the one on the line.
    testPushOnLine_ = false;
    // Kept whole for the details: the line may have room for a part only.
    constexpr size_t kNotesKept = 10;
    notes_.push_back(ClockText(clock_()) + " " + text);
    // Keeps the ten latest notes and drops the oldest.
    if (notes_.size() > kNotesKept) notes_.erase(notes_.begin());
    Update();
}

void StatusLine::SetRunNote(const Text& text) {
    runNote_ = text;
    // Empty text clears the run note and adds nothing to the notes.
    if (!text.empty()) notes_.push_back(ClockText(clock_()) + " " + text);
    Update();
}

void StatusLine::SetFirstStart(bool firstStart) {
    firstStart_ = firstStart;
    Update();
}

void StatusLine::OnTestPushStarted() {
    note_.clear();
    testPushOnLine_ = true;
    testPushSummary_.clear();
    testPushFailures_ = 0;
    // A single "sending" line takes the second line until the answers arrive.
    testPush_ = {words::TestPushSending()};
    Update();
}

void StatusLine::OnTestPushDone(const std::vector<TestPushAnswer>& answers) {
    // A line for each target, failures first: a service's reason is worth
    // reading whole.  A test refused is never kept, so the advice for a
    // refused report ("it waits on its own") is not what it gets.
    testPush_.clear();
    testPushSummary_.clear();
    testPushOnLine_ = true;
    // A target answered: whatever the last run met, there is one now.
    if (!answers.empty()) noTarget_ = false;
    int failed = 0;
    // Two sweeps over the answers list refused targets first and accepted ones after, keeping the
    // order within each group.
    for (bool accepted : {false, true}) {
        for (const TestPushAnswer& a : answers) {
            if (a.accepted != accepted) continue;
            const Failure reason = words::TestPushReason(a);
            // An accepted answer carries no reason. A refusal of the message alone is worded from
            // the reason's detail only, and any other refusal is explained with the target's host.
            const Text why = a.accepted      ? Text()
                             : a.messageOnly ? words::TestMessageRefused(reason.detail)
                                             : Explain(a.target, reason);
            testPush_.push_back(words::TestPushAnswer(a.who, a.accepted, why));
            failed += !a.accepted;
            // A target that took the test stops counting as a failing channel. Its entry in
            // serviceFailure_ is kept.
            if (a.accepted) failingChannel_.erase(a.target);
        }
    }
    if (testPush_.empty()) testPush_.push_back(words::TestPushNoTarget());
    testPushFailures_ = failed;
    // With three or more answers a count takes the first line; with two, both answers take the two
    // lines; with one, it stays on the second line (see Current).
    if (answers.size() > 2) testPushSummary_ = words::TestPushSummary(answers.size(), failed);
    Update();
}

void StatusLine::OnPassStart(const TextArray&) {
    note_.clear();
    inPass_ = true;
    // Only the running pass's list is cleared. The last pass's failures stay shown until this pass
    // fails a keyword or ends.
    passKeywordFailure_.clear();
    passKeywordFailures_.clear();
    Update();
}

void StatusLine::OnNoPushTarget() {
    noTarget_ = true;
    Update();
}

Text StatusLine::Explain(FailedService service, const Failure& reason) const {
    // The host named comes from services_ as last set by SetServices.
    return words::ExplainFailure(service, reason, ServiceHost(service, services_));
}

Text StatusLine::Explain(const PushTarget& target, const Failure& reason) const {
    // A line of 更多推送 may name a host of its own.
    return words::ExplainFailure(target.kind, reason, TargetHost(target, services_));
}

void StatusLine::OnKeywordFailed(const Text& keyword, const Failure& reason) {
    // A query broken off by a stop did not fail.
    if (words::IsCancelled(reason)) return;
    const Text failure = words::KeywordFailure(keyword, Explain(kListApi, reason));
    // The first failed keyword of a pass stands for the others.
    if (passKeywordFailure_.empty()) passKeywordFailure_ = failure;
    passKeywordFailures_.push_back(failure);
    // A failure shows at once, before the pass ends. Later failures of the same pass reach only
    // the details.
    keywordFailure_ = passKeywordFailure_;
    keywordFailures_ = passKeywordFailures_;
    Update();
}

void StatusLine::OnReadBack(const event::ReadBack& e) {
    if (!e.cutShort) return;
    // Only cut-short read-backs are kept, the latest for each keyword. Their reason is explained
    // only when the read itself failed. They are cleared only when a run starts.
    readBackCut_[e.keyword] = words::ReadBackCut(e, e.failure.failed() ? Explain(kListApi, e.failure) : Text());
    Update();
}

void StatusLine::OnDeliveryFailed(const DeliveryEvent& d) {
    // The latest failure for each target replaces the one before it, as do give-ups and holds
    // below.
    serviceFailure_[d.target] = words::DeliveryFailure(TargetName(d.target), Explain(d.target, d.reason));
    Update();
}

void StatusLine::OnLateDelivery(const DeliveryEvent& d) {
    serviceFailure_.erase(d.target);
    Update();
}

void StatusLine::OnGiveUp(const DeliveryEvent& d) {
    serviceFailure_[d.target] = words::GaveUp(TargetName(d.target), Explain(d.target, d.reason));
    Update();
}

void StatusLine::OnHeld(const PushTarget& target, const Failure& reason, int64_t untilMs) {
    serviceFailure_[target] = words::HeldUntil(TargetName(target), ClockText(untilMs), Explain(target, reason));
    Update();
}

void StatusLine::OnQuiet(int64_t untilMs) {
    // Overlapping holds keep the latest end. The piece disappears once the clock passes it.
    quietUntilMs_ = std::max(quietUntilMs_, untilMs);
    Update();
}

void StatusLine::OnPassDone(const PassSummary& summary) {
    inPass_ = false;
    last_ = summary;
    waiting_ = summary.waiting;
    lastDoneMs_ = clock_();
    // A pass with no keyword failure leaves both cleared, because OnPassStart emptied the running
    // pass's lists.
    keywordFailure_ = passKeywordFailure_;
    keywordFailures_ = passKeywordFailures_;
    // Nothing waits: every service took what it was given.
    if (summary.waiting == 0) {
        // With anything still waiting, each target's last failure stays.
        serviceFailure_.clear();
    }
    // The pause the run takes, the default one for a box that holds none.
    bool usable = true;
    // Whether the box held a usable number is not used here. Without a box, empty text gives the
    // default pause.
    const int32_t interval = ReadInterval(intervalBox_ ? intervalBox_() : Text(), usable);
    nextPassMs_ = lastDoneMs_ + PauseMilliseconds(interval);
    Update();
}

void StatusLine::OnOutboxChanged(int waiting) {
    waiting_ = waiting;
    Update();
}

Text StatusLine::FirstLine() const {
    // Before the first pass of a run has finished, there are no facts to show, only what state it
    // is in.
    if (!last_) return monitoring_ ? words::FirstPassRunning() : firstStart_ ? words::FirstStart() : words::NotMonitoring();
    const Text line = words::PassFacts(monitoring_, ClockText(lastDoneMs_), *last_, waiting_);
    // The countdown is never the part cut off.
    Text tail;
    if (monitoring_) {
        if (inPass_) {
            tail = words::Querying();
        } else {
            const int64_t left = nextPassMs_ - clock_();
            // Rounds up to whole seconds, so 1500 ms left shows 2 and any time already past shows
            // 0.
            tail = words::NextPassIn(left > 0 ? (left + 999) / 1000 : 0);
        }
    }
    // The facts get the columns the tail leaves, so only they are cut.
    return FitColumns(line, kStatusColumns - Columns(tail)) + tail;
}

Text StatusLine::SecondLine() const {
    // The test push's last line is shown, and it outranks a note.
    if (testPushOnLine_ && !testPush_.empty()) return FitColumns(testPush_.back(), kStatusColumns);
    if (!note_.empty()) return FitColumns(note_, kStatusColumns);
    TextArray pieces;
    if (!trouble_.empty()) pieces.push_back(trouble_);
    for (const Text& d : damage_) pieces.push_back(d);
    if (!runNote_.empty()) pieces.push_back(runNote_);
    if (noTarget_) pieces.push_back(words::NoTarget());
    if (!keywordFailure_.empty()) pieces.push_back(keywordFailure_);
    for (const auto& [keyword, cut] : readBackCut_) pieces.push_back(cut);
    // A channel that has stopped working says so in place of its latest refusal.
    for (const auto& [target, f] : failingChannel_) pieces.push_back(f);
    for (const auto& [target, f] : serviceFailure_)
        if (!f.empty() && !failingChannel_.contains(target)) pieces.push_back(f);
    if (quietUntilMs_ > clock_()) pieces.push_back(words::QuietUntil(ClockText(quietUntilMs_)));
    // The restore hint appears only when idle on a first start with nothing else to say.
    if (pieces.empty() && firstStart_ && !monitoring_) return FitColumns(words::FirstStartRestore(), kStatusColumns);
    return JoinFitting(pieces, kStatusColumns);
}

Text StatusLine::Current() const {
    // Two answers of a test push take both lines; more are counted above the first.
    if (testPushOnLine_ && !testPushSummary_.empty())
        return FitColumns(testPushSummary_, kStatusColumns) + "\n" + FitColumns(testPush_[0], kStatusColumns);
    // With exactly two answers, the first fills the first line and SecondLine gives the last one.
    if (testPushOnLine_ && testPush_.size() > 1) return FitColumns(testPush_[0], kStatusColumns) + "\n" + SecondLine();
    const Text second = SecondLine();
    // Without a second line the status is a single line.
    return second.empty() ? FirstLine() : FirstLine() + "\n" + second;
}

Text StatusLine::Details() const {
    Text out = FirstLine();
    if (firstStart_ && !monitoring_) out += "\n" + words::FirstStartDetails();
    if (!trouble_.empty()) out += "\n" + trouble_;
    if (!runNote_.empty()) out += "\n" + runNote_;
    if (noTarget_) out += "\n" + words::NoTargetDetails();
    for (const Text& k : keywordFailures_) out += "\n" + k;
    for (const auto& [keyword, cut] : readBackCut_) out += "\n" + cut;
    for (const auto& [target, f] : failingChannel_) out += "\n" + f;
    for (const auto& [target, f] : serviceFailure_)
        if (!f.empty()) out += "\n" + f;
    // Every test push line is listed, refused ones first, as OnTestPushDone ordered them.
    for (const Text& t : testPush_) out += "\n" + t;
    for (const Text& d : damage_) out += "\n" + d;
    if (quietUntilMs_ > clock_()) out += "\n" + words::QuietUntil(ClockText(quietUntilMs_));
    if (keywordFailures_.empty() && readBackCut_.empty() && serviceFailure_.empty() && failingChannel_.empty() &&
        testPush_.empty() && damage_.empty() && !noTarget_)
        out += "\n" + words::NothingFailed();
    // What the user's own actions were told, whole: the line had room for a part.
    if (!notes_.empty()) {
        out += "\n\n" + words::NotesHeading();
        // Newest note first.
        for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) out += "\n" + *it;
    }
    return out;
}

bool StatusLine::AllWell() const {
    // A refused test push keeps this false until the next test push or run start. The quiet hold
    // never makes it false.
    if (noTarget_ || !trouble_.empty() || !damage_.empty() || !keywordFailures_.empty() || !readBackCut_.empty() || testPushFailures_ ||
        !failingChannel_.empty())
        return false;
    for (const auto& [target, f] : serviceFailure_)
        if (!f.empty()) return false;
    return true;
}

void StatusLine::Update() {
    Text now = Current();
    // Unchanged text is not shown again, so Tick costs the window nothing most seconds.
    if (now == shown_) return;
    shown_ = std::move(now);
    if (show_) show_(shown_);
}

std::function<void(const Text&)> StatusLogFromEnvironment() {
    const char* path = std::getenv("PELKO_STATUS_LOG");
    // An unset or empty variable gives an empty function, which Update skips.
    if (!path || !*path) return {};
    return [file = Text(path)](const Text& text) {
        Text line;
        // Each line break becomes " | ", so one status is one line of the file.
        for (char c : text) line += c == '\n' ? Text(" | ") : Text(1, c);
        line = AnsiToUtf8(line) + "\n";
        // The file is opened in append mode for each status. If it cannot be opened, that status
        // is dropped without a word.
        if (FILE* f = std::fopen(file.c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    };
}

}  // namespace pelko
