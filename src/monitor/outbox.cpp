#include "monitor/outbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/chrono.h"
#include "config/paths.h"
#include "monitor/store.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

const char kMeta[] = "Outbox";
const char kPaceSection[] = "Pace";
const char kFailingSection[] = "Failing";
const char kOwedSection[] = "Owed";

const char* KindKey(TargetKind kind) { return KindInfo(kind).key; }

int64_t ToInt64(const Text& text) {
    const Text t = TrimText(text);
    if (t.empty()) return 0;
    return std::strtoll(t.c_str(), nullptr, 10);
}

Text FromInt64(int64_t value) { return ToText(value); }

// Entry numbers: the way the outbox writes them, from 1, no leading zero,
// and small enough that every number after them still fits.
bool EntryNumber(const Text& name, int64_t& seq) {
    if (name.size() > 15 || TextStartsWith(name, "0")) return false;
    return ReadCount(name, seq);
}

// More than any run makes; what is read is held below it.
constexpr int64_t kMostTries = 1000000;

// Why the fields read do not tell which report the entry is for, the way
// the store files it (its shop, its id or else its link or title, and the
// reporter it keeps), or nothing when they do.  The fields are written in
// kFeedFields order, so an entry cut short lacks the id, the last of them.
Text IdentityGap(const FeedItem& item, const std::vector<Text FeedItem::*>& absent) {
    Text missing;
    auto need = [&](Text FeedItem::*member) {
        if (std::find(absent.begin(), absent.end(), member) != absent.end())
            missing += (missing.empty() ? "" : ", ") + Text(FeedFieldName(member));
    };
    need(&FeedItem::article_mall);
    need(&FeedItem::article_referrals);
    need(&FeedItem::article_id);
    if (item.article_id.empty()) need(&FeedItem::article_url);
    if (item.article_id.empty() && item.article_url.empty()) need(&FeedItem::article_title);
    if (!missing.empty()) return "cut short: no " + missing;
    if (item.article_id.empty() && item.article_url.empty() && item.article_title.empty())
        return "no id, link or title to tell its report by";
    return {};
}

// The store pushes a report again when its reporter changes, so an entry
// is for this report only while the reporter is the same too.
bool SameKeyAndReporter(const FeedItem& a, const FeedItem& b) {
    return SameStoreKey(a, b) && a.article_referrals == b.article_referrals;
}

Text PaceKey(TargetKind kind, const Text& print, const char* what) {
    return Text(KindKey(kind)) + "." + print + "." + what;
}

Text FailureKey(const PushTarget& target, const char* what) {
    return Text(KindKey(target.kind)) + (target.box() ? Text() : "." + target.print) + "." + what;
}

// A target as the owed notices write it: its kind's key, and ".<print>" for a line.
Text TargetKey(const PushTarget& target) {
    return Text(KindKey(target.kind)) + (target.box() ? Text() : "." + target.print);
}

Opt<PushTarget> TargetOfKey(const Text& key) {
    const size_t dot = key.find('.');
    const Opt<TargetKind> kind = KindOfKey(ToLowerText(key.substr(0, dot)));
    if (!kind) return std::nullopt;
    return PushTarget{*kind, dot == Text::npos ? Text() : key.substr(dot + 1)};
}

// The owed notices of the section's lines "<id>.<what>=<value>"; those
// that cannot be read are let go (a notice is worth one try, no more).
std::vector<OwedNotice> ReadOwed(const IniEntries& fields) {
    std::map<int64_t, std::map<Text, Text>> byId;
    for (const auto& [key, value] : fields) {
        const size_t dot = key.find('.');
        int64_t id = 0;
        if (dot != Text::npos && ReadCount(key.substr(0, dot), id)) byId[id][key.substr(dot + 1)] = value;
    }
    std::vector<OwedNotice> owed;
    for (auto& [id, f] : byId) {
        const Opt<PushTarget> to = TargetOfKey(f["to"]), about = TargetOfKey(f["about"]);
        OwedNotice n{.id = id};
        if (!to || !about || !ReadCount(f["made"], n.madeMs) || !ReadCount(f["since"], n.news.sinceMs)) continue;
        n.to = *to;
        n.news.target = *about;
        n.news.reason = ReadStoredFailure(f["reason"]);
        n.news.working = f["working"] == "1";
        owed.push_back(std::move(n));
    }
    return owed;
}

}  // namespace

