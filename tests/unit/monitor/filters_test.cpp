#include "monitor/filters.h"

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "support/kinds.h"

namespace pelko {
namespace {

using testing::KindOf;

TEST(ReadPrice, ANumberWithASignBeforeAndYuanAfterIsAPrice) {
    const struct {
        Text text;
        Opt<double> price;
    } cases[] = {
        {"99", 99},           {"99.5", 99.5},         {" 12.30 ", 12.3},     {"￥199", 199},
        {"$5", 5},            {"99元包邮", 99},        {"4.9元（需用券）", 4.9}, {"￥ 8元", 8},
        {".5", 0.5},          {"", std::nullopt},     {"免费", std::nullopt}, {"2件8折", std::nullopt},
        {"99-199元", std::nullopt}, {"约99", std::nullopt}, {"￥", std::nullopt}, {"1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        const Opt<double> got = ReadPrice(c.text);
        ASSERT_EQ(got.has_value(), c.price.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.price) << c.text;
        }
    }
}

// How the site writes prices besides the plain form, as the list's answer
// reaches the filter: read into the number a buyer pays at least.  A range
// stays unread (pushed whatever the highest price).
TEST(ReadPrice, SignsOfEitherWidthThousandsAndAFromPrice) {
    const struct {
        Text text;
        Opt<double> price;
    } cases[] = {
        {"?599", 599},                 // the half-width yen sign, decoded into code page 936
        {"? 599元", 599},
        {"￥1,299", 1299},
        {"1,299", 1299},
        {"1，299", 1299},             // the full-width comma
        {"12,345,678.5元", 12345678.5},
        {"1,299起", 1299},
        {"599起", 599},
        {"￥599起", 599},
        {"599元起", 599},
        {"599 起", 599},
        {"1,29", std::nullopt},       // no group of three: not a thousands separator
        {"1,2999", std::nullopt},
        {"1299,000", std::nullopt},   // four digits before the first separator
        {",299", std::nullopt},
        {"1,,299", std::nullopt},
        {"599-699", std::nullopt},
        {"599起-699", 599},
        {"?", std::nullopt},
        {"??599", std::nullopt},
        {"起599", std::nullopt},
    };
    for (const auto& c : cases) {
        const Opt<double> got = ReadPrice(c.text);
        ASSERT_EQ(got.has_value(), c.price.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.price) << c.text;
        }
    }
}

// The answer's own forms of the half-width yen sign, escaped and not, read
// as the feed reads them, and kept back by a highest price of 500.
TEST(ReadPrice, TheHalfWidthYenSignAsTheListSendsIt) {
    for (const char* answer : {R"({"p":"\u00a5599"})", "{\"p\":\"\xC2\xA5" "599\"}", R"({"p":"\uffe5599"})"}) {
        JsonDocument document;
        ASSERT_TRUE(document.LoadUtf8(answer)) << answer;
        const Text price = document.GetText("p");
        EXPECT_EQ(ReadPrice(price), Opt<double>(599)) << answer;
        const ReportFilters filters{.highestPrice = 500};
        EXPECT_EQ(JudgeReport({.article_title = "t", .article_price = price}, filters, false),
                  ReportVerdict::Expensive)
            << answer;
    }
}

TEST(ReadHighestPrice, EmptyIsNoLimitAndAnythingButANumberIsRefused) {
    const struct {
        Text typed;
        bool ok;
        Opt<double> price;
    } cases[] = {
        {"", true, std::nullopt}, {"  ", true, std::nullopt}, {"199", true, 199}, {" 99.5 ", true, 99.5},
        {"0", true, 0},           {"abc", false, std::nullopt}, {"99元", false, std::nullopt},
        {"-5", false, std::nullopt}, {"1,000", false, std::nullopt},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        const Opt<double> got = ReadHighestPrice(c.typed, ok);
        EXPECT_EQ(ok, c.ok) << c.typed;
        ASSERT_EQ(got.has_value(), c.price.has_value()) << c.typed;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.price) << c.typed;
        }
    }
}

