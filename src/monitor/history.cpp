/*
 * Keeps a bounded, oldest-first record of found reports and of each target's delivery state. It is
 * stored as a tab-separated text file plus an append-only journal. History::Apply turns monitor
 * events into new entries or changes of state. Save appends to the journal only the lines whose
 * hash it has not written yet. Fold rewrites the whole file and clears the journal, either when
 * FoldDue says so or when asked for all. Load reads the file, then replays the journal through
 * Merge, so later records replace earlier ones for the same report. HistoryRecorder records each
 * event, decides when to save, and passes the event on to the next observer.
 */
#include "monitor/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "config/paths.h"
#include "monitor/deliveries.h"
#include "monitor/store.h"
#include "notify/target_kind.h"
#include "storage/files_os.h"

namespace pelko {

namespace {

// Serialize writes this as the first line. It has no tab, so its lone field is never "R" and Parse
// skips it.
const char kHeader[] =
    "# pelko-monitor: reports found, oldest first.  K: a keyword asked before; R: found (Unix ms), keyword, "
    "verdict, DingTalk, ServerChan, their last failures, the nine report fields, then for each further target "
    "its kind.fingerprint, name, state and last failure";

struct Named {
    const char* word;
    int value;
};
// These words are what the file holds. Parse skips a line whose verdict or box state matches none
// of them, so a word must never change once written.
constexpr Named kVerdicts[] = {
    {"push", static_cast<int>(ReportVerdict::Push)},
    {"left-out", static_cast<int>(ReportVerdict::LeftOut)},
    {"expensive", static_cast<int>(ReportVerdict::Expensive)},
    {"first-pass", static_cast<int>(ReportVerdict::FirstPass)},
    {"keyword-left-out", static_cast<int>(ReportVerdict::KeywordLeftOut)},
    {"keyword-lacks", static_cast<int>(ReportVerdict::KeywordLacks)},
    {"keyword-expensive", static_cast<int>(ReportVerdict::KeywordExpensive)},
};
constexpr Named kStates[] = {
    {"-", static_cast<int>(DeliveryState::None)},
    {"waiting", static_cast<int>(DeliveryState::Waiting)},
    {"accepted", static_cast<int>(DeliveryState::Accepted)},
    {"gave-up", static_cast<int>(DeliveryState::GaveUp)},
    {"filtered", static_cast<int>(DeliveryState::Filtered)},
};

template <size_t N>
const char* WordOf(const Named (&table)[N], int value) {
    for (const Named& n : table)
        if (n.value == value) return n.word;
    // A value missing from the table is written as the table's first word, "push" or "-".
    return table[0].word;
}

template <size_t N>
Opt<int> ValueOf(const Named (&table)[N], const Text& word) {
    for (const Named& n : table)
        if (word == n.word) return n.value;
    return std::nullopt;
}

// A whole two-byte character at `i`: a lead byte and a trail byte of 0x40 or
// more (so never a tab or a line break).
bool WholeChar(std::string_view s, size_t i) {
    // The last byte cannot start a pair.
    if (i + 1 >= s.size()) return false;
    const unsigned char lead = static_cast<unsigned char>(s[i]), trail = static_cast<unsigned char>(s[i + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

int Hex(char c) {
    // Only upper-case hex is read, matching what EscapeHistoryField writes. "\x" followed by
    // lower-case digits is taken as a plain "x".
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Cuts a line at its tabs (a tab is never a trail byte).
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // A line without a tab yields one field, and a trailing tab yields an empty last field:
    // "a\tb\t" gives "a", "b", "".
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

}  // namespace

// Whole characters stay as they are (a trail byte may be a backslash).
Text EscapeHistoryField(const Text& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Pairs are copied before escapes are considered, so a trail byte of 0x5C is not doubled.
        if (WholeChar(s, i)) {
            out.append(s, i, 2);
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // A high byte that starts no pair is written as two hex digits, so a byte 0x81 at
                // the end becomes "\x81".
                if (c >= 0x80) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

Text UnescapeHistoryField(std::string_view s) {
    Text out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (WholeChar(s, i)) {
            out.append(s.substr(i, 2));
            ++i;
            continue;
        }
        // A backslash at the very end is kept as is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        // Both hex digits must be present and valid. Otherwise the "x" falls to the branch below
        // and comes out as a plain "x".
        if (e == 'x' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
            i += 2;
        } else {
            // Any other escaped character stands for itself, so "\\\\" gives one backslash.
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
    }
    return out;
}

std::vector<std::string_view> HistoryLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Both CRLF and LF endings are accepted. Text ending in a line break gives no empty last line,
    // but empty lines in between are kept.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

Text HistoryPath(const Text& folder) { return JoinPath(folder, kHistoryName); }

// A limit of 0 is raised to 1.
History::History(Text path, size_t limit)
    : path_(std::move(path)), limit_(std::max<size_t>(limit, 1)), journal_(JournalPath(path_)) {}

namespace {

// The field order must match Parse: "R", time, keyword and verdict, then each box's state, then
// each box's failure, then the nine report fields. Each extra target adds four fields, which is
// why Parse takes a line's length beyond the report fields in steps of four.
std::string EntryLine(const HistoryEntry& e) {
    std::string out = "R\t" + ToText(e.foundMs) + "\t" + EscapeHistoryField(e.keyword) + "\t" +
                      WordOf(kVerdicts, static_cast<int>(e.verdict));
    for (size_t t = 0; t < std::size(kBoxes); ++t) out += Text("\t") + WordOf(kStates, static_cast<int>(e.state[t]));
    for (size_t t = 0; t < std::size(kBoxes); ++t) out += "\t" + EscapeHistoryField(StoredFailure(e.reason[t]));
    for (const FeedField& f : kFeedFields) out += "\t" + EscapeHistoryField(e.item.*f.member);
    for (const TargetRecord& t : e.more)
        out += "\t" + Text(KindInfo(t.target.kind).key) + "." + t.target.print + "\t" + EscapeHistoryField(t.target.label) +
               "\t" + WordOf(kStates, static_cast<int>(t.state)) + "\t" + EscapeHistoryField(StoredFailure(t.reason));
    // HistoryLines strips the "\r" again on reading.
    return out + "\r\n";
}

// The whole line is hashed, so any change to an entry gives a new hash and the entry is appended
// again on Save. Merge replaces the older copy on the next load.
size_t LineHash(const std::string& line) { return std::hash<std::string>{}(line); }

}  // namespace

void History::Load(AskedKeywords* asked) {
    std::string text;
    entries_.clear();
    fileSize_ = 0;
    // The file is read first and the journal replayed after it. Asked keywords are read from both,
    // so journal records may carry K lines as well.
    if (os::ReadWholeFile(path_, text)) {
        fileSize_ = text.size();
        if (asked) asked->Read(text);
        Parse(text);
    }
    for (const std::string& record : journal_.Read()) {
        if (asked) asked->Read(record);
        Merge(record);
    }
    // Everything loaded counts as written, so the next Save appends nothing for it.
    NoteWritten();
    // The head is taken as it stands after loading, so Save appends the asked lines only once they
    // differ.
    writtenHead_ = asked ? asked->Lines() : std::string();
    dirty_ = false;
}

void History::NoteWritten() {
    written_.clear();
    for (const HistoryEntry& e : entries_) written_.insert(LineHash(EntryLine(e)));
}

bool History::Save(const std::string& head) {
    // The asked lines go into the record only when they changed since they were last written.
    std::string record = head == writtenHead_ ? std::string() : head;
    std::unordered_set<size_t> now;
    for (const HistoryEntry& e : entries_) {
        std::string line = EntryLine(e);
        const size_t hash = LineHash(line);
        if (!written_.count(hash)) record += line;
        now.insert(hash);
    }
    // Not synced: what it says is seen again in the outbox and the store,
    // and a kill leaves what was written with the system all the same.
    if (!record.empty() && !journal_.Append(record, false)) return false;
    // Only the hashes of the entries held now are kept. A dropped hash lets the same line be
    // written again if it comes back.
    written_ = std::move(now);
    writtenHead_ = head;
    dirty_ = false;
    return true;
}

// The journal must outgrow both 64 KiB and the file: for a 200 KiB file it folds past 200 KiB, and
// for an empty file past 64 KiB.
bool History::FoldDue() const { return journal_.size() > std::max<uint64_t>(64 * 1024, fileSize_); }

bool History::Fold(const std::string& head) {
    // An empty journal with nothing changed means the file already holds everything.
    if (journal_.size() == 0 && !dirty_ && head == writtenHead_) return true;
    const std::string text = Serialize(head);
    // If the file cannot be replaced, the journal and the written state stay as they are and
    // nothing is lost.
    if (!os::ReplaceFile(path_, text)) return false;
    fileSize_ = text.size();
    NoteWritten();
    writtenHead_ = head;
    dirty_ = false;
    // The journal is cleared only after the new file is in place. Its result is what Fold returns.
    return journal_.Clear();
}

void History::Merge(const std::string& record) {
    // Swapping the entries out lets Parse append and trim only the record's entries. The existing
    // entries are then swapped back.
    std::deque<HistoryEntry> saved;
    saved.swap(entries_);
    Parse(record);
    std::deque<HistoryEntry> added;
    added.swap(entries_);
    entries_.swap(saved);
    for (HistoryEntry& e : added) {
        // Matching by the found time and the store key updates the copy written earlier. A report
        // found again at another time gets an entry of its own.
        auto same = std::find_if(entries_.rbegin(), entries_.rend(), [&](const HistoryEntry& o) {
            return o.foundMs == e.foundMs && SameStoreKey(o.item, e.item);
        });
        if (same != entries_.rend()) *same = std::move(e);
        else entries_.push_back(std::move(e));
    }
    while (entries_.size() > limit_) entries_.pop_front();
}

std::string History::Serialize(const std::string& head) const {
    // The head holds the asked-keyword lines and goes between the header and the reports.
    std::string out = Text(kHeader) + "\r\n" + head;
    for (const HistoryEntry& e : entries_) out += EntryLine(e);
    return out;
}

void History::Parse(const std::string& text) {
    // Parsing ends any answer in progress, because AddReport counts only the entries it just
    // inserted.
    answerEntries_ = 0;
    for (const std::string_view line : HistoryLines(text)) {
        const auto fields = Fields(line);
        constexpr size_t kFixed = 8;
        constexpr size_t kReport = kFixed + std::size(kFeedFields), kPerTarget = 4;
        // The header, K lines and lines with a wrong field count are skipped. Seventeen fields
        // make an entry with no extra target, and twenty-one make one with a single extra target.
        if (fields[0] != "R" || fields.size() < kReport || (fields.size() - kReport) % kPerTarget) continue;
        HistoryEntry e;
        char* stop = nullptr;
        const Text ms(fields[1]);
        e.foundMs = std::strtoll(ms.c_str(), &stop, 10);
        // The time must fill the whole field: "12a" or "" drops the line.
        if (ms.empty() || *stop) continue;
        e.keyword = UnescapeHistoryField(fields[2]);
        const Opt<int> verdict = ValueOf(kVerdicts, Text(fields[3]));
        const Opt<int> s0 = ValueOf(kStates, Text(fields[4])), s1 = ValueOf(kStates, Text(fields[5]));
        if (!verdict || !s0 || !s1) continue;
        e.verdict = static_cast<ReportVerdict>(*verdict);
        e.state[0] = static_cast<DeliveryState>(*s0);
        e.state[1] = static_cast<DeliveryState>(*s1);
        e.reason[0] = ReadStoredFailure(UnescapeHistoryField(fields[6]));
        e.reason[1] = ReadStoredFailure(UnescapeHistoryField(fields[7]));
        for (size_t i = 0; i < std::size(kFeedFields); ++i)
            e.item.*kFeedFields[i].member = UnescapeHistoryField(fields[kFixed + i]);
        for (size_t at = kReport; at < fields.size(); at += kPerTarget) {
            const Text id(fields[at]);
            const size_t dot = id.find('.');
            const Opt<int> state = ValueOf(kStates, Text(fields[at + 2]));
            const Opt<TargetKind> kind = dot != Text::npos ? KindOfKey(std::string_view(id).substr(0, dot)) : std::nullopt;
            // An extra target with an unknown kind or state, or with nothing after the dot, is
            // dropped while the rest of the entry is kept.
            if (!kind || !state || dot + 1 >= id.size()) continue;
            e.more.push_back({PushTarget{*kind, id.substr(dot + 1), UnescapeHistoryField(fields[at + 1])},
                              static_cast<DeliveryState>(*state), ReadStoredFailure(UnescapeHistoryField(fields[at + 3]))});
        }
        entries_.push_back(std::move(e));
    }
    while (entries_.size() > limit_) entries_.pop_front();
}

int BoxIndex(const PushTarget& target) {
    for (size_t i = 0; i < std::size(kBoxes); ++i)
        if (kBoxes[i] == target) return static_cast<int>(i);
    // -1 marks a target that is not a box. Such targets live in the entry's `more` list.
    return -1;
}

HistoryEntry* History::Newest(const FeedItem& item) {
    // The newest entry for a report comes first, so events change the latest finding and leave
    // earlier ones as they were.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (SameStoreKey(it->item, item)) return &*it;
    return nullptr;
}

bool History::Apply(const MonitorEvent& event, int64_t nowMs) {
    // Any other event ends an answer; so does a report of another keyword.
    const auto* report = std::get_if<event::NewReport>(&event);
    // Reports of one keyword that follow each other with no other event between them count as one
    // answer.
    const bool sameAnswer = report && answerEntries_ > 0 && report->keyword == answerKeyword_;
    if (!sameAnswer) answerEntries_ = 0;
    const bool changed = std::visit(
        Overloaded{
            [&](const event::NewReport& r) { return AddReport(r, sameAnswer, nowMs); },
            [&](const event::AlsoQueued& q) { return AddTargets(q); },
            [&](const event::Delivered& d) { return SetState(d, DeliveryState::Accepted); },
            [&](const event::DeliveryFailed& d) { return SetState(d, DeliveryState::Waiting); },
            [&](const event::GaveUp& d) { return SetState(d, DeliveryState::GaveUp); },
            [&](const event::Retargeted& m) { return Retarget(m); },
            [&](const event::Resent& r) { return Resend(r); },
            [](const auto&) { return false; },
        },
        event);
    // dirty_ stays set until a Save or Fold succeeds.
    dirty_ = dirty_ || changed;
    return changed;
}

bool History::AddReport(const event::NewReport& r, bool sameAnswer, int64_t nowMs) {
    // Every report of one answer shares the time of that answer's first report.
    if (!sameAnswer) {
        answerKeyword_ = r.keyword;
        answerFoundMs_ = nowMs;
    }
    HistoryEntry e;
    e.foundMs = answerFoundMs_;
    e.keyword = r.keyword;
    e.verdict = r.verdict;
    e.item = r.item;
    // Kept back from the targets that would have taken it; a
    // target not set stays "not set".
    const auto in = [](const std::vector<PushTarget>& list, const PushTarget& t) {
        return std::find(list.begin(), list.end(), t) != list.end();
    };
    // A box that is both queued and kept back counts as Waiting.
    for (const PushTarget& t : kBoxes)
        e.state[BoxIndex(t)] = in(r.queuedFor, t)  ? DeliveryState::Waiting
                               : in(r.keptFrom, t) ? DeliveryState::Filtered
                                                   : DeliveryState::None;
    for (const PushTarget& t : r.queuedFor)
        if (!t.box()) e.more.push_back({t, DeliveryState::Waiting, {}});
    for (const PushTarget& t : r.keptFrom)
        if (!t.box() && !in(r.queuedFor, t)) e.more.push_back({t, DeliveryState::Filtered, {}});
    // Older than the answer's reports before it: in before them.
    const size_t before = std::min(answerEntries_, entries_.size());
    entries_.insert(entries_.end() - static_cast<std::ptrdiff_t>(before), std::move(e));
    ++answerEntries_;
    while (entries_.size() > limit_) entries_.pop_front();
    return true;
}

bool History::AddTargets(const event::AlsoQueued& q) {
    HistoryEntry* e = Newest(q.item);
    if (!e) return false;
    // Kept back for the keyword that found it first, pushed for this one.
    if (e->verdict != ReportVerdict::Push)
        for (DeliveryState& state : e->state) state = DeliveryState::None;
    e->verdict = ReportVerdict::Push;
    for (const PushTarget& t : q.queuedFor) {
        if (const int b = BoxIndex(t); b >= 0) e->state[b] = DeliveryState::Waiting;
        else e->more.push_back({t, DeliveryState::Waiting, {}});
    }
    return true;
}

bool History::SetState(const DeliveryEvent& d, DeliveryState state) {
    HistoryEntry* e = Newest(d.item);
    if (!e) return false;
    // An accepted delivery clears the last failure. A failed or given-up one records its reason.
    const Failure reason = state == DeliveryState::Accepted ? Failure() : d.reason;
    const int t = BoxIndex(d.target);
    if (t >= 0) {
        e->state[t] = state;
        e->reason[t] = reason;
        return true;
    }
    for (TargetRecord& r : e->more) {
        if (!(r.target == d.target)) continue;
        r.state = state;
        r.reason = reason;
        return true;
    }
    // A target the entry does not record changes nothing, so Apply does not mark the history
    // dirty.
    return false;
}

bool History::Retarget(const event::Retargeted& m) {
    HistoryEntry* e = Newest(m.item);
    if (!e) return false;
    auto at = [&](const PushTarget& t) {
        return std::find_if(e->more.begin(), e->more.end(), [&](const TargetRecord& r) { return r.target == t; });
    };
    // Only extra targets can be moved, so a box as `from` returns false.
    const auto from = at(m.from);
    if (from == e->more.end()) return false;
    // If the new target is already recorded, the old record is removed instead of making a second
    // record for it. Otherwise the record becomes the new target, waiting, with no failure.
    if (at(m.to) != e->more.end()) e->more.erase(from);
    else *from = {m.to, DeliveryState::Waiting, {}};
    return true;
}

bool History::Resend(const event::Resent& r) {
    HistoryEntry* e = Newest(r.item);
    if (!e) return false;
    for (const PushTarget& t : r.queuedFor) {
        // A box is set to waiting again with its failure cleared. An extra target is replaced or
        // added.
        if (const int box = BoxIndex(t); box >= 0) {
            e->state[box] = DeliveryState::Waiting;
            e->reason[box] = {};
            continue;
        }
        auto at = std::find_if(e->more.begin(), e->more.end(),
                               [&](const TargetRecord& rec) { return rec.target == t; });
        if (at != e->more.end()) *at = {t, DeliveryState::Waiting, {}};
        else e->more.push_back({t, DeliveryState::Waiting, {}});
    }
    return true;
}

std::vector<PushTarget> ResendTargets(const HistoryEntry& entry, const std::vector<PushTarget>& set) {
    std::vector<PushTarget> again;
    for (const PushTarget& t : set) {
        DeliveryState state = DeliveryState::None;
        // A record in `more` overrides the box state, and the last matching record wins.
        if (const int box = BoxIndex(t); box >= 0) state = entry.state[box];
        for (const TargetRecord& r : entry.more)
            if (r.target == t) state = r.state;
        // A report a filter kept back was queued for no target at all.
        if (state == DeliveryState::GaveUp || (entry.verdict != ReportVerdict::Push && state != DeliveryState::Waiting &&
                                                   state != DeliveryState::Accepted))
            again.push_back(t);
    }
    return again;
}

std::vector<PushTarget> ResendTargets(const HistoryEntry& entry, const std::vector<TargetAddress>& set) {
    std::vector<PushTarget> taking;
    for (const TargetAddress& to : set)
        if (TakesKeyword(to.route, entry.keyword)) taking.push_back(to.target);
    return ResendTargets(entry, taking);
}

const char* StateWord(DeliveryState state) { return WordOf(kStates, static_cast<int>(state)); }
const char* VerdictWord(ReportVerdict verdict) { return WordOf(kVerdicts, static_cast<int>(verdict)); }

HistoryRecorder::HistoryRecorder(MonitorObserver& next, AskedKeywords& asked, Text path)
    : next_(next), asked_(asked), history_(path) {
    // Loading fills `asked_` from both the file and the journal.
    history_.Load(&asked_);
}

HistoryRecorder::~HistoryRecorder() {
    // Saving and then folding everything leaves the whole history in the file when both writes
    // succeed.
    Save();
    Fold(true);
}

void HistoryRecorder::Save() {
    if (!history_.Dirty() && !asked_.Changed()) return;
    // asked_ is marked written only when the append succeeded, so changed keyword lines are tried
    // again.
    if (history_.Save(asked_.Lines())) asked_.Written();
}

void HistoryRecorder::Fold(bool all) {
    // `all` folds regardless of the journal's size.
    if (all || history_.FoldDue()) history_.Fold(asked_.Lines());
}

void HistoryRecorder::OnEvent(const MonitorEvent& event) {
    // The event is applied first, so the save below includes it.
    history_.Apply(event, WallClockMs());
    // Within a pass the file is written with the outbox (a keyword's reports
    // queued) and when the pass is done; in the pause after each delivery.
    const bool save = std::visit(Overloaded{
                                     [&](const event::PassStarted&) {
                                         // Deliveries inside a pass are not saved one by one. They
                                         // go out with the next OutboxChanged or with PassDone.
                                         inPass_ = true;
                                         return false;
                                     },
                                     [&](const event::PassDone&) {
                                         inPass_ = false;
                                         return true;
                                     },
                                     [](const event::OutboxChanged&) { return true; },
                                     [](const event::RunEnded&) { return true; },
                                     [&](const event::Delivered&) { return !inPass_; },
                                     [&](const event::DeliveryFailed&) { return !inPass_; },
                                     [&](const event::GaveUp&) { return !inPass_; },
                                     [&](const event::Retargeted&) { return !inPass_; },
                                     [](const auto&) { return false; },
                                 },
                                 event);
    if (save) Save();
    // The next observer sees the event only after it is recorded and any save is done.
    next_.OnEvent(event);
}

}  // namespace pelko