bool ReadCount(const Text& text, int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

Text OutboxPath(const Text& folder) { return JoinPath(folder, kOutboxName); }

void Outbox::OpenForPace(const Text& path) {
    path_ = path;
    file_ = JournaledIni(path);
    file_.Open();
    entries_.clear();
    pace_.clear();
    failures_.clear();
    owed_.clear();
    aside_.clear();
}

void Outbox::Load(const Text& path, ReportStore& store, Opt<int64_t> nowMs) {
    Forget(path);
    const int64_t loadMs = nowMs ? *nowMs : WallClockMs();
    if (!file_.Open()) aside_.push_back({Text(), Text("the file cannot be read")});
    entries_.reserve(file_.SectionNames().size());
    const Text meta = ToLowerText(kMeta), pace = ToLowerText(kPaceSection), failing = ToLowerText(kFailingSection),
               owedSection = ToLowerText(kOwedSection);
    int64_t highest = 0;
    bool marked = false;
    // One walk over the file: each entry's lines are read once, not once for
    // each of its fields.
    file_.ForEachSection([&](const Text& section, IniEntries& fields) {
        const Text folded = ToLowerText(section);
        if (folded == owedSection) owed_ = ReadOwed(fields);
        if (folded == meta || folded == pace || folded == failing || folded == owedSection) return;
        Opt<OutboxEntry> e = ReadEntry(section, fields, loadMs);
        if (!e) return;
        // Written before the store's mark: a kill between the two left the
        // report unmarked, and the next pass would queue it again.
        if (!store.Knows(e->item)) {
            store.Mark(e->item);
            marked = true;
        }
        highest = std::max(highest, e->seq);
        entries_.push_back(std::move(*e));
    });
    // Entries are large: the file's order, mostly the numbers' already, is
    // kept unless it is not.
    const auto bySeq = [](const OutboxEntry& a, const OutboxEntry& b) { return a.seq < b.seq; };
    if (!std::is_sorted(entries_.begin(), entries_.end(), bySeq)) std::sort(entries_.begin(), entries_.end(), bySeq);
    // Above every number in the file, whatever its counter says.
    next_ = std::max(highest, reserved_) + 1;
    if (marked) store.Flush();
}

void Outbox::Forget(const Text& path) {
    path_ = path;
    file_ = JournaledIni(path);
    entries_.clear();
    pace_.clear();
    failures_.clear();
    owed_.clear();
    aside_.clear();
    reserved_ = 0;
}

Opt<OutboxEntry> Outbox::ReadEntry(const Text& section, IniEntries& fields, int64_t loadMs) {
    int64_t seq = 0;
    if (!EntryNumber(section, seq)) {
        aside_.push_back({section, Text("not an entry's number")});
        return std::nullopt;
    }
    auto find = [&](std::string_view key) -> Text* {
        for (auto& kv : fields)
            if (kv.first == key) return &kv.second;
        return nullptr;
    };
    // Each field is read once: its value can be taken.
    auto read = [&](std::string_view key) {
        Text* value = find(key);
        return value ? std::move(*value) : Text();
    };
    const Text target = ToLowerText(read("target"));
    const Opt<TargetKind> kind = KindOfKey(target);
    if (!kind) {
        aside_.push_back({section, target.empty() ? Text("no service") : "unknown service \"" + target + "\""});
        reserved_ = std::max(reserved_, seq);
        return std::nullopt;
    }
    OutboxEntry e;
    e.seq = seq;
    // A line of 更多推送 by its fingerprint; none: the service's box.
    e.target = PushTarget{*kind, read("to")};
    std::vector<Text FeedItem::*> absent;
    for (const FeedField& f : kFeedFields) {
        Text* value = find(f.name);
        if (!value) absent.push_back(f.member);
        e.item.*f.member = value ? std::move(*value) : Text();
    }
    // Without what the store files it by, marking it would make up a
    // key, and an accepted delivery could not be told from a new report.
    const Text gap = IdentityGap(e.item, absent);
    if (!gap.empty()) {
        aside_.push_back({section, gap});
        reserved_ = std::max(reserved_, seq);
        return std::nullopt;
    }
    // Without its time (or with one yet to come) the entry would be
    // given up at once or never: it waits from now instead.
    if (!ReadCount(read("queued"), e.queuedMs) || e.queuedMs == 0 || e.queuedMs > loadMs) e.queuedMs = loadMs;
    int64_t tries = 0;
    ReadCount(read("tries"), tries);
    e.tries = static_cast<int>(std::min<int64_t>(tries, kMostTries));
    if (!ReadCount(read("next"), e.nextMs)) e.nextMs = 0;
    e.reason = ReadStoredFailure(read("reason"));
    e.keyPrint = read("key");
    e.refused = read("refused") == "1";
    return e;
}

OutboxEntry* Outbox::Find(int64_t seq) {
    // Kept in the order of their numbers: Load sorts them, Add numbers
    // upward, Remove keeps the order.  The passes look every entry up.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                                     [](const OutboxEntry& e, int64_t n) { return e.seq < n; });
    return it != entries_.end() && it->seq == seq ? &*it : nullptr;
}

bool Outbox::Holds(const FeedItem& item, PushTarget target) const {
    for (const OutboxEntry& e : entries_)
        if (e.target == target && SameKeyAndReporter(e.item, item)) return true;
    return false;
}

void Outbox::PutEntry(const OutboxEntry& e) {
    const Text section = ToText(e.seq);
    auto put = [&](const char* key, const Text& value) { Edit(IniEdit{section, Text(key), value}); };
    put("tries", ToText(e.tries));
    put("next", FromInt64(e.nextMs));
    put("reason", StoredFailure(e.reason));
    put("key", e.keyPrint);
    put("refused", e.refused ? Text("1") : Text());
}

void Outbox::Add(OutboxEntry e) {
    e.seq = next_++;
    const Text section = ToText(e.seq);
    Edit(IniEdit{kMeta, Text("Next"), ToText(next_)});
    Edit(IniEdit{section, Text("target"), Text(KindKey(e.target.kind))});
    if (!e.target.box()) Edit(IniEdit{section, Text("to"), e.target.print});
    for (const FeedField& f : kFeedFields) Edit(IniEdit{section, Text(f.name), e.item.*f.member});
    Edit(IniEdit{section, Text("queued"), FromInt64(e.queuedMs)});
    PutEntry(e);
    entries_.push_back(std::move(e));
}

void Outbox::Update(const OutboxEntry& e) { PutEntry(e); }

void Outbox::Retarget(int64_t seq, const PushTarget& target) {
    OutboxEntry* e = Find(seq);
    if (!e) return;
    e->target = PushTarget{target.kind, target.print};
    Edit(IniEdit{ToText(seq), Text("target"), Text(KindKey(target.kind))});
    Edit(IniEdit{ToText(seq), Text("to"), target.print});
}

bool Outbox::EverSent(TargetKind kind, const Text& print) {
    const auto known = pace_.find(std::make_pair(static_cast<int>(kind), print));
    if (known != pace_.end() && (known->second.heldUntilMs != 0 || !known->second.sentMs.empty())) return true;
    return file_.Get(kPaceSection, PaceKey(kind, print, "held")).has_value();
}

void Outbox::Age() {
    for (OutboxEntry& e : entries_) e.fresh = false;
}

void Outbox::Remove(int64_t seq) {
    if (OutboxEntry* e = Find(seq)) {
        entries_.erase(entries_.begin() + (e - entries_.data()));
        Edit(IniEdit{ToText(seq), {}, {}});
    }
    if (entries_.empty()) {
        // Numbers start again once nothing waits, above those kept aside.
        next_ = reserved_ + 1;
        Edit(IniEdit{kMeta, Text("Next"), ToText(next_)});
    }
}

PaceRecord& Outbox::Pace(TargetKind target, const Text& print) {
    auto key = std::make_pair(static_cast<int>(target), print);
    auto it = pace_.find(key);
    if (it != pace_.end()) return it->second;
    PaceRecord r;
    auto read = [&](const char* what) { return file_.Get(kPaceSection, PaceKey(target, print, what)).value_or(Text()); };
    r.heldUntilMs = ToInt64(read("held"));
    r.heldReason = ReadStoredFailure(read("reason"));
    for (const Text& t : SplitText(read("sent"), " "))
        if (!t.empty()) r.sentMs.push_back(ToInt64(t));
    return pace_.emplace(key, std::move(r)).first->second;
}

void Outbox::SavePace(TargetKind target, const Text& print) {
    const PaceRecord& r = Pace(target, print);
    Text sent;
    for (int64_t t : r.sentMs) sent += (sent.empty() ? "" : " ") + FromInt64(t);
    Edit(IniEdit{kPaceSection, PaceKey(target, print, "held"), FromInt64(r.heldUntilMs)});
    Edit(IniEdit{kPaceSection, PaceKey(target, print, "reason"), StoredFailure(r.heldReason)});
    Edit(IniEdit{kPaceSection, PaceKey(target, print, "sent"), sent});
}

ChannelFailure& Outbox::Failure(const PushTarget& target) {
    const PushTarget key{target.kind, target.print};
    auto it = failures_.find(key);
    if (it != failures_.end()) return it->second;
    ChannelFailure f;
    auto read = [&](const char* what) { return file_.Get(kFailingSection, FailureKey(key, what)).value_or(Text()); };
    if (!ReadCount(read("since"), f.sinceMs)) f.sinceMs = 0;
    if (f.sinceMs) {
        f.reason = ReadStoredFailure(read("reason"));
        f.told = read("told") == "1";
    }
    return failures_.emplace(key, std::move(f)).first->second;
}

void Outbox::SaveFailure(const PushTarget& target) {
    const ChannelFailure& f = Failure(target);
    // A target that works leaves no keys.
    auto put = [&](const char* what, const Text& value) {
        Edit(IniEdit{kFailingSection, FailureKey(target, what),
                                   f.sinceMs ? Opt<Text>(value) : std::nullopt});
    };
    put("since", FromInt64(f.sinceMs));
    put("reason", StoredFailure(f.reason));
    put("told", f.told ? Text("1") : Text("0"));
}

void Outbox::Owe(OwedNotice n) {
    n.id = owed_.empty() ? 1 : owed_.back().id + 1;
    const Text id = ToText(n.id) + ".";
    auto put = [&](const char* what, const Text& value) { Edit(IniEdit{kOwedSection, id + what, value}); };
    put("to", TargetKey(n.to));
    put("about", TargetKey(n.news.target));
    put("reason", StoredFailure(n.news.reason));
    put("since", FromInt64(n.news.sinceMs));
    put("working", n.news.working ? Text("1") : Text("0"));
    put("made", FromInt64(n.madeMs));
    owed_.push_back(std::move(n));
}

void Outbox::Paid(int64_t id) {
    const auto it = std::find_if(owed_.begin(), owed_.end(), [&](const OwedNotice& n) { return n.id == id; });
    if (it == owed_.end()) return;
    owed_.erase(it);
    for (const char* what : {"to", "about", "reason", "since", "working", "made"})
        Edit(IniEdit{kOwedSection, ToText(id) + "." + what, std::nullopt});
}

bool Outbox::Save(bool sync) { return file_.Write(sync); }

}  // namespace pelko
