/*
 * Tests DealNotices, which takes NewReport events and shows desktop notices through a callback,
 * reading time from an injected clock. Reports wait until a PassDone, or until a Tick once enough
 * time has passed. Up to kNoticesOneByOne reports get one notice each, more are merged into one
 * counted notice, and LeftOut and FirstPass reports get none. A quiet-hours function holds
 * everything back until the time it returns.
 */
#include "app/desktop_notices.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

FeedItem Item(int i) {
    return {.article_mall = "京东", .article_url = "https://deal.example/p/" + ToText(i),
            .article_title = "好价" + ToText(i), .article_price = "99元", .article_id = ToText(i)};
}

// The clock lambda reads now, so a test moves time by changing that field; shown keeps each notice
// in the order it was shown.
struct Fixture {
    int64_t now = 1000;
    std::vector<DesktopNotice> shown;
    DealNotices notices{[this](const DesktopNotice& n) { shown.push_back(n); }, [this] { return now; }};

    // Sends reports 1 to n under keyword k with the given verdict, each aimed at the DingTalk box.
    void Found(int n, ReportVerdict verdict = ReportVerdict::Push) {
        for (int i = 1; i <= n; ++i) notices.OnEvent(event::NewReport{Item(i), {kDingTalkBox}, "k", verdict});
    }
};

// A few reports are told one by one, each opening its own link; a burst
// is one notice with the count; reports a filter kept back are not news.
TEST(DealNoticesTest, FewOneByOneABurstAsOneNoticeFilteredNone) {
    const struct {
        const char* what;
        int reports;
        ReportVerdict verdict;
        size_t notices;
    } cases[] = {
        {"one", 1, ReportVerdict::Push, 1},
        {"as many as are told one by one", static_cast<int>(kNoticesOneByOne), ReportVerdict::Push, kNoticesOneByOne},
        {"one more: a burst", static_cast<int>(kNoticesOneByOne) + 1, ReportVerdict::Push, 1},
        {"a hundred", 100, ReportVerdict::Push, 1},
        {"kept back by a filter", 5, ReportVerdict::LeftOut, 0},
        {"taken as seen on a first pass", 5, ReportVerdict::FirstPass, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.Found(c.reports, c.verdict);
        EXPECT_TRUE(f.shown.empty()) << c.what << ": told before the pass ended";
        f.notices.OnEvent(event::PassDone{});
        ASSERT_EQ(f.shown.size(), c.notices) << c.what;
        // With more reports than kNoticesOneByOne, the single notice is counted in its title, has
        // no link and names the first report in its body. Otherwise the first notice is titled by
        // mall and price, and the last one links the n-th report.
        if (c.notices == 1 && c.reports > static_cast<int>(kNoticesOneByOne)) {
            EXPECT_EQ(f.shown[0].title, "新爆料 " + ToText(c.reports) + " 条") << c.what;
            EXPECT_EQ(f.shown[0].link, "") << c.what;
            EXPECT_NE(f.shown[0].body.find("好价1"), Text::npos) << c.what;
        } else if (c.notices > 0) {
            EXPECT_EQ(f.shown[0].title, "新爆料 [京东] 99元");
            EXPECT_EQ(f.shown[0].body, "好价1");
            EXPECT_EQ(f.shown.back().link, "https://deal.example/p/" + ToText(c.reports));
        }
        // A second PassDone with nothing new must show nothing more, so each report is shown only
        // once.
        f.notices.OnEvent(event::PassDone{});
        EXPECT_EQ(f.shown.size(), c.notices) << c.what << ": told twice";
    }
}

// A long pass does not keep its reports back until it ends.
TEST(DealNoticesTest, ALongPassTellsWhatItFoundAfterAWhile) {
    Fixture f;
    f.Found(1);
    // The report came at 1000. At 2000 a Tick shows nothing, and at 3000 it shows the report
    // without any PassDone.
    f.now += 1000;
    f.notices.Tick();
    EXPECT_TRUE(f.shown.empty());
    f.now += 1000;
    f.notices.Tick();
    EXPECT_EQ(f.shown.size(), 1u);
}

// In the quiet hours nothing shows, not even a failing channel; what came
// shows when they end.
TEST(DealNoticesTest, QuietHoursKeepTheNoticesForOneBurstAtTheirEnd) {
    int64_t now = 1000, quietUntil = 5000;
    std::vector<DesktopNotice> shown;
    // The last argument maps a time to the end of quiet hours, or 0 when it is not quiet: here any
    // time before 5000 is quiet until 5000.
    DealNotices notices{[&](const DesktopNotice& n) { shown.push_back(n); }, [&] { return now; }, 2000,
                        [&](int64_t at) { return at < quietUntil ? quietUntil : 0; }};
    for (int i = 1; i <= 2; ++i) {
        notices.OnEvent(event::NewReport{Item(i), {kDingTalkBox}, "k", ReportVerdict::Push});
        notices.OnEvent(event::PassDone{});
    }
    notices.OnEvent(event::NewReport{Item(3), {kDingTalkBox}, "k", ReportVerdict::Push});
    notices.OnEvent(event::ChannelFailing{kDingTalkBox, ReadStoredFailure("errcode 300001"), 0, false});
    notices.Tick();
    EXPECT_TRUE(shown.empty());
    now = quietUntil;
    notices.Tick();
    // At 5000 the held notices come out together: one for the failing channel, plus the three
    // reports one by one, or a single burst notice if kNoticesOneByOne is below 3.
    ASSERT_EQ(shown.size(), 1 + (kNoticesOneByOne >= 3 ? 3u : 1u));
    EXPECT_EQ(shown.front().link, "") << "the failing channel first";
    EXPECT_EQ(shown.back().body, "好价3");
}

}  // namespace
}  // namespace pelko