TEST(JudgeReport, WordsInTitleOrSubtitleThenPriceThenTheFirstPass) {
    const ReportFilters filters{.leaveOut = {"鼠标垫", "pad"}, .highestPrice = 100, .firstPassSeen = false};
    ReportFilters firstPassToo = filters;
    firstPassToo.firstPassSeen = true;
    const struct {
        const char* what;
        FeedItem item;
        const ReportFilters& filters;
        bool firstPass;
        ReportVerdict verdict;
    } cases[] = {
        {"plain", {.article_title = "罗技鼠标", .article_price = "99"}, filters, false, ReportVerdict::Push},
        {"word in title", {.article_title = "罗技鼠标垫", .article_price = "9"}, filters, false, ReportVerdict::LeftOut},
        {"word in subtitle", {.article_subtitle = "送鼠标垫", .article_title = "鼠标"}, filters, false,
         ReportVerdict::LeftOut},
        {"ASCII case folded", {.article_title = "Mouse PAD XL"}, filters, false, ReportVerdict::LeftOut},
        {"above the price", {.article_title = "鼠标", .article_price = "100.01元"}, filters, false,
         ReportVerdict::Expensive},
        {"at the price", {.article_title = "鼠标", .article_price = "100"}, filters, false, ReportVerdict::Push},
        {"no readable price", {.article_title = "鼠标", .article_price = "2件8折"}, filters, false,
         ReportVerdict::Push},
        {"first pass, option off", {.article_title = "鼠标"}, filters, true, ReportVerdict::Push},
        {"first pass, option on", {.article_title = "鼠标垫"}, firstPassToo, true, ReportVerdict::FirstPass},
        {"later pass, option on", {.article_title = "鼠标"}, firstPassToo, false, ReportVerdict::Push},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeReport(c.item, c.filters, c.firstPass), c.verdict) << c.what;
}

// A keyword's own filters weigh only what that keyword found, after the
// settings' words and before the settings' price, which a target may lift.
TEST(JudgeReport, AKeywordsOwnFiltersOnTopOfTheSettings) {
    ReportFilters filters{.leaveOut = {"翻新"}, .highestPrice = 5000};
    filters.ofKeyword["显卡"] = {.mustHold = {"4090", "RTX"}, .leaveOut = {"二手", "矿"}, .highestPrice = 3000};
    const struct {
        const char* what;
        Text keyword;
        FeedItem item;
        ReportVerdict verdict;
    } cases[] = {
        {"holds both", "显卡", {.article_title = "rtx 4090", .article_price = "2999"}, ReportVerdict::Push},
        {"one in the subtitle", "显卡", {.article_subtitle = "RTX", .article_title = "4090"}, ReportVerdict::Push},
        {"lacks one", "显卡", {.article_title = "RTX 4080"}, ReportVerdict::KeywordLacks},
        {"own word", "显卡", {.article_title = "RTX 4090 矿卡"}, ReportVerdict::KeywordLeftOut},
        {"settings' word first", "显卡", {.article_title = "RTX 4090 翻新 矿"}, ReportVerdict::LeftOut},
        {"own price", "显卡", {.article_title = "RTX 4090", .article_price = "3500"}, ReportVerdict::KeywordExpensive},
        {"settings' price", "显卡", {.article_title = "RTX 4090", .article_price = "5500"},
         ReportVerdict::KeywordExpensive},
        {"another keyword", "奶粉", {.article_title = "二手", .article_price = "3500"}, ReportVerdict::Push},
        {"another keyword, settings' price", "奶粉", {.article_price = "5500"}, ReportVerdict::Expensive},
        {"no keyword", "", {.article_title = "矿"}, ReportVerdict::Push},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeReport(c.item, filters, false, c.keyword), c.verdict) << c.what;
    // A target's own price lifts the settings' but never the keyword's own.
    TargetAddress rich{.target = {KindOf("bark"), "t"}, .token = "t"};
    rich.route.highestPrice = 10000;
    EXPECT_TRUE(TakersOf({rich}, {.article_price = "3500"}, "显卡", 5000, ReportVerdict::KeywordExpensive).targets.empty());
    EXPECT_EQ(TakersOf({rich}, {.article_price = "5500"}, "奶粉", 5000, ReportVerdict::Expensive).targets.size(), 1u);
}

// A word is matched on character boundaries: the second byte of one
// character and the first of the next do not make a third.
TEST(JudgeReport, WordsMatchWholeCharactersOnly) {
    // "薄" is B1A1 and "∥" A1CE: "薄∥" holds the bytes A1A1 ("　") across the seam.
    const ReportFilters filters{.leaveOut = {"\xA1\xA1"}};
    EXPECT_EQ(JudgeReport({.article_title = "\xB1\xA1\xA1\xCE"}, filters, false), ReportVerdict::Push);
    EXPECT_EQ(JudgeReport({.article_title = "a\xA1\xA1"}, filters, false), ReportVerdict::LeftOut);
}

