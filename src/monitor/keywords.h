// The keyword box as the user types it: keywords cut at the separator, each
// maybe with filters of its own after a bar, in the form the lines of
// 更多推送 use:
//   显卡|最高价格=3000|必含=4090|排除词=二手,矿
// The list is asked for the keyword alone ("显卡"); the routing of targets,
// the keywords already asked and the history know it by that name too.
#pragma once

#include <map>
#include <vector>

#include "monitor/filters.h"
#include "monitor/option_problem.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

// What cuts keywords for the separator as typed: the separator itself (an
// empty one is ","), its full-width counterpart ("#" and "＃"), and for ","
// the "，" and "、" a Chinese input method types.
TextArray KeywordSeparators(const Text& separator);

// The box's keywords as typed, each with its options: every line is cut at
// the separators; empty pieces go, blanks stay.  When the separator is a
// mark that also parts a list inside an option ("," and its kin), a
// keyword's options run to the end of its line, so "显卡|排除词=二手,矿"
// stays one keyword.
TextArray SplitKeywords(const Text& keywordText, const Text& separator);

// Something about a keyword that is likely not what the user meant; the
// keyword is watched all the same (an option that cannot be read is not
// taken).
struct KeywordDoubt {
    enum class Kind {
        Blank,      // a blank at its start or end is asked for too
        Mark,       // it holds `mark`, which looks like a separator but is none
        Option,     // an option that cannot be read: `problem`
        Twice,      // named again with options: the first one's count
    };
    Kind kind;
    Text keyword;  // as asked (without its options)
    Text mark;
    OptionProblem problem;
};

struct KeywordList {
    TextArray keywords;                       // as asked, in the box's order
    std::map<Text, KeywordFilter> filters;    // a keyword's own, when it has any
    std::vector<KeywordDoubt> doubts;
};
KeywordList ReadKeywords(const Text& keywordText, const Text& separator);

// The options after a keyword's bar ("最高价格=3000|必含=4090"); each one
// that reads is taken, each one that does not is told in `problems`.
KeywordFilter ReadKeywordOptions(const Text& options, std::vector<OptionProblem>& problems);

}  // namespace pelko
