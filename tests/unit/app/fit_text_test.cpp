#include "app/fit_text.h"

#include <gtest/gtest.h>

#include "support/feed_answer.h"

namespace pelko {
namespace {

using testing::U8;

// Ten pixels a character, or a byte: wide enough to see every cut.
double PerCharacter(std::string_view s) {
    double w = 0;
    for (char c : s) w += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 10 : 0;
    return w;
}
double PerByte(std::string_view s) { return 10.0 * static_cast<double>(s.size()); }

TEST(FitTextTest, CutsWhereTheColumnEndsAndSaysSo) {
    const std::string dots = U8(u8"…");
    struct Case {
        std::string text;
        double width;
        MeasureText measure;
        std::string fitted;
    } cases[] = {
        {"abc", 30, PerCharacter, "abc"},  // exactly as wide as the column: left whole
        {"abcd", 30, PerCharacter, "ab" + dots},
        {"", 0, PerCharacter, ""},
        {"abc", 5, PerCharacter, dots},  // no character fits beside the dots
        {U8(u8"已过滤(排除词)"), 60, PerCharacter, U8(u8"已过滤(排") + dots},
        // The widths of the bytes would allow half a character: it is left out whole.
        {U8(u8"显卡显"), 75, PerByte, U8(u8"显") + dots},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitToWidth(c.text, c.width, c.measure), c.fitted) << c.text << " in " << c.width;
}

}  // namespace
}  // namespace pelko
