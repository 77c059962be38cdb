#include "app/deal_list.h"

#include <gtest/gtest.h>

#include "app/open_link.h"
#include "app/window_layout.h"
#include "support/fake_window.h"
#include "support/kinds.h"
#include "support/temp_dir.h"

namespace pelko {
namespace {

using testing::KindOf;

FeedItem Item(const Text& id, const Text& url) {
    return {.article_mall = "京东", .article_url = url, .article_title = "标题" + id, .article_price = "9.9元",
            .article_id = id};
}

class DealListTest : public ::testing::Test {
protected:
    DealList MakeList() {
        return DealList(window, [this](const Text& url) { opened.push_back(url); return opens; },
                        [this] { return now; }, HistoryPath(dir.folder()));
    }
    std::vector<TextArray>& Rows() { return window.lists[Control::列表_爆料]; }

    testing::TempDirectory dir;
    testing::FakeWindow window;
    TextArray opened;
    bool opens = true;  // what the browser's opener answers
    int64_t now = 1700000000000;
};

// Newest first, one cell per column, and a target's cell says why it waits.
TEST_F(DealListTest, ShowsTheNewestFirstWithEachTargetsState) {
    DealList list = MakeList();
    Services services;
    services.bases["ServerChanBase"] = "https://sc.test/x";
    list.SetServices(services);
    list.Load();
    EXPECT_TRUE(Rows().empty());
    list.OnEvent(event::NewReport{Item("1", "https://a.example/1"), {kDingTalkBox, kServerChanBox}, "显卡"});
    list.OnEvent(event::NewReport{Item("2", "https://a.example/2"), {}, "显卡", ReportVerdict::LeftOut, {kDingTalkBox}});
    DeliveryEvent failed;
    failed.target = kServerChanBox;
    failed.item = Item("1", "https://a.example/1");
    failed.reason = ReadStoredFailure("连接 sctapi.ftqq.com 失败");
    list.OnEvent(event::DeliveryFailed{failed});
    DeliveryEvent took = failed;
    took.target = kDingTalkBox;
    list.OnEvent(event::Delivered{took});
    list.OnEvent(event::NewReport{Item("3", "https://a.example/3"), {kServerChanBox}, "显卡"});
    failed.item = Item("3", "https://a.example/3");
    failed.reason = ReadStoredFailure("HTTP 502");
    list.OnEvent(event::DeliveryFailed{failed});
    list.Show();
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[0][6], "待发: sc.test 出错了: 服务暂时有问题, 稍后会自动重试 (HTTP 502)") << "the host named";
    Rows().erase(Rows().begin());
    ASSERT_EQ(Rows().size(), 2u);
    for (const TextArray& row : Rows()) EXPECT_EQ(row.size(), DealListColumns().size());
    // 1 and 2 came in one answer, 1 first: the site lists 1 as the newer.
    EXPECT_EQ(Rows()[1][3], "标题2");
    EXPECT_EQ(Rows()[1][5], "已过滤(排除词)");
    EXPECT_EQ(Rows()[1][6], "未设") << "kept back from the targets set alone";
    EXPECT_EQ(Rows()[1][7], "");
    EXPECT_EQ(Rows()[0][1], "显卡");
    EXPECT_EQ(Rows()[0][2], "京东");
    EXPECT_EQ(Rows()[0][3], "标题1");
    EXPECT_EQ(Rows()[0][4], "9.9元");
    EXPECT_EQ(Rows()[0][5], "已送达");
    EXPECT_EQ(Rows()[0][6], "待发: 连接 sctapi.ftqq.com 失败");
}

// Each cell is one line whatever the report and the failure hold, so that
// no window's list splits a row.
TEST_F(DealListTest, CellsHoldNoLineBreak) {
    HistoryEntry e;
    e.keyword = "显\t卡\t";
    e.item = Item("1", "https://a.example/1");
    e.item.article_mall = "京\r\n东";
    e.item.article_title = "好价\r\n包邮\t到手";
    e.item.article_price = "9.9\n元";
    e.state[1] = DeliveryState::Waiting;
    e.reason[1] = ReadStoredFailure("HTTP 502\r\nbad gateway");
    e.more.push_back({PushTarget{KindOf("bark"), "aaaa", "Bark\nbk"}, DeliveryState::Accepted, {}});
    const TextArray row = DealRow(e, Services());
    ASSERT_EQ(row.size(), DealListColumns().size());
    EXPECT_EQ(row[1], "显 卡 ");
    EXPECT_EQ(row[2], "京 东");
    EXPECT_EQ(row[3], "好价 包邮 到手");
    EXPECT_EQ(row[4], "9.9 元");
    for (const Text& cell : row)
        for (char ch : cell) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << cell;
    EXPECT_NE(row[6].find(" bad gateway"), Text::npos) << row[6];
}

// The column 更多推送 names each line with its state, those still owed
// first, and a failure by the line's own host.
TEST_F(DealListTest, TheLinesOfMoreTargetsShareOneColumn) {
    const PushTarget bark{KindOf("bark"), "aaaa", "Bark bk12…", "https://bark.example.org:8443"};
    const PushTarget wecom{KindOf("wecom"), "bbbb", "企业微信 wk12…"};
    DealList list = MakeList();
    list.Load();
    const FeedItem item = Item("1", "https://a.example/1");
    list.OnEvent(event::NewReport{item, {wecom, bark}, "k"});
    DeliveryEvent d;
    d.item = item;
    d.target = wecom;
    list.OnEvent(event::Delivered{d});
    d.target = bark;
    d.reason = ReadStoredFailure("HTTP 503");
    list.OnEvent(event::DeliveryFailed{d});
    list.OnEvent(event::NewReport{Item("2", "https://a.example/2"), {}, "k", ReportVerdict::Expensive, {wecom, bark}});
    list.Show();
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1][7], "Bark bk12… 待发: bark.example.org 出错了: 服务暂时有问题, 稍后会自动重试 (HTTP 503); "
                            "企业微信 wk12… 已送达");
    EXPECT_EQ(Rows()[0][7], "企业微信 wk12… 已过滤(价格); Bark bk12… 已过滤(价格)");
    EXPECT_EQ(Rows()[0][5], "未设");
}

