// The boxes' two messages are filled from their fixed forms in one pass: a
// value that holds a placeholder word goes out as written, in its own place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "notify/push.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"
#include "support/form_fields.h"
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

// Where each value belongs, told apart by markers no placeholder and no
// value holds: the messages filled with the markers, then each marker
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

// `skeleton` in UTF-8 with each marker replaced by its value, JSON-escaped when asked.
std::string PutValues(std::string skeleton, const FeedItem& r, bool jsonEscaped) {
    for (const Marked& m : kMarked) {
        const std::string value = AnsiToUtf8(jsonEscaped ? EscapeJsonText(r.*m.member) : r.*m.member);
        std::string out;
        size_t from = 0;
        for (size_t at; (at = skeleton.find(m.marker, from)) != std::string::npos; from = at + std::strlen(m.marker))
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

std::string DingTalkBody(const FeedItem& r) {
    return KindInfo(TargetKind::DingTalk).single(BoxAddress(TargetKind::DingTalk, "TOK", ""), r, 0).body;
}

// ServerChan's form: its title and its text, each decoded to UTF-8.
struct Form {
    std::string text, desp;
};

Form ServerChanForm(const FeedItem& r) {
    const std::string body =
        KindInfo(TargetKind::ServerChan).single(BoxAddress(TargetKind::ServerChan, "SCT1", ""), r, 0).body;
    return {testing::FormField(body, "text"), testing::FormField(body, "desp")};
}

TEST(PushFill, TheIssuesTitleGoesOutAsWritten) {
    FeedItem r = OrdinaryReport();
    r.article_title = "高清图片数据链接线";
    const std::string ding = DingTalkBody(r);
    EXPECT_NE(ding.find(AnsiToUtf8("- 内容：\r\n高清图片数据链接线\r\n")), std::string::npos) << ding;
    EXPECT_EQ(ding.find(AnsiToUtf8("高清https")), std::string::npos) << ding;
}

// Values that hold placeholder words, of their own message or the other's,
// and values that hold quotes, line breaks and trail bytes 0x5C: every
// message carries each literally, in its own place only.
TEST(PushFill, EveryValueGoesOutAsWrittenInItsOwnPlace) {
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
        {"reporter with 爆料 alone, no placeholder", &FeedItem::article_referrals, "爆料：小红"},
        {"price with 爆料内容", &FeedItem::article_subtitle, "爆料内容9元"},
        {"date with 爆料价格", &FeedItem::publish_date_lt, "爆料价格"},
        {"link with 图片", &FeedItem::article_url, "https://d/图片/1"},
        {"picture with 链接", &FeedItem::article_pic, "https://i/链接.jpg"},
        {"picture with 爆料链接", &FeedItem::article_pic, "https://i/爆料链接.jpg"},
        {"title with quotes, tab and line break", &FeedItem::article_title, "say \"hi\"\tand\r\nline back\\slash"},
        {"title with trail bytes 0x5C", &FeedItem::article_title, "\x95\x5C 表"},
        {"price of trail bytes 0x5C", &FeedItem::article_subtitle, "\x95\x5C"},
        {"link with escapes and a Chinese character", &FeedItem::article_url, "https://d/2?q=%E5%A5%BD&x=\xD1\xA1"},
        {"empty shop", &FeedItem::article_mall, ""},
    };
    const std::string dingSkeleton = DingTalkBody(Markers());
    const std::string scSkeleton = ServerChanForm(Markers()).desp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedItem r = OrdinaryReport();
        r.*c.member = c.value;
        EXPECT_EQ(DingTalkBody(r), PutValues(dingSkeleton, r, true));
        EXPECT_EQ(ServerChanForm(r).desp, PutValues(scSkeleton, r, false));
    }
}

}  // namespace
}  // namespace pelko
