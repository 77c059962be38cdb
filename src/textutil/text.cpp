/*
 * Byte-level work on GBK text and counted byte sets: searching, replacing, splitting, trimming,
 * case mapping, folding full-width forms, and turning numbers into text and back. The functions
 * that must not split a two-byte character step with CharWidthAt, so each position they test is a
 * character boundary. The Left/Right/Mid family and the byte-set functions count plain bytes. The
 * searches share MatchAt, which compares exactly or folds ASCII letters only; positions going in
 * and out are 1-based, and a miss is -1. Text-facing functions cut at the first NUL, while Bytes
 * keep their zeros.
 */
#include "textutil/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "textutil/fullwidth.h"

namespace pelko {

namespace {

// Bytes of 0x80 and up are negative in a signed char, so comparing them with constants such as
// 0xA3 needs the unsigned value.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Only 'A' to 'Z' move, by 32 to lower case; every other byte, including those of 0x80 and up,
// comes back unchanged.
inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Without regard to case only ASCII letters compare alike: `sub` is walked a
// character at a time, and a two-byte character compares exactly, so its
// second byte (often an ASCII letter's value: 網 is BE 57, 緒 BE 77) is never
// folded.  A match begins on a character boundary of `text`, and its lead
// bytes are equal, so the characters of both line up.
bool MatchAt(std::string_view text, size_t at, std::string_view sub, bool ignoreCase) {
    // This comes first so that neither memcmp nor the loop below, which reads text[at + k + 1],
    // goes past the end of `text`.
    if (at + sub.size() > text.size()) return false;
    if (!ignoreCase) return std::memcmp(text.data() + at, sub.data(), sub.size()) == 0;
    for (size_t k = 0; k < sub.size();) {
        // The width is taken from `sub`, so a lead byte at the very end of `sub` counts as one
        // byte and is compared with folding.
        const size_t w = CharWidthAt(sub, k);
        if (w == 2) {
            if (text[at + k] != sub[k] || text[at + k + 1] != sub[k + 1]) return false;
        } else if (FoldAscii(text[at + k]) != FoldAscii(sub[k])) {
            return false;
        }
        k += w;
    }
    return true;
}

// Only one-byte characters are mapped. A two-byte character whose trail byte equals an ASCII
// letter (網 is BE 57) keeps it, so "ab網" upper-cased is "AB網".
Text MapAsciiCase(std::string_view text, bool upper) {
    Text out(text);
    for (size_t i = 0; i < out.size();) {
        size_t w = CharWidthAt(out, i);
        if (w == 1) {
            char& c = out[i];
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        i += w;
    }
    return out;
}

}  // namespace

// A trail byte of A1–FE after A3 loses 0x80, so A3 C1 becomes 0x41. A1 A1 becomes a blank, A1 AB
// becomes '~', and A1 EE or A1 EF becomes '*'. Every other two-byte character and every single
// byte is copied as it is.
Text FoldFullWidth(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t w = CharWidthAt(text, i);
        if (w == 2) {
            unsigned char a = U(text[i]), b = U(text[i + 1]);
            if (a == 0xA3 && b >= 0xA1 && b <= 0xFE) out += static_cast<char>(b - 0x80);
            else if (a == 0xA1 && b == 0xA1) out += ' ';
            else if (a == 0xA1 && b == 0xAB) out += '~';
            else if (a == 0xA1 && (b == 0xEE || b == 0xEF)) out += '*';
            else out.append(text.substr(i, 2));
        } else {
            out += text[i];
        }
        i += w;
    }
    return out;
}

// This reverses the A3 row: a byte in 0x21–0x7E gains 0x80 behind lead byte A3, so 0x41 gives A3
// C1, and a blank gives A1 A1. Control bytes give empty, and so do bytes of 0x80 and up, which are
// negative as char and fail the range test.
Text FullWidthOf(char c) {
    if (c == ' ') return "\xA1\xA1";
    if (c < 0x21 || c > 0x7E) return {};
    return {static_cast<char>(0xA3), static_cast<char>(U(c) + 0x80)};
}

int TextLength(std::string_view text) {
    // A Text ends at its first NUL.
    return static_cast<int>(strnlen(text.data(), text.size()));
}

// std::string compare ranks bytes as unsigned char, so a two-byte character sorts after any ASCII
// byte. Only the sign is kept, so callers get exactly -1, 0 or 1.
int CompareText(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool TextStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The count is in bytes; substr clamps a count past the end, so LeftText("abc", 10) is "abc".
Text LeftText(std::string_view text, int n) {
    if (n <= 0) return {};
    return Text(text.substr(0, static_cast<size_t>(n)));
}

Text RightText(std::string_view text, int n) {
    if (n <= 0) return {};
    // The clamp keeps the substring's start from going below 0, so RightText("abc", 10) is "abc".
    size_t k = std::min(text.size(), static_cast<size_t>(n));
    return Text(text.substr(text.size() - k));
}

// A 1-based `start` outside the text gives empty. A count past the end is clamped by substr, so
// MidText("abcdef", 5, 9) is "ef".
Text MidText(std::string_view text, int start, int n) {
    if (start < 1 || static_cast<size_t>(start) > text.size() || n <= 0) return {};
    return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Text BlankText(int n) { return n < 1 ? Text() : Text(static_cast<size_t>(n), ' '); }

// Only the low byte of `code` is kept, so 0x141 gives 0x41. A zero byte yields empty, since a Text
// ends at its first NUL.
Text CharFromCode(int code) {
    char c = static_cast<char>(code & 0xFF);
    return c == 0 ? Text() : Text(1, c);
}

// The byte at a 1-based position (1 by default) is read as a signed char, so a lead byte such as
// 0xC4 comes back as -60. A position outside the text gives 0.
int CharCode(std::string_view text, Opt<int> position) {
    int p = position.value_or(1);
    if (p < 1 || static_cast<size_t>(p) > text.size()) return 0;
    return static_cast<signed char>(text[static_cast<size_t>(p - 1)]);
}

Text ToUpperText(std::string_view text) { return MapAsciiCase(text, true); }
Text ToLowerText(std::string_view text) { return MapAsciiCase(text, false); }

// The only blanks here are the ASCII space and the two-byte A1 A1; tabs and line breaks are kept.
// The walk goes by characters, so an A1 that is another character's trail byte is never taken for
// half a blank.
Text TrimText(std::string_view text) {
    auto isBlankAt = [&](size_t i, size_t w) {
        return (w == 1 && text[i] == ' ') || (w == 2 && U(text[i]) == 0xA1 && U(text[i + 1]) == 0xA1);
    };
    // `end` follows the last non-blank character seen, so trailing blanks fall outside it without
    // a second, backward walk.
    size_t begin = 0, end = 0;  // [begin, end) is the kept part
    bool seenNonBlank = false;
    for (size_t i = 0; i < text.size();) {
        size_t w = CharWidthAt(text, i);
        if (!isBlankAt(i, w)) {
            if (!seenNonBlank) begin = i;
            seenNonBlank = true;
            end = i + w;
        }
        i += w;
    }
    return seenNonBlank ? Text(text.substr(begin, end - begin)) : Text();
}

// A start below 1 counts as 1, and a start past the last byte finds nothing. The scan then moves a
// character at a time, so only matches on a character boundary are reported, and the first one
// wins.
int FindText(std::string_view text, std::string_view sub, Opt<int> start, int ignoreCase) {
    size_t from = 0;
    if (start) {
        int s = *start < 1 ? 1 : *start;
        if (static_cast<size_t>(s) > text.size()) return -1;
        from = static_cast<size_t>(s - 1);
    }
    // An empty `sub` is found at 1 whenever the search region holds a byte, and not found
    // otherwise.
    if (sub.empty()) return from < text.size() ? 1 : -1;
    for (size_t i = from; i + sub.size() <= text.size(); i += CharWidthAt(text, i))
        if (MatchAt(text, i, sub, ignoreCase == 1)) return static_cast<int>(i + 1);
    return -1;
}

// Only the bytes before `start` are searched: with a start of 5 the region is the first four
// bytes, and a match must fit inside it. GBK cannot be walked backward reliably, so the region is
// scanned forward and the last match is kept. "abab" searched for "ab" gives 3.
int FindTextReverse(std::string_view text, std::string_view sub, Opt<int> start, int ignoreCase) {
    size_t region = text.size();
    if (start) region = *start <= 1 ? 0 : std::min(text.size(), static_cast<size_t>(*start - 1));
    std::string_view r = text.substr(0, region);
    if (sub.empty()) return r.empty() ? -1 : 1;
    int found = -1;
    for (size_t i = 0; i + sub.size() <= r.size(); i += CharWidthAt(r, i))
        if (MatchAt(r, i, sub, ignoreCase == 1)) found = static_cast<int>(i + 1);
    return found;
}

Text ReplaceText(std::string_view text, std::string_view sub, Opt<Text> replacement, Opt<int> start,
                 Opt<int> count, bool caseSensitive) {
    // The bytes before `start` are copied untouched. A count of 0 returns the text unchanged; a
    // negative or absent count replaces every match.
    int s = start.value_or(1);
    if (s < 1) s = 1;
    if (text.empty() || sub.empty() || static_cast<size_t>(s - 1) >= text.size() || (count && *count == 0))
        return Text(text);
    const Text& rep = replacement ? *replacement : Text();
    long limit = (count && *count > 0) ? *count : -1;
    Text out(text.substr(0, static_cast<size_t>(s - 1)));
    size_t i = static_cast<size_t>(s - 1);
    long made = 0;
    // Matches never overlap, because the scan resumes after each one, so replacing "aa" in "aaa"
    // with "b" gives "ba". A byte that starts no match is copied with its trail byte, which keeps
    // the next test on a character boundary.
    while (i + sub.size() <= text.size()) {
        if (MatchAt(text, i, sub, !caseSensitive)) {
            out += rep;
            i += sub.size();
            if (limit > 0 && ++made == limit) break;
        } else {
            size_t w = CharWidthAt(text, i);
            out.append(text.substr(i, w));
            i += w;
        }
    }
    // This copies what is left once the count is reached, or the last bytes, which are too few to
    // hold `sub`; min keeps the offset inside the text.
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

TextArray SplitText(std::string_view text, Opt<Text> separator, Opt<int> maxItems) {
    const Text sep = separator.value_or(",");
    // A maxItems of 0 or below gives no items; without it there is no limit. The separator is
    // matched exactly and defaults to a comma.
    long limit = maxItems ? (*maxItems < 0 ? 0 : *maxItems) : -1;
    TextArray items;
    if (text.empty() || limit == 0) return items;
    if (sep.empty()) return {Text(text)};
    size_t cut = 0;
    for (size_t i = 0; i < text.size();) {
        if (MatchAt(text, i, sep, false)) {
            items.emplace_back(text.substr(cut, i - cut));
            // At the limit the rest of the text is dropped rather than added as a last item:
            // SplitText("a,b,c", ",", 2) gives {"a", "b"}.
            if (limit > 0 && static_cast<long>(items.size()) == limit) return items;
            i += sep.size();
            cut = i;
        } else {
            i += CharWidthAt(text, i);
        }
    }
    // A separator at the very end adds no empty last item, but one at the start does: "a," gives
    // {"a"}, and ",a" gives {"", "a"}.
    if (cut < text.size()) items.emplace_back(text.substr(cut));
    return items;
}

Text OneLineText(std::string_view text) {
    // Byte by byte: a whole character's trail byte is 0x40 or more, so it is
    // never taken for a control byte.  A control byte after a stray lead
    // byte is no trail byte either: the converter writes it out as it is, so
    // it is blanked all the same.
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Skipping the CR of a CR LF pair leaves its LF as the single blank; a lone CR still
        // becomes a blank below.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
        out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    return out;
}

Text LeadingChars(std::string_view text, size_t n) {
    size_t cut = 0;
    // Each step takes a whole character, so "a網b" with n 2 gives "a網", three bytes. A text shorter
    // than n comes back whole.
    for (; cut < text.size() && n > 0; --n) cut += CharWidthAt(text, cut);
    return Text(text.substr(0, cut));
}

// A lead byte at the very end has no trail byte and counts as a character by itself.
size_t CharCount(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i += CharWidthAt(text, i)) ++n;
    return n;
}

int32_t TextToInt(std::string_view text) {
    // Full-width digits, signs and blanks are folded to ASCII first, so A3 B1 reads as the digit
    // 1. Leading whitespace and one sign are skipped, digits are read up to the first other byte,
    // and no digits gives 0.
    Text t = FoldFullWidth(text);
    size_t i = 0;
    while (i < t.size() && std::strchr(" \t\n\v\f\r", t[i]) && t[i] != '\0') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    uint32_t value = 0;
    // The sum is kept in uint32_t, so a value past 32 bits wraps modulo 2^32. Negation uses the
    // same arithmetic, so "-5" becomes 0u - 5 and is then read back as -5.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(t[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// NaN, infinities and values beyond about the int64_t range give 0. Other values are truncated
// toward zero and keep only their low 32 bits: 3e9 becomes -1294967296, and -2.7 becomes -2.
int32_t TextToInt(double value) {
    if (!std::isfinite(value)) return 0;
    double t = std::trunc(value);
    if (t >= 9.2e18 || t <= -9.2e18) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(t)));
}

Text ToText(int value) { return std::to_string(value); }
Text ToText(int64_t value) { return std::to_string(value); }

Text ToText(double value) {
    // "%.13g", but with "." whatever the C locale says.
    char buf[64];
    // General format with precision 13 gives "0.1" for 0.1 and "1e+20" for 1e20.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
    if (ec != std::errc()) return {};
    return Text(buf, end);
}

// c_str() cuts the reading at the first zero byte, so Bytes holding "ab\0cd" give "ab".
Text ToText(const Bytes& bytes) { return Text(bytes.c_str()); }
Text ToText(const Text& text) { return text; }
Text ToText(const char* text) { return text ? Text(text) : Text(); }

// The cast to unsigned prints a negative value's two's-complement bits: with a 32-bit int, -1
// gives "FFFFFFFF".
Text ToHexText(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    return buf;
}

// Only the bytes before the first NUL are kept, matching TextLength's view of a Text.
Bytes ToBytes(std::string_view text) { return Bytes(std::string(text.substr(0, strnlen(text.data(), text.size())))); }

int BytesLength(const Bytes& bytes) { return static_cast<int>(bytes.size()); }

Bytes BytesLeft(const Bytes& bytes, int n) {
    if (n < 0) return {};
    return Bytes(bytes.substr(0, static_cast<size_t>(n)));
}

Bytes BytesMid(const Bytes& bytes, int start, int n) {
    // The start is clamped to 1 through size + 1, so 0 reads from the first byte, and a start past
    // the end reads from the end and yields empty.
    long s = std::clamp<long>(start, 1, static_cast<long>(bytes.size()) + 1);
    if (n < 0) n = 0;
    return Bytes(bytes.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n)));
}

