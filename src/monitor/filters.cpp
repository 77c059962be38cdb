#include "monitor/filters.h"

namespace pelko {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number at `at` ("12", "12.5", ".5"); advances `at` past it.
Opt<double> ReadNumber(const Text& text, size_t& at) {
    const size_t start = at;
    double value = 0;
    bool digits = false;
    while (at < text.size() && IsDigit(text[at])) value = value * 10 + (text[at++] - '0'), digits = true;
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        while (at < text.size() && IsDigit(text[at])) value += (text[at++] - '0') * scale, scale /= 10, digits = true;
    }
    if (!digits) {
        at = start;
        return std::nullopt;
    }
    return value;
}

bool Holds(const Text& text, const Text& word) { return FindText(text, word, {}, 1) > 0; }

}  // namespace

Opt<double> ReadPrice(const Text& articlePrice) {
    const Text text = TrimText(articlePrice);
    size_t at = 0;
    for (const char* sign : {"￥", "$"}) {
        if (TextStartsWith(text, sign)) {
            at = Text(sign).size();
            break;
        }
    }
    while (at < text.size() && text[at] == ' ') ++at;
    Opt<double> price = ReadNumber(text, at);
    if (!price) return std::nullopt;
    const Text rest = TrimText(text.substr(at));
    if (rest.empty() || TextStartsWith(rest, "元")) return price;
    return std::nullopt;
}

Opt<double> ReadHighestPrice(const Text& typed, bool& ok) {
    const Text text = TrimText(typed);
    ok = true;
    if (text.empty()) return std::nullopt;
    size_t at = 0;
    Opt<double> price = ReadNumber(text, at);
    if (!price || at != text.size()) {
        ok = false;
        return std::nullopt;
    }
    return price;
}

ReportVerdict JudgeReport(const FeedItem& item, const ReportFilters& filters, bool firstPassOfKeyword) {
    if (firstPassOfKeyword && filters.firstPassSeen) return ReportVerdict::FirstPass;
    for (const Text& word : filters.leaveOut) {
        if (word.empty()) continue;
        if (Holds(item.article_title, word) || Holds(item.article_subtitle, word)) return ReportVerdict::LeftOut;
    }
    if (filters.highestPrice) {
        const Opt<double> price = ReadPrice(item.article_price);
        if (price && *price > *filters.highestPrice) return ReportVerdict::Expensive;
    }
    return ReportVerdict::Push;
}

}  // namespace pelko