// Traditional characters whose second bytes differ as an ASCII letter's
// case does (網 BE 57, 緒 BE 77): the word that keeps a report back, the
// keyword a target takes and the check for keywords nobody watches tell
// them apart.
TEST(Filters, CharactersThatDifferInATrailBytesCaseAreDifferent) {
    const struct {
        Text watched, other;
    } pairs[] = {{"網卡", "緒卡"}, {"鍵盤", "鎖盤"}, {"結果", "統果"}, {"進口", "適口"}};
    for (const auto& p : pairs) {
        const ReportFilters filters{.leaveOut = {p.other}};
        EXPECT_EQ(JudgeReport({.article_title = "機械" + p.watched + " 好價"}, filters, false), ReportVerdict::Push)
            << p.other;
        EXPECT_EQ(JudgeReport({.article_title = "機械" + p.other + " 好價"}, filters, false), ReportVerdict::LeftOut)
            << p.other;
        TargetAddress to{.target = {KindOf("bark"), "t"}, .token = "t"};
        to.route.keywords = {p.other};
        EXPECT_FALSE(TakesKeyword(to.route, p.watched)) << p.other;
        EXPECT_TRUE(TakesKeyword(to.route, p.other)) << p.other;
        EXPECT_EQ(UnwatchedKeywords({to}, {p.watched}), TextArray{p.other});
    }
    TargetAddress rtx{.target = {KindOf("bark"), "t"}, .token = "t"};
    rtx.route.keywords = {"rtx網卡"};
    EXPECT_TRUE(TakesKeyword(rtx.route, "RTX網卡"));  // ASCII letters still fold
    EXPECT_FALSE(TakesKeyword(rtx.route, "RTX緒卡"));
}

// A target's own highest price stands in for the settings' one; the
// verdict says Expensive only when the price kept the report from every
// target that takes its keyword.
TEST(TakersOf, KeywordsAndOwnPricesChooseTheTargetsAndTheVerdict) {
    auto target = [](const char* token, TextArray keywords, Opt<double> price) {
        TargetAddress to{.target = {KindOf("bark"), token}, .token = token};
        to.route = {std::move(keywords), price, {}};
        return to;
    };
    const std::vector<TargetAddress> targets = {target("all", {}, {}), target("milk", {"奶粉"}, 500),
                                                target("gpu", {"显卡", "rtx"}, {})};
    struct Case {
        const char* keyword;
        const char* price;
        Opt<double> highest;
        ReportVerdict judged;
        Text takers;
        ReportVerdict verdict;
    } cases[] = {
        {"奶粉", "100", {}, ReportVerdict::Push, "all milk", ReportVerdict::Push},
        {"RTX", "100", {}, ReportVerdict::Push, "all gpu", ReportVerdict::Push},
        {"奶粉", "300", 200, ReportVerdict::Expensive, "milk", ReportVerdict::Push},
        {"奶粉", "600", {}, ReportVerdict::Push, "all", ReportVerdict::Push},
        {"显卡", "300", 200, ReportVerdict::Expensive, "", ReportVerdict::Expensive},
        {"其他", "1", {}, ReportVerdict::Push, "all", ReportVerdict::Push},
        {"奶粉", "1", {}, ReportVerdict::LeftOut, "", ReportVerdict::LeftOut},
        {"奶粉", "1", {}, ReportVerdict::FirstPass, "", ReportVerdict::FirstPass},
    };
    for (const Case& c : cases) {
        const Takers t = TakersOf(targets, {.article_price = c.price}, c.keyword, c.highest, c.judged);
        Text names;
        for (const TargetAddress& to : t.targets) names += (names.empty() ? "" : " ") + to.token;
        EXPECT_EQ(names, c.takers) << c.keyword << " " << c.price;
        EXPECT_EQ(t.verdict, c.verdict) << c.keyword << " " << c.price;
    }
    EXPECT_EQ(TakersOf({}, {.article_price = "9"}, "k", 5, ReportVerdict::Expensive).verdict, ReportVerdict::Expensive);
    EXPECT_EQ(UnwatchedKeywords(targets, {"奶粉", "RTX"}), TextArray{"显卡"});
}

}  // namespace
}  // namespace pelko
