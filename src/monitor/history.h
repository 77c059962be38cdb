// The reports found, newest last, with what became of each one's deliveries:
// "爆料记录.txt" in the state folder, bounded to the last kHistoryLimit
// reports.  A write appends the lines that changed to a journal beside it;
// the file is replaced whole only when that has grown past the file itself,
// and at the end of a run.  A run keeps it through
// HistoryRecorder, which also writes the run's asked keywords at its head
// (asked_keywords.h); the window's list and `--history` read it and follow
// the same events.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "monitor/asked_keywords.h"
#include "monitor/feed_item.h"
#include "monitor/filters.h"
#include "monitor/observer.h"
#include "notify/report.h"
#include "storage/journal.h"

namespace pelko {

struct TargetAddress;

inline constexpr size_t kHistoryLimit = 1000;

// Where one report stands with one service.
enum class DeliveryState {
    None,      // the service was not set when the report was found
    Waiting,   // in the outbox
    Accepted,  // the service took it
    GaveUp,    // not accepted within a day
    Filtered,  // not pushed: a filter kept it back
};

// Where one report stands with one line of 更多推送.
struct TargetRecord {
    PushTarget target;  // with the label it had
    DeliveryState state = DeliveryState::Waiting;
    Failure reason;
};

struct HistoryEntry {
    int64_t foundMs = 0;  // Unix ms
    Text keyword;
    ReportVerdict verdict = ReportVerdict::Push;
    DeliveryState state[std::size(kBoxes)] = {};  // the boxes, in kBoxes' order
    Failure reason[std::size(kBoxes)];  // the last failure of each box's delivery
    FeedItem item;
    std::vector<TargetRecord> more;  // the lines of 更多推送 it was queued for
};

// The box a target is, as an index of HistoryEntry::state; -1 for a line.
int BoxIndex(const PushTarget& target);

// The history file of a state folder.
inline constexpr char kHistoryName[] = "爆料记录.txt";
Text HistoryPath(const Text& folder);

class History {
public:
    explicit History(Text path, size_t limit = kHistoryLimit);

    // Reads the file and replays its journal; a missing or unreadable one
    // is an empty history, lines that cannot be read are skipped.  `asked`
    // takes the keywords both name.
    void Load(AskedKeywords* asked = nullptr);
    // Appends the entries that changed since the last write (and `head`,
    // lines of its own, when it changed) to the journal; false when they
    // could not be written (the changes stay and go with the next save).
    bool Save(const std::string& head = {});
    bool Dirty() const { return dirty_; }
    // The file replaced whole, with `head` after the heading, and the
    // journal emptied: when the journal has grown past the file (FoldDue)
    // and at the end of a run.
    bool FoldDue() const;
    bool Fold(const std::string& head = {});
    // Where Load kept a damaged journal aside, once.
    Text TakeJournalDamage() { return journal_.TakeDamage(); }

    // Oldest first.
    const std::deque<HistoryEntry>& entries() const { return entries_; }

    // Follows a monitor event; true when an entry changed.  `nowMs` is
    // the time a new report was found.  The new reports of one keyword's
    // answer come one after the other, as the site lists them, newest first:
    // each goes in before the ones of the same answer, with their found time,
    // so that the newest is the last entry here too.
    bool Apply(const MonitorEvent& event, int64_t nowMs);

    // The file's text, and reading it back: what Fold and Load use.
    std::string Serialize(const std::string& head = {}) const;
    void Parse(const std::string& text);

private:
    HistoryEntry* Newest(const FeedItem& item);
    // What Apply does for each kind of event: a new report's entry; more
    // targets for a report found again; a delivery's outcome; a target
    // moved; a report queued again.  Each says whether anything changed.
    bool AddReport(const event::NewReport& r, bool sameAnswer, int64_t nowMs);
    bool AddTargets(const event::AlsoQueued& q);
    bool SetState(const DeliveryEvent& d, DeliveryState state);
    bool Retarget(const event::Retargeted& m);
    bool Resend(const event::Resent& r);
    // A record of the journal: each entry it holds replaces the one found
    // at the same time for the same report, or comes last.
    void Merge(const std::string& record);
    // The lines now on disk, file and journal, by their hash.
    void NoteWritten();

    Text path_;
    size_t limit_;
    std::deque<HistoryEntry> entries_;
    bool dirty_ = false;
    Journal journal_;
    uint64_t fileSize_ = 0;
    std::unordered_set<size_t> written_;
    std::string writtenHead_;
    // The answer whose new reports are coming in: how many entries it added
    // (they are the last ones), its keyword and the time it was found.
    size_t answerEntries_ = 0;
    Text answerKeyword_;
    int64_t answerFoundMs_ = 0;
};

// Of the targets `set`, those this report may be sent to again: each one
// its delivery was given up for, every one when a filter kept it back.
std::vector<PushTarget> ResendTargets(const HistoryEntry& entry, const std::vector<PushTarget>& set);
// The same of the targets set now, as routed now: only those that take the
// report's keyword (a line's or a box's 关键词=).
std::vector<PushTarget> ResendTargets(const HistoryEntry& entry, const std::vector<TargetAddress>& set);

// The words `--history` and the file use: "-", "waiting", "accepted",
// "gave-up", "filtered"; and "push", "left-out", "expensive", "first-pass".
const char* StateWord(DeliveryState state);
const char* VerdictWord(ReportVerdict verdict);

// A field of the file: tabs, line breaks and backslashes escaped, a byte
// that begins no whole character as \xHH; and reading one back.
Text EscapeHistoryField(const Text& s);
Text UnescapeHistoryField(std::string_view s);
// The file's lines, without their line ends.
std::vector<std::string_view> HistoryLines(std::string_view text);

// Keeps the history of a run: hears every event first, writes the file when
// a keyword's reports are queued, after each pass, after deliveries in the
// pause and at the end of the run, and passes every event on.  The run's
// asked keywords are read from the file's head at the start and written
// there with every write.
class HistoryRecorder : public MonitorObserver {
public:
    HistoryRecorder(MonitorObserver& next, AskedKeywords& asked, Text path);
    ~HistoryRecorder() override;

    void OnEvent(const MonitorEvent& event) override;
    // The journal folded into the file: all of it, or when it has grown.
    void Fold(bool all);
    Text TakeJournalDamage() { return history_.TakeJournalDamage(); }

private:
    void Save();

    MonitorObserver& next_;
    AskedKeywords& asked_;
    History history_;
    bool inPass_ = false;
};

}  // namespace pelko
