// What is wrong with an option after a bar, a keyword's ("显卡|最高价格=3000")
// or a push target's ("bark:key|关键词=奶粉"): the fact, with the text it is
// about; app/words says it.
#pragma once

#include "textutil/text.h"

namespace pelko {

struct OptionProblem {
    enum class What {
        None,
        NotNameValue,     // `text`: the option as typed, which is no name=value
        NoNumber,         // `text`: the price given, which is no number
        NoWord,           // `text`: the option's name, with no word after its "="
        NoKeyword,        // 关键词= with no keyword after it
        NotYesNo,         // 免打扰 with neither yes nor no
        Unknown,          // `text`: a name that is no option
        NoKeywordBefore,  // options with no keyword before them
    };
    // Whose options: the example and the names told differ.
    enum class Of { Keyword, Target };
    What what = What::None;
    Of of = Of::Keyword;
    Text text;
    bool empty() const { return what == What::None; }
};

}  // namespace pelko
