// The language a run speaks to its user.  The window is Chinese; a run
// without a window speaks the user's language, chosen once as it starts
// (os::UserLanguage in clock_os.h), Chinese or English.  Words that come from deep inside
// (a push service's advice, what is wrong with a line of 更多推送) are kept
// in both, so the front that shows them picks.
#pragma once

#include <utility>

#include "textutil/text.h"

namespace pelko {

enum class Language { Chinese, English };

// `chinese` or `english`, as `language` asks.
inline const char* InLanguage(Language language, const char* chinese, const char* english) {
    return language == Language::English ? english : chinese;
}

// Words in both languages; empty when nothing is said.
struct Said {
    Text chinese, english;
    Said() = default;
    Said(Text zh, Text en) : chinese(std::move(zh)), english(std::move(en)) {}
    bool empty() const { return chinese.empty() && english.empty(); }
    void clear() { chinese.clear(), english.clear(); }
    const Text& In(Language language) const { return language == Language::English ? english : chinese; }
};

}  // namespace pelko
