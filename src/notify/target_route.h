// What one target takes: the keywords a line of 更多推送 (or a box) names
// after its address, its own highest price, and whether it keeps the quiet
// hours.  Written after the address with bars, no blanks inside, so that
// config.ini's one line keeps it:
//   bark:KEY|关键词=奶粉,纸尿裤|最高价格=300|免打扰=否
// No kind's address holds a bar ("#", "?" and "&" are theirs).
#pragma once

#include "monitor/option_problem.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

struct TargetRoute {
    TextArray keywords;        // none: every keyword
    Opt<double> highestPrice;  // none: the settings' own
    Opt<bool> quiet;           // none: as its kind does (a phone's rings keep quiet, a group's robot not)
};

// `line` cut at its first bar ("|" or the full-width "｜"): the address
// before it and the options after it (empty when there is no bar).
void SplitRoute(const Text& line, Text& address, Text& options);

// The options after an address; false with `problem` told
// when one of them cannot be taken (the others are not taken either).
bool ReadRoute(const Text& options, TargetRoute& out, OptionProblem& problem);

// Whether `route` takes reports of `keyword` (compared as typed, ASCII
// letters without case).
bool TakesKeyword(const TargetRoute& route, const Text& keyword);

}  // namespace pelko
