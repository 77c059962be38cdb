// Deliveries not yet accepted: "待推送.ini" beside the store.  Each entry
// holds one report's fields and the service it is for, never a token or a
// key: a retry uses what the boxes hold then.  The file is what makes a kill
// safe: an entry is written before its report is marked in the store and
// removed once its service has accepted it, one synced append to the file's
// journal per delivery, so a kill repeats at most the one delivery in flight.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "monitor/feed_item.h"
#include "monitor/observer.h"
#include "notify/report.h"
#include "monitor/store.h"
#include "storage/ini_journal.h"

namespace pelko {

struct OutboxEntry {
    int64_t seq = 0;  // order of arrival; deliveries to one service leave in this order
    PushTarget target;  // kind and fingerprint only: the label is the settings' business
    FeedItem item;
    int64_t queuedMs = 0;  // Unix time in ms at which the report was found
    int tries = 0;
    int64_t nextMs = 0;  // the next try, Unix ms; 0: at the next pass
    Failure reason;      // of the last failure
    Text keyPrint;       // fingerprint of the token or key the last try used
    bool fresh = false;  // queued in the current pass (not kept in the file)
    // The service refused this report's own message: it waits on its own
    // back-off while the reports behind it go on.
    bool refused = false;
    bool alone = false;  // a digest holding it was refused: it goes on its own (not kept)
};

// A section Load left in the file without taking it: its name as the file
// spells it (empty for the file as a whole) and why.
struct OutboxAside {
    Text section;
    Text why;
};

// What a service allows at the moment, per token or key (by fingerprint).
// A count or a time as the outbox's files write them: decimal digits and
// nothing else.  `out` is left alone when the text is anything else.
bool ReadCount(const Text& text, int64_t& out);

struct PaceRecord {
    int64_t heldUntilMs = 0;  // a hold, 0 when none; kept after it ends until a delivery is accepted
    Failure heldReason;
    std::vector<int64_t> sentMs;  // the requests of the last minute
};

// A target that refuses as a channel: since when (0: it works), its last
// refusal, and whether the user was told of it.
struct ChannelFailure {
    int64_t sinceMs = 0;
    Failure reason;
    bool told = false;
};

// Word of a target failing (or working again) that a target in its quiet
// hours is still owed: sent once they end, kept so a restart neither
// forgets nor repeats it.
struct OwedNotice {
    int64_t id = 0;
    PushTarget to;
    event::ChannelFailing news;
    int64_t madeMs = 0;
};

// The outbox's own name, in the state folder.
inline constexpr char kOutboxName[] = "待推送.ini";
// The outbox file of a state folder.
Text OutboxPath(const Text& folder);

class Outbox {
public:
    // Reads the file: every numbered section that is an entry, whatever the
    // counter says, in time proportional to the file.  An entry whose report
    // the store does not know yet (a kill came between the two writes) is
    // marked there now.  An entry without a readable queued time counts as
    // queued at `nowMs` (the clock when not given).  What cannot be taken is
    // left in the file as it is, its number never used again, and listed
    // in unreadable() until the next Load.
    void Load(const Text& path, ReportStore& store, Opt<int64_t> nowMs = {});
    // The file for its paces alone: no entry is read, and a save writes only
    // what changed in the section of the paces.
    void OpenForPace(const Text& path);
    const Text& path() const { return path_; }
    const std::vector<OutboxAside>& unreadable() const { return aside_; }

    const std::vector<OutboxEntry>& entries() const { return entries_; }
    OutboxEntry* Find(int64_t seq);
    // True when an entry for this report (as the store knows it) and service waits already.
    bool Holds(const FeedItem& item, PushTarget target) const;
    void Add(OutboxEntry entry);
    // Writes back tries, next, reason and key fingerprint of the entry.
    void Update(const OutboxEntry& entry);
    void Remove(int64_t seq);
    // The entry now waits for another target (a line of 更多推送 mended).
    void Retarget(int64_t seq, const PushTarget& target);
    // True when a delivery to this token was ever tried (its pace is on record).
    bool EverSent(TargetKind kind, const Text& print);
    // A new pass: what waits now waited through a pass.
    void Age();
    // By kind and fingerprint of the token: two lines for one robot share its pace.
    PaceRecord& Pace(TargetKind kind, const Text& print);
    void SavePace(TargetKind kind, const Text& print);
    // By target: a box's failure is the box's, whatever token it holds, so
    // a mended token is the same target working again.
    ChannelFailure& Failure(const PushTarget& target);
    void SaveFailure(const PushTarget& target);
    // The notices owed to targets in their quiet hours, oldest first (read by Load).
    const std::vector<OwedNotice>& owed() const { return owed_; }
    void Owe(OwedNotice notice);
    void Paid(int64_t id);

    // Appends every change since the last save to the file's journal in
    // one record, on the disk when it returns unless `sync` is false (the
    // store's marks of those entries then wait for a synced save).  After
    // a failed write the changes stay and go with the next save.
    bool Save(bool sync = true);
    // The journal folded into the file: when it has grown (FoldDue) and at
    // the end of a run, never within a pass.
    bool FoldDue() const { return file_.FoldDue(); }
    bool Fold() { return file_.Fold(); }
    // Where Load kept a damaged journal aside, once.
    Text TakeJournalDamage() { return file_.TakeJournalDamage(); }

private:
    // Load's steps: everything held before let go; one section read into an
    // entry (none: it is kept aside, and said why).
    void Forget(const Text& path);
    Opt<OutboxEntry> ReadEntry(const Text& section, IniEntries& fields, int64_t loadMs);
    void PutEntry(const OutboxEntry& entry);
    void Edit(IniEdit edit) { file_.Edit(edit); }

    Text path_;
    JournaledIni file_;
    std::vector<OutboxEntry> entries_;
    int64_t next_ = 1;
    std::vector<OutboxAside> aside_;
    int64_t reserved_ = 0;  // the highest number of a section kept aside
    std::map<std::pair<int, Text>, PaceRecord> pace_;
    std::map<PushTarget, ChannelFailure> failures_;
    std::vector<OwedNotice> owed_;
};

}  // namespace pelko
