// The reports already pushed, kept in a state folder's store file: one
// section per shop, one key per report id, the reporter as value.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "monitor/feed.h"
#include "textutil/ini.h"

namespace pelko {

// Where a report is filed; reports without a shop or an id get stand-ins.
Text StoreSection(const FeedItem& item);
Text StoreKey(const FeedItem& item);
// True when both are filed under one section and key, whoever reported them.
bool SameStoreKey(const FeedItem& a, const FeedItem& b);

// One folder's store, with the marks not yet written; a run owns it, so two
// folders open in one process never see each other's marks.
class ReportStore {
public:
    explicit ReportStore(Text path) : path_(std::move(path)) {}

    // True when the report's key exists and holds its current reporter.
    bool IsReported(const FeedItem& item) const;
    // Recorded at once for IsReported; written to the file by Flush, which
    // the pass calls after each keyword, so a large store is rewritten once
    // per keyword instead of once per report.
    void Mark(const FeedItem& item);
    bool Flush();

    const Text& path() const { return path_; }

private:
    Text path_;
    std::map<std::pair<Text, Text>, size_t> index_;  // folded names -> position in writes_
    std::vector<IniWrite> writes_;
};

}  // namespace pelko
