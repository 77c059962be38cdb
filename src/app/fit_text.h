// Cutting a list cell's text to its column's width, with "…" where it is cut.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pelko {

// Gives the width of a piece of UTF-8 text in the font it is drawn in.
using MeasureText = std::function<double(std::string_view utf8)>;

// The whole of `utf8` when it fits `width`; otherwise the longest start of
// it, whole characters only, that leaves room for "…", with "…" after it
// ("…" alone when not even one character fits).
std::string FitToWidth(std::string_view utf8, double width, const MeasureText& measure);

}  // namespace pelko
