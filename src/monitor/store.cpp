#include "monitor/store.h"

namespace pelko {

namespace {

const Text kNoShopSection = "(无商城)";
const Text kNoIdKey = "(无编号)";

std::pair<Text, Text> Folded(const Text& section, const Text& key) {
    return {ToLowerText(section), ToLowerText(key)};
}

}  // namespace

Text StoreSection(const FeedItem& item) { return item.article_mall.empty() ? kNoShopSection : item.article_mall; }

Text StoreKey(const FeedItem& item) {
    if (!item.article_id.empty()) return item.article_id;
    // Without an id the link (or else the title) tells reports apart.
    return kNoIdKey + (item.article_url.empty() ? item.article_title : item.article_url);
}

bool SameStoreKey(const FeedItem& a, const FeedItem& b) {
    return StoreSection(a) == StoreSection(b) && StoreKey(a) == StoreKey(b);
}

bool ReportStore::IsReported(const FeedItem& item) const {
    const Text section = StoreSection(item), key = StoreKey(item);
    Text stored;
    auto it = index_.find(Folded(section, key));
    if (it != index_.end()) {
        stored = writes_[it->second].value;
    } else {
        stored = ReadIniValue(path_, section, key, kIniMissing);
        if (stored == kIniMissing) return false;
    }
    return CompareText(stored, item.article_referrals) == 0;
}

void ReportStore::Mark(const FeedItem& item) {
    IniWrite write{StoreSection(item), StoreKey(item), item.article_referrals};
    auto [it, added] = index_.try_emplace(Folded(write.section, write.key), writes_.size());
    if (added) writes_.push_back(std::move(write));
    else writes_[it->second] = std::move(write);
}

bool ReportStore::Flush() {
    if (writes_.empty()) return true;
    // After a failed write (read-only folder, full disk) the marks stay in
    // memory: this run does not push those reports again, and the next flush
    // tries to write them once more.
    if (!WriteIniValues(path_, writes_)) return false;
    index_.clear();
    writes_.clear();
    return true;
}

}  // namespace pelko
