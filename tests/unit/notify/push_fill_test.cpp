// The two messages are filled from their templates in one pass: a value that
// holds a placeholder word goes out as written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "notify/push.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

FeedItem OrdinaryReport() {
    FeedItem r;
    r.article_mall = "京东";
    r.article_url = "https://d/1?a=1&b=2";
    r.article_subtitle = "9.9元";
    r.article_title = "好价";
    r.article_referrals = "小明";
    r.publish_date_lt = "2020-09-13 20:26:40";
    r.article_pic = "https://i/1.jpg";
    r.article_id = "1001";
    return r;
}

// The templates filled the way they were before: two rounds of pairs, each
// applied to the result of the one before.
Text TwoRoundDingTalk(const FeedItem& r) {
    Text message = ReplacePairs(kDingTalkTemplate, {{"简单标题", EscapeJsonText(r.article_mall)},
                                                    {"爆料内容", EscapeJsonText(r.article_title)},
                                                    {"爆料价格", EscapeJsonText(r.article_subtitle)},
                                                    {"爆料时间", EscapeJsonText(r.publish_date_lt)},
                                                    {"爆料人员", EscapeJsonText(r.article_referrals)}});
    return ReplacePairs(message, {{"链接", EscapeJsonText(r.article_url)}, {"图片", EscapeJsonText(r.article_pic)}});
}

Text TwoRoundServerChanMessage(const FeedItem& r) {
    Text message = ReplacePairs(kServerChanTemplate, {{"简单标题", r.article_mall},
                                                      {"爆料内容", r.article_title},
                                                      {"爆料价格", r.article_subtitle},
                                                      {"爆料时间", r.publish_date_lt},
                                                      {"爆料人员", r.article_referrals}});
    return ReplacePairs(message, {{"爆料链接", r.article_url}, {"图片", r.article_pic}});
}

Text ServerChanBodyOf(const Text& title, const Text& message) {
    return "text=" + UrlEncode(title, {}, true) + "&desp=" + UrlEncode(message, {}, true);
}

// Where each value belongs, told apart by markers no placeholder and no
// value holds: the templates filled with the markers, then each marker
// turned into its value.
struct Marked {
    const char* marker;
    Text FeedItem::*member;
};
constexpr Marked kMarked[] = {
    {"@@mall@@", &FeedItem::article_mall},         {"@@title@@", &FeedItem::article_title},
    {"@@subtitle@@", &FeedItem::article_subtitle}, {"@@date@@", &FeedItem::publish_date_lt},
    {"@@referrals@@", &FeedItem::article_referrals}, {"@@url@@", &FeedItem::article_url},
    {"@@pic@@", &FeedItem::article_pic},
};

Text PutValues(Text skeleton, const FeedItem& r, bool jsonEscaped) {
    for (const Marked& m : kMarked) {
        const Text value = jsonEscaped ? EscapeJsonText(r.*m.member) : r.*m.member;
        Text out;
        size_t from = 0;
        for (size_t at; (at = skeleton.find(m.marker, from)) != Text::npos; from = at + std::strlen(m.marker))
            out += skeleton.substr(from, at - from) + value;
        skeleton = out + skeleton.substr(from);
    }
    return skeleton;
}

FeedItem Markers() {
    FeedItem r;
    for (const Marked& m : kMarked) r.*m.member = m.marker;
    return r;
}

TEST(PushFill, TheIssuesTitleGoesOutAsWritten) {
    FeedItem r = OrdinaryReport();
    r.article_title = "高清图片数据链接线";
    const Text ding = DingTalkMessage(r);
    EXPECT_NE(ding.find("- 内容：\r\n高清图片数据链接线\r\n"), Text::npos) << ding;
    EXPECT_EQ(ding.find("高清https"), Text::npos) << ding;
}

// Each value holds placeholder words, of its own template or the other's;
// every message must carry it literally, in its own place only.
TEST(PushFill, ValuesHoldingPlaceholderWordsAreNeverRewritten) {
    struct Case {
        const char* what;
        Text FeedItem::*member;
        Text value;
    } cases[] = {
        {"title with 图片 and 链接", &FeedItem::article_title, "高清图片数据链接线"},
        {"title with 爆料链接", &FeedItem::article_title, "看爆料链接"},
        {"title with every placeholder", &FeedItem::article_title, "简单标题爆料内容爆料价格爆料时间爆料人员爆料链接链接图片"},
        {"shop with 爆料人员", &FeedItem::article_mall, "爆料人员旗舰店"},
        {"shop with 简单标题", &FeedItem::article_mall, "简单标题"},
        {"reporter with 爆料时间", &FeedItem::article_referrals, "爆料时间到"},
        {"price with 爆料内容", &FeedItem::article_subtitle, "爆料内容9元"},
        {"date with 爆料价格", &FeedItem::publish_date_lt, "爆料价格"},
        {"link with 图片", &FeedItem::article_url, "https://d/图片/1"},
        {"picture with 链接", &FeedItem::article_pic, "https://i/链接.jpg"},
        {"picture with 爆料链接", &FeedItem::article_pic, "https://i/爆料链接.jpg"},
    };
    const Text dingSkeleton = TwoRoundDingTalk(Markers());
    const Text scSkeleton = TwoRoundServerChanMessage(Markers());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedItem r = OrdinaryReport();
        r.*c.member = c.value;
        EXPECT_EQ(DingTalkMessage(r), PutValues(dingSkeleton, r, true));
        EXPECT_EQ(ServerChanBody(r), ServerChanBodyOf(r.article_title, PutValues(scSkeleton, r, false)));
    }
}

// With values that hold no placeholder word the bytes are those the two
// rounds of pairs gave.
TEST(PushFill, OrdinaryValuesGiveTheSameBytesAsTwoRoundsOfPairs) {
    std::vector<FeedItem> reports;
    reports.push_back(OrdinaryReport());
    FeedItem quoted = OrdinaryReport();
    quoted.article_title = "say \"hi\"\tand\r\nline back\\slash";
    quoted.article_mall = "天猫超市";
    quoted.article_referrals = "爆料：小红";  // 爆料 alone is no placeholder
    reports.push_back(quoted);
    FeedItem trail = OrdinaryReport();
    trail.article_title = "\x95\x5C 表";  // trail bytes 0x5C of code page 936
    trail.article_subtitle = "\x95\x5C";
    trail.article_url = "https://d/2?q=%E5%A5%BD&x=\xD1\xA1";
    reports.push_back(trail);
    FeedItem empty;
    reports.push_back(empty);
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const FeedItem& r = reports[i];
        EXPECT_EQ(DingTalkMessage(r), TwoRoundDingTalk(r));
        // The form's title goes on one line (the second report's holds a line break).
        EXPECT_EQ(ServerChanBody(r), ServerChanBodyOf(ServerChanTitle(r.article_title), TwoRoundServerChanMessage(r)));
    }
}

}  // namespace
}  // namespace pelko
