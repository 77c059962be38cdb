/*
 * Files each report under its shop section and its id key in a journaled ini, with the reporter as
 * value. A report counts as pushed only while the stored reporter matches the current one. Every
 * look-up and mark goes through Open, which reads the file once.
 */
#include "monitor/store.h"

namespace pelko {

namespace {

const Text kNoShopSection = "(无商城)";
const Text kNoIdKey = "(无编号)";

}  // namespace

Text StoreSection(const FeedItem& item) { return item.article_mall.empty() ? kNoShopSection : item.article_mall; }

// The prefix sets these fallback keys apart from plain ids.
Text StoreKey(const FeedItem& item) {
    if (!item.article_id.empty()) return item.article_id;
    // Without an id the link (or else the title) tells reports apart.
    return kNoIdKey + (item.article_url.empty() ? item.article_title : item.article_url);
}

bool SameStoreKey(const FeedItem& a, const FeedItem& b) {
    return StoreSection(a) == StoreSection(b) && StoreKey(a) == StoreKey(b);
}

JournaledIni& ReportStore::Open() {
    if (!opened_) {
        file_.Open();
        opened_ = true;
    }
    return file_;
}

bool ReportStore::IsReported(const FeedItem& item) {
    const Opt<Text> stored = Open().Get(StoreSection(item), StoreKey(item));
    // A changed reporter reads as not reported, so the report is pushed again.
    return stored && CompareText(*stored, item.article_referrals) == 0;
}

bool ReportStore::Knows(const FeedItem& item) { return Open().Get(StoreSection(item), StoreKey(item)).has_value(); }

void ReportStore::Mark(const FeedItem& item) {
    Open().Edit(IniEdit{StoreSection(item), StoreKey(item), item.article_referrals});
}

// true asks for a synced write.
bool ReportStore::Flush() { return Open().Write(true); }

}  // namespace pelko
