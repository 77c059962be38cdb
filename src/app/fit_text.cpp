#include "app/fit_text.h"

#include <vector>

#include "textutil/utf8.h"

namespace pelko {

namespace {

// U+2026 in UTF-8: the sources are compiled to code page 936.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

std::string FitToWidth(std::string_view utf8, double width, const MeasureText& measure) {
    if (measure(utf8) <= width) return std::string(utf8);
    const double room = width - measure(kEllipsis);
    // Where each character ends: a cut lands only there.
    std::vector<size_t> ends;
    for (size_t at = 0; at < utf8.size();) {
        at += DecodeUtf8(utf8, at).length;
        ends.push_back(at);
    }
    // The widths of the starts grow with their length: search for the
    // longest that fits instead of measuring every one of them.
    size_t lo = 0, hi = ends.size();  // ends[0..lo) fit; ends[hi..) do not
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (measure(utf8.substr(0, ends[mid])) <= room) lo = mid + 1;
        else hi = mid;
    }
    std::string out(utf8.substr(0, lo ? ends[lo - 1] : 0));
    out += kEllipsis;
    return out;
}

}  // namespace pelko
