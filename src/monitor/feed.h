// The list API: one query per keyword, its rows turned into FeedItem records.
#pragma once

#include <cstdint>
#include <vector>

#include "http/web_visit.h"
#include "monitor/feed_item.h"
#include "textutil/text.h"

namespace pelko {

// What one list query gave.
struct FeedResult {
    enum class Status { Failed, Rows };
    Status status = Status::Failed;
    int rows = 0;  // read into the list; 0 with Rows: the list is empty
    Failure failure;  // Failed: why (no answer, a status, an answer that is not the list)
    bool failed() const { return status == Status::Failed; }
};

extern const char kFeedUserAgentLine[];

// One keyword's query in two halves around ExchangeVisit (http/web_visit.h),
// for a pass that asks several keywords at once: the request is prepared
// and its answer read on the pass's thread, in keyword order.
//
// The answer is Failed for no answer, a status other than 200, an answer
// that is not the list's JSON (an object with "data.rows" an array) or one
// with a non-zero "error_code".  Otherwise it gives the number of rows, 0
// when the list is empty, at most `scanCount` when that is a positive
// number.  `items` is replaced only when there are rows.
// `base` is the list API's (Services::feed).  `offset` is how many of the
// newest rows the list passes over: 0 asks its first page, the rows read so
// far ask the next one.
//
// `publishedMs`, when given, is filled beside `items` with each row's
// publication time in Unix milliseconds, 0 where the row gives none that
// reads as seconds or milliseconds.
PreparedVisit PrepareFeedQuery(const Text& base, const Text& keyword, const Text& scanCount,
                               const TransportLimits& limits = {}, const VisitRoute& route = {},
                               int offset = 0);
FeedResult ReadFeedAnswer(const PreparedVisit& visit, VisitAnswer exchanged, const Text& scanCount,
                          FeedItemList& items, std::vector<int64_t>* publishedMs = nullptr);

}  // namespace pelko
