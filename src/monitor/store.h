// The reports already pushed, kept in a state folder's store file: one
// section per shop, one key per report id, the reporter as value.
#pragma once

#include <utility>

#include "monitor/feed.h"
#include "monitor/feed_item.h"
#include "storage/ini_journal.h"

namespace pelko {

// Where a report is filed; reports without a shop or an id get stand-ins.
Text StoreSection(const FeedItem& item);
Text StoreKey(const FeedItem& item);
// True when both are filed under one section and key, whoever reported them.
bool SameStoreKey(const FeedItem& a, const FeedItem& b);

// One folder's store; a run owns it, so two folders open in one process
// never see each other's marks.  The file is read at the first look-up.
class ReportStore {
public:
    explicit ReportStore(Text path) : file_(std::move(path)) {}

    // True when the report's key exists and holds its current reporter.
    bool IsReported(const FeedItem& item);
    // True when the report's key exists, whoever it names.
    bool Knows(const FeedItem& item);
    // Recorded at once for IsReported; on disk with the next Flush, which
    // the pass calls once its deliveries are safe in the outbox.
    void Mark(const FeedItem& item);
    // The marks since the last flush appended to the store's journal and
    // synced: only then do they count.  After a failure (a read-only
    // folder, a full disk) they stay in memory: this run does not push
    // those reports again, and the next flush tries once more.
    bool Flush();
    // The journal folded into the file: when it has grown (FoldDue) and at
    // the end of a run, never within a pass.
    // A store never looked at has nothing to fold.
    bool FoldDue() const { return opened_ && file_.FoldDue(); }
    bool Fold() { return !opened_ || file_.Fold(); }

    const Text& path() const { return file_.path(); }
    Text TakeJournalDamage() { return file_.TakeJournalDamage(); }

private:
    JournaledIni& Open();

    JournaledIni file_;
    bool opened_ = false;
};

}  // namespace pelko
