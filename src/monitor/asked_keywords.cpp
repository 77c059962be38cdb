#include "monitor/asked_keywords.h"

#include "monitor/history.h"

namespace pelko {

void AskedKeywords::Read(const std::string& text) {
    // A keyword's tabs are escaped: a second tab makes it no "K" line.
    for (const std::string_view line : HistoryLines(text))
        if (line.starts_with("K\t") && line.find('\t', 2) == std::string_view::npos)
            keywords_.insert(UnescapeHistoryField(line.substr(2)));
}

std::string AskedKeywords::Lines() const {
    std::string out;
    for (const Text& k : keywords_) out += "K\t" + EscapeHistoryField(k) + "\r\n";
    return out;
}

}  // namespace pelko
