/*
 * Reads the options a line of 更多推送 may carry after a bar into a TargetRoute, and tests a keyword
 * against them. SplitRoute cuts the line at its first bar, ASCII or full-width. ReadRoute splits
 * the rest at further bars and each option at its equals sign, and takes 关键词, 最高价格 and 免打扰. It
 * stops at the first option it cannot read and says why in `problem`.
 */
#include "notify/target_route.h"

#include <charconv>

namespace pelko {

namespace {

// The first of `marks` at a character's start in `text` from `from`: its
// place and its length in bytes, or npos.  Walked a character at a time: an
// ASCII mark may be the second byte of a Chinese character.
size_t FindMark(const Text& text, std::initializer_list<const char*> marks, size_t from, size_t& width) {
    for (size_t i = from; i < text.size(); i += CharWidthAt(text, i)) {
        for (const char* mark : marks) {
            const std::string_view m(mark);
            if (text.compare(i, m.size(), m) == 0) {
                width = m.size();
                return i;
            }
        }
    }
    return Text::npos;
}

TextArray SplitAt(const Text& text, std::initializer_list<const char*> marks) {
    TextArray pieces;
    size_t from = 0, width = 0;
    // Empty pieces are kept ("a||b" gives "a", "", "b"), and text with no mark comes back as its
    // one piece, so parts[0] below always exists.
    for (size_t at = FindMark(text, marks, from, width);; at = FindMark(text, marks, from, width)) {
        pieces.push_back(text.substr(from, at == Text::npos ? Text::npos : at - from));
        if (at == Text::npos) return pieces;
        from = at + width;
    }
}

// A price as the box of 最高价格 takes it: digits, maybe with a decimal point.
bool ReadPrice(const Text& text, double& price) {
    // The character check turns away a minus, an exponent and words such as inf that from_chars
    // would read. from_chars must then use every byte, so "1.2.3" fails at its second point.
    if (text.empty() || text.find_first_not_of("0123456789.") != Text::npos) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), price);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadYesNo(const Text& text, bool& value) {
    const bool yes = text == "是" || text == "开" || text == "1";
    const bool no = text == "否" || text == "关" || text == "0";
    // value is set to false for text that is neither; it means something only when true is
    // returned.
    value = yes;
    return yes || no;
}

}  // namespace

void SplitRoute(const Text& line, Text& address, Text& options) {
    size_t width = 0;
    const size_t bar = FindMark(line, {"|", "｜"}, 0, width);
    // With no bar, substr up to npos keeps the whole line and options stay empty.
    address = line.substr(0, bar);
    options = bar == Text::npos ? Text() : line.substr(bar + width);
}

bool ReadRoute(const Text& options, TargetRoute& out, OptionProblem& problem) {
    using What = OptionProblem::What;
    constexpr OptionProblem::Of kOf = OptionProblem::Of::Target;
    TargetRoute route;
    if (TrimText(options).empty()) {
        out = route;
        return true;
    }
    // Non-empty options that end in a bar leave an empty last option, and that option fails as not
    // name=value.
    for (const Text& option : SplitAt(options, {"|", "｜"})) {
        const TextArray parts = SplitAt(option, {"=", "＝"});
        const Text name = TrimText(parts[0]);
        const Text value = parts.size() == 2 ? TrimText(parts[1]) : Text();
        // Exactly two parts are needed, so "a=b=c" is refused as well as a bare name.
        if (parts.size() != 2 || name.empty()) {
            problem = {What::NotNameValue, kOf, option};
            return false;
        }
        if (name == "关键词") {
            // Repeated 关键词 options add to one list. Either width of comma and 、 separate keywords,
            // and blank ones are dropped.
            for (const Text& keyword : SplitAt(value, {",", "，", "、"}))
                if (!TrimText(keyword).empty()) route.keywords.push_back(TrimText(keyword));
            if (route.keywords.empty()) {
                problem = {What::NoKeyword, kOf, {}};
                return false;
            }
        } else if (name == "最高价格") {
            double price = 0;
            if (!ReadPrice(value, price)) {
                problem = {What::NoNumber, kOf, value};
                return false;
            }
            // A later 最高价格 or 免打扰 option overrides an earlier one.
            route.highestPrice = price;
        } else if (name == "免打扰") {
            bool quiet = false;
            if (!ReadYesNo(value, quiet)) {
                problem = {What::NotYesNo, kOf, {}};
                return false;
            }
            route.quiet = quiet;
        } else {
            problem = {What::Unknown, kOf, name};
            return false;
        }
    }
    // out changes only here or for blank options, so a failed read leaves it as it was.
    out = std::move(route);
    return true;
}

bool TakesKeyword(const TargetRoute& route, const Text& keyword) {
    // A route with no keywords takes every keyword.
    if (route.keywords.empty()) return true;
    for (const Text& k : route.keywords)
        if (k.size() == keyword.size() && FindText(keyword, k, {}, 1) == 1) return true;
    return false;
}

}  // namespace pelko
