/*
 * Checks how keyword text is read: KeywordSeparators gives the separator a user chose plus the
 * marks an input method may type for it, and ReadKeywords splits text by that separator into bare
 * keywords, per-keyword filters taken from options after a bar, and doubts of kind Blank, Mark,
 * Option or Twice. Both tests are table-driven, each row traced with its own label.
 */
#include "monitor/keywords.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

using Kind = KeywordDoubt::Kind;

// An empty separator acts as a comma; a comma or hash also yields its full-width twin (a comma
// also the enumeration mark), while multi-character or other separators come back alone.
TEST(KeywordSeparators, TheSeparatorAndWhatAnInputMethodTypesForIt) {
    const struct {
        Text separator;
        TextArray marks;
    } cases[] = {
        {"", {",", "，", "、"}},      {",", {",", "，", "、"}},  {"，", {"，", ",", "、"}},
        {"#", {"#", "＃"}},            {"＃", {"＃", "#"}},        {" ", {" ", "　"}},
        {"||", {"||"}},                {"、", {"、"}},             {"\r\n", {"\r\n"}},
    };
    for (const auto& c : cases) EXPECT_EQ(KeywordSeparators(c.separator), c.marks) << c.separator;
}

// The keywords as asked, their own filters, and what is said of them.
TEST(ReadKeywords, BareKeywordsOwnFiltersAndDoubts) {
    // Only kind and keyword are compared exactly; a doubt's problem text is just required to be
    // non-empty for Option doubts.
    struct Doubt {
        Kind kind;
        Text keyword;
    };
    const struct {
        const char* what;
        Text text, separator;
        TextArray keywords;
        std::vector<Doubt> doubts;
    } cases[] = {
        {"plain", "显卡#奶粉", "#", {"显卡", "奶粉"}, {}},
        {"options", "显卡|最高价格=3000|必含=4090|排除词=二手,矿#奶粉", "#", {"显卡", "奶粉"}, {}},
        {"options, comma separator", "奶粉,显卡|排除词=二手，矿", ",", {"奶粉", "显卡"}, {}},
        {"full-width bar and equals", "显卡｜最高价格＝3000", "#", {"显卡"}, {}},
        {"blank at an end", " 显卡# 牛奶 #奶粉　", "#", {" 显卡", " 牛奶 ", "奶粉　"},
         {{Kind::Blank, " 显卡"}, {Kind::Blank, " 牛奶 "}, {Kind::Blank, "奶粉　"}}},
        {"blank inside is fine", "RTX 4090", "#", {"RTX 4090"}, {}},
        {"blank before the bar", "显卡 |必含=4090", "#", {"显卡 "}, {{Kind::Blank, "显卡 "}}},
        {"comma with #", "显卡，牛奶#奶粉", "#", {"显卡，牛奶", "奶粉"}, {{Kind::Mark, "显卡，牛奶"}}},
        {"hash with comma", "C#,奶粉", ",", {"C#", "奶粉"}, {{Kind::Mark, "C#"}}},
        {"unknown option", "显卡|最低价格=1", "#", {"显卡"}, {{Kind::Option, "显卡"}}},
        {"price no number", "显卡|最高价格=三千", "#", {"显卡"}, {{Kind::Option, "显卡"}}},
        {"no value", "显卡|必含=", "#", {"显卡"}, {{Kind::Option, "显卡"}}},
        {"no equals", "显卡|4090", "#", {"显卡"}, {{Kind::Option, "显卡"}}},
        {"options, no keyword", "|必含=4090#奶粉", "#", {"奶粉"}, {{Kind::Option, "|必含=4090"}}},
        {"twice with options", "显卡|必含=4090#显卡|必含=3090", "#", {"显卡"}, {{Kind::Twice, "显卡"}}},
        {"twice without", "显卡#显卡", "#", {"显卡"}, {}},
        {"bar separator: no options", "显卡|奶粉", "|", {"显卡", "奶粉"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeywordList list = ReadKeywords(c.text, c.separator);
        EXPECT_EQ(list.keywords, c.keywords);
        // ASSERT rather than EXPECT, so the loop below never indexes list.doubts past its end.
        ASSERT_EQ(list.doubts.size(), c.doubts.size());
        for (size_t i = 0; i < c.doubts.size(); ++i) {
            EXPECT_EQ(list.doubts[i].kind, c.doubts[i].kind) << i;
            EXPECT_EQ(list.doubts[i].keyword, c.doubts[i].keyword) << i;
            // Option doubts must say what was wrong with the option, since the keyword alone does
            // not show it.
            if (c.doubts[i].kind == Kind::Option) EXPECT_FALSE(list.doubts[i].problem.empty()) << i;
        }
    }
}

TEST(ReadKeywords, TheOptionsThatReadAreTakenEachListCutAtAnyListMark) {
    // One input mixes every option with the three list marks ",", "、" and "，", a keyword without
    // options, and a keyword whose price does not read.
    const KeywordList list =
        ReadKeywords("显卡|最高价格=3000|必含=4090|排除词=二手,矿、翻新，拆机#奶粉#主板|最高价格=x|排除词=二手", "#");
    ASSERT_EQ(list.filters.size(), 2u) << "奶粉 has none of its own";
    const KeywordFilter& gpu = list.filters.at("显卡");
    EXPECT_EQ(gpu.highestPrice, 3000);
    EXPECT_EQ(gpu.mustHold, TextArray{"4090"});
    EXPECT_EQ(gpu.leaveOut, (TextArray{"二手", "矿", "翻新", "拆机"}));
    const KeywordFilter& board = list.filters.at("主板");
    // The limit is checked as false, so an unreadable price leaves no limit instead of zero.
    EXPECT_FALSE(board.highestPrice) << "a price that does not read is no limit";
    EXPECT_EQ(board.leaveOut, TextArray{"二手"}) << "the option beside it is taken";
    // The first of a keyword named twice keeps its options.
    EXPECT_EQ(ReadKeywords("显卡|必含=4090#显卡|必含=3090", "#").filters.at("显卡").mustHold, TextArray{"4090"});
}

}  // namespace
}  // namespace pelko
