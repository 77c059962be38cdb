#include "monitor/keywords.h"

#include <algorithm>

#include "notify/target_route.h"
#include "textutil/fullwidth.h"

namespace pelko {

namespace {

// The marks that part a list inside an option, as in 更多推送's 关键词=.
const char* const kListMarks[] = {",", "，", "、"};
// What a user may have meant as a separator between keywords.
const char* const kLookAlikes[] = {",", "，", "、", "#", "＃", ";", "；"};

// The first of `marks` at a character's start in `text` from `from`: its
// place, with its length in `width`; npos when there is none.
size_t FindMark(std::string_view text, const TextArray& marks, size_t from, size_t& width) {
    for (size_t i = from; i < text.size(); i += CharWidthAt(text, i))
        for (const Text& m : marks)
            if (!m.empty() && text.substr(i, m.size()) == m) {
                width = m.size();
                return i;
            }
    return Text::npos;
}

// `text` cut at every one of `marks`; empty pieces stay.
TextArray CutAt(std::string_view text, const TextArray& marks) {
    TextArray pieces;
    size_t from = 0, width = 0;
    for (size_t at = FindMark(text, marks, from, width);; at = FindMark(text, marks, from, width)) {
        pieces.emplace_back(text.substr(from, at == Text::npos ? Text::npos : at - from));
        if (at == Text::npos) return pieces;
        from = at + width;
    }
}

const TextArray& ListMarks() {
    static const TextArray marks(std::begin(kListMarks), std::end(kListMarks));
    return marks;
}

const TextArray& Bars() {
    static const TextArray bars{"|", "｜"};
    return bars;
}

bool HoldsBar(std::string_view text) {
    size_t width = 0;
    return FindMark(text, Bars(), 0, width) != Text::npos;
}

// A separator with a bar in it leaves no room for options: each piece is a
// keyword as it stands.
bool BarSeparator(const TextArray& marks) { return std::any_of(marks.begin(), marks.end(), HoldsBar); }

bool HasBlankAtAnEnd(const Text& keyword) {
    auto blank = [](std::string_view s) { return s == " " || s == "\t" || s == "\xA1\xA1"; };
    if (keyword.empty()) return false;
    if (blank(std::string_view(keyword).substr(0, CharWidthAt(keyword, 0)))) return true;
    size_t last = 0;
    for (size_t i = 0; i < keyword.size(); i += CharWidthAt(keyword, i)) last = i;
    return blank(std::string_view(keyword).substr(last));
}

TextArray ListOf(const Text& value) {
    TextArray words;
    for (const Text& w : CutAt(value, ListMarks()))
        if (!TrimText(w).empty()) words.push_back(TrimText(w));
    return words;
}

}  // namespace

TextArray KeywordSeparators(const Text& separator) {
    const Text typed = separator.empty() ? Text(",") : separator;
    TextArray marks{typed};
    // One character, typed half- or full-width: its other form cuts too.
    const Text folded = FoldFullWidth(typed);
    if (folded.size() == 1) {
        for (const Text& form : {folded, FullWidthOf(folded[0])})
            if (!form.empty() && form != typed) marks.push_back(form);
        if (folded == ",") marks.push_back("、");
    }
    return marks;
}

TextArray SplitKeywords(const Text& keywordText, const Text& separator) {
    // Each line of the box is a keyword too, whatever the separator: a
    // keyword with a line break inside would match nothing.
    const TextArray marks = KeywordSeparators(separator);
    // A separator that also parts a list would cut a keyword's options.
    const bool listSeparator =
        std::any_of(marks.begin(), marks.end(), [](const Text& m) { return m == ","; });
    const bool optionsRunOn = listSeparator && !BarSeparator(marks);
    TextArray keywords;
    size_t start = 0;
    auto lineEnd = [&](size_t from) { return keywordText.find_first_of("\r\n", from); };
    for (size_t end = lineEnd(0);; end = lineEnd(start)) {
        const std::string_view line =
            std::string_view(keywordText).substr(start, end == Text::npos ? Text::npos : end - start);
        size_t from = 0, width = 0;
        while (from <= line.size()) {
            size_t cut = FindMark(line, marks, from, width);
            // Options begin before the cut: they run to the line's end.
            if (optionsRunOn && HoldsBar(line.substr(from, cut == Text::npos ? Text::npos : cut - from)))
                cut = Text::npos;
            const Text piece(line.substr(from, cut == Text::npos ? Text::npos : cut - from));
            if (!piece.empty()) keywords.push_back(piece);
            if (cut == Text::npos) break;
            from = cut + width;
        }
        if (end == Text::npos) break;
        start = end + 1;
    }
    return keywords;
}

KeywordFilter ReadKeywordOptions(const Text& options, std::vector<OptionProblem>& problems) {
    using What = OptionProblem::What;
    KeywordFilter filter;
    for (const Text& option : CutAt(options, Bars())) {
        if (TrimText(option).empty()) continue;
        const TextArray parts = CutAt(option, {"=", "＝"});
        const Text name = TrimText(parts[0]);
        const Text value = parts.size() == 2 ? TrimText(parts[1]) : Text();
        if (parts.size() != 2 || name.empty()) {
            problems.push_back({What::NotNameValue, OptionProblem::Of::Keyword, option});
        } else if (name == "最高价格") {
            bool ok = true;
            const Opt<double> price = ReadHighestPrice(value, ok);
            if (ok && price) filter.highestPrice = price;
            else
                problems.push_back({What::NoNumber, OptionProblem::Of::Keyword, value});
        } else if (name == "必含" || name == "排除词") {
            TextArray& words = name == "必含" ? filter.mustHold : filter.leaveOut;
            const TextArray got = ListOf(value);
            if (got.empty())
                problems.push_back({What::NoWord, OptionProblem::Of::Keyword, name});
            words.insert(words.end(), got.begin(), got.end());
        } else {
            problems.push_back({What::Unknown, OptionProblem::Of::Keyword, name});
        }
    }
    return filter;
}

KeywordList ReadKeywords(const Text& keywordText, const Text& separator) {
    KeywordList list;
    const bool barSeparator = BarSeparator(KeywordSeparators(separator));
    std::map<Text, bool> withOptions;  // the keywords named so far: whether with options
    for (const Text& piece : SplitKeywords(keywordText, separator)) {
        Text keyword = piece, options;
        if (!barSeparator) SplitRoute(piece, keyword, options);
        if (keyword.empty()) {
            // Options with nothing before them: no keyword to ask for.
            list.doubts.push_back({KeywordDoubt::Kind::Option, piece, {},
                                   {OptionProblem::What::NoKeywordBefore}});
            continue;
        }
        if (HasBlankAtAnEnd(keyword)) list.doubts.push_back({KeywordDoubt::Kind::Blank, keyword, {}, {}});
        for (const char* mark : kLookAlikes) {
            size_t width = 0;
            if (FindMark(keyword, {mark}, 0, width) == Text::npos) continue;
            list.doubts.push_back({KeywordDoubt::Kind::Mark, keyword, mark, {}});
            break;
        }
        const bool hasOptions = !TrimText(options).empty();
        if (const auto seen = withOptions.find(keyword); seen != withOptions.end()) {
            if (hasOptions || seen->second) list.doubts.push_back({KeywordDoubt::Kind::Twice, keyword, {}, {}});
            continue;
        }
        // Asked once a pass: a second query would only repeat the first,
        // and find its reports "new" to the keyword's first pass no more.
        list.keywords.push_back(keyword);
        withOptions[keyword] = hasOptions;
        if (!hasOptions) continue;
        std::vector<OptionProblem> problems;
        list.filters[keyword] = ReadKeywordOptions(options, problems);
        for (OptionProblem& p : problems) list.doubts.push_back({KeywordDoubt::Kind::Option, keyword, {}, std::move(p)});
    }
    return list;
}

}  // namespace pelko
