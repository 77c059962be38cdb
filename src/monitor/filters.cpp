/*
 * Reads prices out of report text and out of typed limits, and decides for each new report whether
 * it is pushed and to which targets. ReadNumber underlies both price readers. JudgeReport gives a
 * verdict from the settings' filters and the keyword's own filters. TakersOf then narrows a Push
 * or Expensive verdict to the targets that take the keyword, where a target's own highest price
 * replaces the settings' one.
 */
#include "monitor/filters.h"

#include <algorithm>

namespace pelko {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A separator of thousands at `at`, "," or the full-width "，": its length, or 0.
size_t SeparatorAt(const Text& text, size_t at) {
    if (text.compare(at, 1, ",") == 0) return 1;
    if (text.compare(at, 2, "，") == 0) return 2;
    return 0;
}

// Three digits at `at` and no fourth one after them.
bool GroupAt(const Text& text, size_t at) {
    // Keeps the digit loop inside the text. "1,29" fails here, so the comma ends the number at 1.
    if (at + 3 > text.size()) return false;
    for (size_t k = at; k < at + 3; ++k)
        if (!IsDigit(text[k])) return false;
    // A fourth digit means no group: "1,2999" stops at "1", and ReadPrice then refuses the ",2999"
    // left over.
    return at + 3 == text.size() || !IsDigit(text[at + 3]);
}

// A plain decimal number at `at` ("12", "12.5", ".5"); advances `at` past it.
// With `thousands`, one to three digits may go on in groups of three after a
// separator ("1,299"); a separator that begins no such group ends the number.
Opt<double> ReadNumber(const Text& text, size_t& at, bool thousands = false) {
    const size_t start = at;
    double value = 0;
    bool digits = false;
    while (at < text.size() && IsDigit(text[at])) value = value * 10 + (text[at++] - '0'), digits = true;
    // Groups may follow only a lead of one to three digits, so in "12345,678" the number ends at
    // the comma.
    if (thousands && at - start >= 1 && at - start <= 3) {
        // The separator is looked for again after each group: "1,299,000" reads as 1, then 1299,
        // then 1299000.
        for (size_t sep = SeparatorAt(text, at); sep && GroupAt(text, at + sep); sep = SeparatorAt(text, at)) {
            at += sep;
            for (const size_t end = at + 3; at < end; ++at) value = value * 10 + (text[at] - '0');
        }
    }
    // The fraction comes after any groups, so "1,299.5" gives 1299.5. A bare ".5" counts because
    // its fraction digits set `digits`.
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        while (at < text.size() && IsDigit(text[at])) value += (text[at++] - '0') * scale, scale /= 10, digits = true;
    }
    // A lone "." or text with no digit puts `at` back, so the caller sees nothing consumed.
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
    // "?" is the half-width yen sign as the list's text reaches us: code page
    // 936 lacks it, so decoding the answer leaves the "?" that stands for
    // any such character.
    for (const char* sign : {"￥", "$", "?"}) {
        // Only the first sign that matches is skipped. Its length is its byte count, so the
        // multi-byte "￥" skips all of its bytes.
        if (TextStartsWith(text, sign)) {
            at = Text(sign).size();
            break;
        }
    }
    while (at < text.size() && text[at] == ' ') ++at;
    Opt<double> price = ReadNumber(text, at, true);
    if (!price) return std::nullopt;
    // Whatever follows "元" or "起" is allowed, so "99元包邮" gives 99. In "99-199元" the number stops
    // at "-", and the "-199元" left over gives none.
    const Text rest = TrimText(text.substr(at));
    // "599起": the least it costs, which is what the highest price weighs.
    if (rest.empty() || TextStartsWith(rest, "元") || TextStartsWith(rest, "起")) return price;
    return std::nullopt;
}