// Unlike ReplaceText, this searches with std::string::find, so a match may begin on any byte, a
// trail byte included. The start, count and no-overlap rules are the same.
Bytes ReplaceBytes(const Bytes& bytes, std::string_view find, Opt<std::string> replacement, Opt<int> start,
                   Opt<int> count) {
    int s = start.value_or(1);
    if (s < 1) s = 1;
    if (bytes.empty() || find.empty() || static_cast<size_t>(s) > bytes.size() || (count && *count == 0))
        return bytes;
    const std::string& rep = replacement ? *replacement : std::string();
    long limit = (count && *count > 0) ? *count : -1;
    Bytes out(bytes.substr(0, static_cast<size_t>(s - 1)));
    size_t i = static_cast<size_t>(s - 1);
    long made = 0;
    while (i < bytes.size()) {
        size_t at = bytes.find(find, i);
        if (at == std::string::npos) break;
        out.append(bytes, i, at - i);
        out += rep;
        i = at + find.size();
        if (limit > 0 && ++made == limit) break;
    }
    out.append(bytes, std::min(i, bytes.size()));
    return out;
}

// The bytes are zeros, not blanks: a Bytes can hold them where a Text cannot.
Bytes BlankBytes(int n) { return n <= 0 ? Bytes() : Bytes(std::string(static_cast<size_t>(n), '\0')); }

// The first n bytes are compared as unsigned values, and a set shorter than n reads as if padded
// with zeros. So "a" and "a\0" are equal for n 2, and an n of 0 or below gives 0.
int CompareBytes(const Bytes& a, const Bytes& b, int n) {
    for (int i = 0; i < n; ++i) {
        unsigned x = static_cast<size_t>(i) < a.size() ? U(a[i]) : 0u;
        unsigned y = static_cast<size_t>(i) < b.size() ? U(b[i]) : 0u;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace pelko
