// Which new reports are pushed: words that keep a report back, a highest
// price, and whether a keyword's first pass only takes note of what it finds.
// A report held back is remembered as seen all the same, and the list shows
// why it was not pushed.
#pragma once

#include <map>
#include <vector>

#include "monitor/feed_item.h"
#include "notify/target_kind.h"
#include "textutil/text.h"

namespace pelko {

// A keyword's own filters, on top of the settings' ones.
struct KeywordFilter {
    TextArray mustHold;        // the title and subtitle together hold every one of these
    TextArray leaveOut;        // a title or subtitle holding one of these is not pushed
    Opt<double> highestPrice;  // a readable price above it is not pushed, whatever a target takes
};

struct ReportFilters {
    TextArray leaveOut;      // a title or subtitle holding one of these is not pushed
    Opt<double> highestPrice;  // a readable price above it is not pushed; none: any price
    bool firstPassSeen = false;  // what a new keyword finds on its first pass is only noted
    std::map<Text, KeywordFilter> ofKeyword;  // by the keyword as asked
};

// Stored by name in the history: new values go at the end.
enum class ReportVerdict {
    Push,
    LeftOut,    // the title or subtitle holds a word to leave out
    Expensive,  // the price is above the highest one
    FirstPass,  // found by a keyword's first pass and taken as seen
    KeywordLeftOut,    // ... a word the keyword's own 排除词 names
    KeywordLacks,      // the title and subtitle lack a word of the keyword's 必含
    KeywordExpensive,  // the price is above the keyword's own highest one
};

// The price a report asks, read from `article_price`: a number, maybe with
// thousands separated ("1,299", "1，299"), with a currency sign before it
// ("￥", "$", and "?", which is what the half-width yen sign becomes in code
// page 936) and "元" or "起" with anything after it ("99元包邮", "599起")
// allowed.  None for anything else ("2件8折", "99-199元", "").
Opt<double> ReadPrice(const Text& articlePrice);

// The highest price as a user types it: empty means none; anything that is
// not a number is refused (`ok` false).
Opt<double> ReadHighestPrice(const Text& typed, bool& ok);

// What becomes of a new report found by `keyword`.  `firstPassOfKeyword`:
// the keyword was never asked before (with `filters.firstPassSeen`, nothing
// of that pass is pushed).  The settings' words go first, then the
// keyword's own filters, then the settings' highest price (which a target's
// own may lift, see TakersOf; the keyword's own is never lifted).  Words
// match without regard to ASCII case.
ReportVerdict JudgeReport(const FeedItem& item, const ReportFilters& filters, bool firstPassOfKeyword,
                          const Text& keyword = {});

// The targets a report found by `keyword` goes to: those that take the
// keyword, unless its price is above the target's own highest price (or,
// when it has none, `highestPrice`).  `verdict` is JudgeReport's; it comes
// back Expensive when no target takes the report for its price, and Push
// when a target's own highest price lets through what the settings' keep.
// The keywords the targets name that are not among `keywords`: nothing
// comes for them.  Each once, in the order the targets name them.
TextArray UnwatchedKeywords(const std::vector<TargetAddress>& targets, const TextArray& keywords);

struct Takers {
    std::vector<TargetAddress> targets;
    ReportVerdict verdict = ReportVerdict::Push;
};
Takers TakersOf(const std::vector<TargetAddress>& targets, const FeedItem& item, const Text& keyword,
                Opt<double> highestPrice, ReportVerdict verdict);

}  // namespace pelko