// A row opens its own report's link; rows that are not there open nothing.
TEST_F(DealListTest, OpeningARowOpensItsReport) {
    DealList list = MakeList();
    list.OnEvent(event::NewReport{Item("1", "https://a.example/1"), {}, "k"});
    list.OnEvent(event::NewReport{Item("2", "https://a.example/2"), {}, "k"});
    EXPECT_TRUE(list.Open(0));
    EXPECT_TRUE(list.Open(1));
    EXPECT_FALSE(list.Open(2));
    // One answer, 1 first: the site lists 1 as the newer, and so does the list.
    EXPECT_EQ(opened, (TextArray{"https://a.example/1", "https://a.example/2"}));
}

// A link that does not open is shown to the user to open by hand; a row that
// is not there says nothing.
TEST_F(DealListTest, ALinkThatDoesNotOpenIsShown) {
    DealList list = MakeList();
    list.OnEvent(event::NewReport{Item("1", "https://a.example/1"), {}, "k"});
    list.OnEvent(event::NewReport{Item("2", "ftp://a.example/2"), {}, "k"});
    opens = false;
    EXPECT_FALSE(list.Open(5));
    EXPECT_TRUE(window.messages.empty());
    EXPECT_FALSE(list.Open(0));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], "没能打开浏览器。请把链接复制到浏览器里打开:\nhttps://a.example/1");
    EXPECT_FALSE(list.Open(1));
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1], "这条爆料的链接不是网页地址, 没有打开:\nftp://a.example/2");
}

// The list starts from what the file holds, so it survives a restart.
TEST_F(DealListTest, StartsFromTheHistoryFile) {
    History h(HistoryPath(dir.folder()));
    h.Apply(event::NewReport{Item("7", "https://a.example/7"), {kDingTalkBox}, "k"}, now);
    ASSERT_TRUE(h.Save());
    DealList list = MakeList();
    list.Load();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][3], "标题7");
    EXPECT_EQ(Rows()[0][5], "待发");
    EXPECT_EQ(Rows()[0][6], "未设");
}

TEST(OpenLink, OnlyWebAddressesAreHandedOn) {
    const struct {
        Text url;
        bool web;
    } cases[] = {
        {"https://deal.example/p/1", true}, {"HTTP://deal.example/", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},     {"", false},                     {"https://a\n--flag", false},
        {"-https://x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebLink(c.url), c.web) << c.url;
}

}  // namespace
}  // namespace pelko