Opt<double> ReadHighestPrice(const Text& typed, bool& ok) {
    const Text text = TrimText(typed);
    ok = true;
    if (text.empty()) return std::nullopt;
    size_t at = 0;
    // No thousands separators here: "1,299" stops at the comma, `at` falls short of the end and
    // the input is refused.
    Opt<double> price = ReadNumber(text, at);
    if (!price || at != text.size()) {
        ok = false;
        return std::nullopt;
    }
    return price;
}

ReportVerdict JudgeReport(const FeedItem& item, const ReportFilters& filters, bool firstPassOfKeyword,
                          const Text& keyword) {
    // Checked before any word, so a first-pass report is FirstPass even when a word would also
    // leave it out.
    if (firstPassOfKeyword && filters.firstPassSeen) return ReportVerdict::FirstPass;
    const auto holdsAny = [&](const TextArray& words) {
        return std::any_of(words.begin(), words.end(), [&](const Text& word) {
            return !word.empty() && (Holds(item.article_title, word) || Holds(item.article_subtitle, word));
        });
    };
    if (holdsAny(filters.leaveOut)) return ReportVerdict::LeftOut;
    // The map is keyed by the keyword exactly as given, so another spelling of it finds no own
    // filters.
    if (const auto own = filters.ofKeyword.find(keyword); own != filters.ofKeyword.end()) {
        const KeywordFilter& f = own->second;
        if (holdsAny(f.leaveOut)) return ReportVerdict::KeywordLeftOut;
        for (const Text& word : f.mustHold)
            if (!word.empty() && !Holds(item.article_title, word) && !Holds(item.article_subtitle, word))
                return ReportVerdict::KeywordLacks;
        // An unreadable price never trips the keyword's limit.
        const Opt<double> price = ReadPrice(item.article_price);
        if (f.highestPrice && price && *price > *f.highestPrice) return ReportVerdict::KeywordExpensive;
    }
    // Checked last, so its Expensive is the one verdict TakersOf may still turn into Push.
    if (filters.highestPrice) {
        const Opt<double> price = ReadPrice(item.article_price);
        if (price && *price > *filters.highestPrice) return ReportVerdict::Expensive;
    }
    return ReportVerdict::Push;
}

TextArray UnwatchedKeywords(const std::vector<TargetAddress>& targets, const TextArray& keywords) {
    TextArray unwatched;
    // Each target keyword is tested against a route built from the watched keywords. The linear
    // find keeps the first-seen order and drops repeats.
    const TargetRoute watched{keywords};
    for (const TargetAddress& to : targets)
        for (const Text& k : to.route.keywords)
            if (!TakesKeyword(watched, k) && std::find(unwatched.begin(), unwatched.end(), k) == unwatched.end())
                unwatched.push_back(k);
    return unwatched;
}

Takers TakersOf(const std::vector<TargetAddress>& targets, const FeedItem& item, const Text& keyword,
                Opt<double> highestPrice, ReportVerdict verdict) {
    Takers takers{{}, verdict};
    // Reports already held back for words, a first pass or a keyword limit get no targets and keep
    // their verdict.
    if (verdict != ReportVerdict::Push && verdict != ReportVerdict::Expensive) return takers;
    const Opt<double> price = ReadPrice(item.article_price);
    // Starting true for Expensive keeps that verdict when no target lets the price through.
    bool priced = verdict == ReportVerdict::Expensive;
    for (const TargetAddress& to : targets) {
        if (!TakesKeyword(to.route, keyword)) continue;
        // A target's own limit replaces the settings' one even when it is higher. With settings
        // 100, target 200 and price 150, the target takes the report and the verdict becomes Push.
        const Opt<double> highest = to.route.highestPrice ? to.route.highestPrice : highestPrice;
        if (price && highest && *price > *highest) {
            priced = true;
            continue;
        }
        takers.targets.push_back(to);
    }
    // When no target takes the keyword at all, `priced` stays false and the result is Push with an
    // empty list.
    takers.verdict = takers.targets.empty() && priced ? ReportVerdict::Expensive : ReportVerdict::Push;
    return takers;
}

}  // namespace pelko
