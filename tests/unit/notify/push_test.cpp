/*
 * Tests the two built-in push boxes, DingTalk and ServerChan, through a fake transport. The
 * PushTest fixture points each box's service base at a test host, sends one report to each box
 * through Reached and SendToTarget, and counts acceptances, while its tests look at the requests
 * the transport recorded. The other tests use no transport. They build ServerChan forms straight
 * from the kind's single or digest builder to check how titles are cut, read targets from the
 * PushSettings boxes, sort service answers into PushAnswer kinds with their reasons and hold
 * times, match refusal advice, and compute when the services' day turns. SetUp must run before
 * Push, so that the bases and canned answers are in place.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "monitor/deliveries.h"
#include "notify/push.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"
#include "support/fake_transport.h"
#include "support/feed_answer.h"
#include "support/form_fields.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::FakeTransport;
using testing::FormField;
using testing::U8;

class PushTest : public ::testing::Test {
protected:
    // The bases are keyed by the setting names the kinds' rows read. The canned answer is chosen
    // by host, so each box gets the success body its own kind accepts: errcode 0 for DingTalk and
    // code 0 for ServerChan. Swapping them makes both refuse, as the PushAnswers cases show.
    void SetUp() override {
        services.bases["DingTalkBase"] = "http://ding.test";
        services.bases["ServerChanBase"] = "http://sc.test";
        transport.answer = [](const TransportRequest& r) -> std::string {
            return r.host == "ding.test" ? "{\"errcode\":0,\"errmsg\":\"ok\"}" : "{\"code\":0,\"message\":\"\"}";
        };
    }
    // The report to each box, as the deliveries send it; how many accepted it.
    int Push(const Text& title = "好价") {
        // The link holds "?" and "&", so the tests can see it carried raw in DingTalk's JSON and
        // percent-encoded in ServerChan's form.
        const FeedItem report{.article_mall = "京东", .article_url = "https://d/1?a=1&b=2", .article_subtitle = "9.9元",
                              .article_title = title, .article_referrals = "小明",
                              .publish_date_lt = "2020-09-13 20:26:40", .article_pic = "https://i/1.jpg"};
        int accepted = 0;
        // Reached resolves each box against services, so the requests go to ding.test and sc.test
        // rather than the built-in hosts. Each answer adds one when it is Accepted, so full
        // success returns 2.
        for (const TargetAddress& to : {BoxAddress(TargetKind::DingTalk, "TOK", ""), BoxAddress(TargetKind::ServerChan, "SCT1", "")})
            accepted += SendToTarget(Reached(to, services), {report}, 0, {}, transport.Route()).kind ==
                        PushAnswer::Kind::Accepted;
        return accepted;
    }
    // services holds the two bases SetUp sets; transport records every request for To() to filter
    // by path, and answers each one from SetUp's lambda.
    Services services;
    FakeTransport transport;
};

// The form the Server酱 box sends for these reports.
std::string ServerChanForm(const std::vector<FeedItem>& reports) {
    // Builds the body without sending it, so the title tests below need neither the fixture nor a
    // transport. One report takes the single builder; more take the digest.
    const TargetAddress to = BoxAddress(TargetKind::ServerChan, "SCT1", "");
    const TargetKindInfo& kind = KindInfo(TargetKind::ServerChan);
    return reports.size() == 1 ? kind.single(to, reports[0], 0).body : kind.digest(to, reports, 0).body;
}

TEST_F(PushTest, DingTalkMessageIsTheFilledTemplateInUtf8) {
    EXPECT_EQ(Push(), 2);
    // The DingTalk token rides in the query string, so the path alone finds the one request.
    auto ding = transport.To("/robot/send?access_token=TOK");
    ASSERT_EQ(ding.size(), 1u);
    EXPECT_EQ(ding[0].host, "ding.test");
    EXPECT_EQ(ding[0].verb, "POST");
    // The template's header is compared byte for byte, including the space before ";charset". Its
    // 46 characters are 44 of text plus CRLF.
    EXPECT_EQ(ding[0].headerBlock.substr(0, 46), "Content-Type:application/json ;charset=utf-8\r\n");
    // The template keeps CRLF breaks inside its strings. The subtitle and the date become two
    // button titles that both point at the report link, and the title sits on its own line under
    // 内容.
    const std::string expected = U8(
        u8"{\r\n    \"actionCard\": {\r\n        \"title\": \"京东\", \r\n"
        u8"        \"text\": \"![screenshot](https://i/1.jpg) \r\n- 爆料：小明\r\n- 内容：\r\n好价\r\n\", \r\n"
        u8"        \"btnOrientation\": \"0\", \r\n        \"btns\": [\r\n            {\r\n"
        u8"                \"title\": \"2020-09-13 20:26:40\", \r\n"
        u8"                \"actionURL\": \"https://d/1?a=1&b=2\"\r\n            },\r\n            {\r\n"
        u8"                \"title\": \"9.9元\", \r\n                \"actionURL\": \"https://d/1?a=1&b=2\"\r\n"
        u8"            }\r\n        ]\r\n    }, \r\n    \"msgtype\": \"actionCard\"\r\n}");
    EXPECT_EQ(ding[0].body, expected);
}

TEST_F(PushTest, DingTalkMessageStaysValidJsonWhateverTheValuesHold) {
    // 0x955C: a character whose second byte is a backslash in code page 936.
    for (Text title : {Text("say \"hi\""), Text("back\\slash"), Text("tab\tand\nline"), Text("\x95\x5C"), Text("\x01")}) {
        // Cleared so that To() sees only this title's request.
        transport.requests.clear();
        // The count is ignored here; only the body's shape matters.
        Push(title);
        auto ding = transport.To("/robot/send");
        ASSERT_EQ(ding.size(), 1u);
        // The template's raw line breaks sit inside a string; strict parsers
        // refuse them, so check the message with them escaped.
        std::string body;
        // Escapes raw CR and LF only inside strings. A backslash inside a string is copied
        // together with the next byte, so an escaped quote never toggles inString.
        bool inString = false;
        for (size_t i = 0; i < ding[0].body.size(); ++i) {
            char c = ding[0].body[i];
            if (inString && c == '\\') {
                body += c;
                body += ding[0].body[++i];
                continue;
            }
            if (c == '"') inString = !inString;
            if (inString && c == '\r') body += "\\r";
            else if (inString && c == '\n') body += "\\n";
            else body += c;
        }
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << ding[0].body;
        // The title must come back whole after conversion to UTF-8. This includes 0x955C, whose
        // second byte must not act as a JSON escape.
        std::string text = parsed["actionCard"]["text"];
        EXPECT_NE(text.find(AnsiToUtf8(title)), std::string::npos);
    }
}

TEST_F(PushTest, ServerChanFormCarriesTitleAndMessage) {
    Push();
    // ServerChan's path is the key followed by ".send".
    auto sc = transport.To("/SCT1.send");
    ASSERT_EQ(sc.size(), 1u);
    EXPECT_EQ(sc[0].host, "sc.test");
    // Every UTF-8 byte of the filled template as %XX, one template line a row.
    const std::string expected =
        "text=%E5%A5%BD%E4%BB%B7"  // 好价
        "&desp="
        "%21%5B%73%63%72%65%65%6E%73%68%6F%74%5D%28%68%74%74%70%73%3A%2F%2F%69%2F%31%2E%6A%70%67%29%20%20%0D%0A"  // ![screenshot](https://i/1.jpg)  \r\n
        "%3E%20%E5%B9%B3%E5%8F%B0%EF%BC%9A%E4%BA%AC%E4%B8%9C%20%20%0D%0A"  // > 平台：京东  \r\n
        "%3E%20%E7%88%86%E6%96%99%EF%BC%9A%E5%B0%8F%E6%98%8E%20%20%0D%0A"  // > 爆料：小明  \r\n
        "%3E%20%E5%86%85%E5%AE%B9%EF%BC%9A%0A"                              // > 内容：\n
        "%E5%A5%BD%E4%BB%B7%20%20%0D%0A"                                    // 好价  \r\n
        "%3E%20%E6%97%B6%E9%97%B4%EF%BC%9A%32%30%32%30%2D%30%39%2D%31%33%20%32%30%3A%32%36%3A%34%30%20%20%0D%0A"  // > 时间：2020-09-13 20:26:40  \r\n
        "%3E%20%E4%BB%B7%E6%A0%BC%EF%BC%9A%39%2E%39%E5%85%83%20%20%0D%0A"  // > 价格：9.9元  \r\n
        "%3E%20%E9%93%BE%E6%8E%A5%EF%BC%9A%68%74%74%70%73%3A%2F%2F%64%2F%31%3F%61%3D%31%26%62%3D%32";  // > 链接：https://d/1?a=1&b=2
    EXPECT_EQ(sc[0].body, expected);
    EXPECT_NE(sc[0].headerBlock.find("Content-Type: application/x-www-form-urlencoded"), Text::npos);
}

// Concatenates piece the given number of times; a count of zero or less gives an empty text.
Text Repeat(const Text& piece, int times) {
    Text out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// ServerChan's title: one that fits goes as it is; a longer one, or one with
// a line break, goes on one line and is cut to 32 characters (not bytes),
// the last of them "…".
TEST(ServerChanTitle, FitsThirtyTwoCharactersOnOneLine) {
    // The limit counts characters, not bytes. Worked example: 33 ASCII letters become 31 letters
    // plus "…", which is 32. "ab\r\n" twelve times becomes "ab " twelve times, 36 characters, so
    // it is cut to ten "ab ", then "a" and "…".
    const Text cut = "…";
    constexpr size_t kTitleMost = 32;
    const struct {
        const char* what;
        Text title, sent;
    } cases[] = {
        {"short", "好价", "好价"},
        {"32 ASCII", Repeat("a", 32), Repeat("a", 32)},
        {"32 Chinese, 64 bytes", Repeat("显", 32), Repeat("显", 32)},
        {"33 ASCII", Repeat("a", 33), Repeat("a", 31) + cut},
        {"33 Chinese", Repeat("显", 33), Repeat("显", 31) + cut},
        {"a byte count would cut inside a character", "a" + Repeat("显", 40), "a" + Repeat("显", 30) + cut},
        {"trail bytes of 0x5C", Repeat("\x81\x5C", 40), Repeat("\x81\x5C", 31) + cut},
        {"CR LF", "好价\r\n包邮", "好价 包邮"},
        {"LF", "a\nb", "a b"},
        {"a line break and a tab", "a\r\nb\tc", "a b c"},
        {"a tab alone fits", "a\tb", "a\tb"},
        {"long with line breaks", Repeat("ab\r\n", 12), Repeat("ab ", 10) + "a" + cut},
        {"a line break in the 33rd character", Repeat("a", 32) + "\n", Repeat("a", 31) + cut},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // Only the title is set. It is read back from the form's "text" field and turned back into
        // the code page to compare with the case.
        const Text sent = Utf8ToAnsi(FormField(ServerChanForm({FeedItem{.article_title = c.title}}), "text"));
        EXPECT_EQ(sent, c.sent) << c.what;
        // Holds the 32-character limit whatever the expected value says.
        EXPECT_LE(CharCount(sent), kTitleMost) << c.what;
    }
}

// The form's title is the one cut to fit; its text still holds the whole
// title.  A digest's title fits as it is.
TEST(ServerChanTitle, TheFormCarriesTheCutTitleAndTheWholeOneBelow) {
    // The title has a CRLF and runs past 32 characters, so the break becomes a space and the text
    // is cut at 31 characters plus "…".
    const Text whole = "索尼 WH-1000XM5 头戴式降噪耳机\r\n国行 黑色 到手价历史低价 晒单返现";
    const FeedItem report{.article_mall = "京东", .article_title = whole, .article_price = "1,999"};
    // Only "text" is cut; "desp" keeps the title with its line break.
    const std::string form = ServerChanForm({report});
    EXPECT_EQ(FormField(form, "text"), U8(u8"索尼 WH-1000XM5 头戴式降噪耳机 国行 黑色 到手价…"));
    EXPECT_NE(FormField(form, "desp").find(AnsiToUtf8(whole)), std::string::npos) << FormField(form, "desp");

    // Twenty-five copies go as a digest, whose title is the report count and needs no cutting.
    const std::vector<FeedItem> burst(25, report);
    EXPECT_EQ(FormField(ServerChanForm(burst), "text"), U8(u8"25条新爆料"));
}

// A box left empty, or holding spaces only, names no target; the other box still does.
TEST(PushBoxes, AnEmptyBoxSkipsOnlyItsChannel) {
    // A DingTalk token of spaces only names no target; the ServerChan key still does.
    const std::vector<TargetAddress> one = TargetsOf(PushSettings{.dingTalkToken = "  ", .serverChanKey = "SCT1"});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].target == kServerChanBox);
    EXPECT_EQ(one[0].token, "SCT1");
    EXPECT_TRUE(TargetsOf(PushSettings{}).empty());
    // Tokens and secrets are trimmed, and DingTalk's box comes first.
    const std::vector<TargetAddress> both = TargetsOf(PushSettings{.dingTalkToken = "TOK", .dingTalkSecret = " S ", .serverChanKey = " SCT1 "});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].target == kDingTalkBox);
    EXPECT_EQ(both[0].secret, "S");
    EXPECT_EQ(both[1].token, "SCT1");
}

// Only HTTP 200 with the service's own success code counts; anything else
// is a failure whose reason says what came back.
TEST(PushAnswers, AreAcceptedOnlyWithStatus200AndCodeZero) {
    using Kind = PushAnswer::Kind;
    const Text ok = "HTTP/1.1 200 OK\r\n\r\n";
    // dingTalk chooses the kind. failure is a transport failure text read through
    // ReadStoredFailure. reason is the expected detail: a code with its message, an HTTP status,
    // or the unreadable body with its line breaks turned to spaces.
    struct Case {
        bool dingTalk;
        Text headers, body, failure;
        Kind kind;
        Text reason;
    } cases[] = {
        {true, ok, "{\"errcode\":0,\"errmsg\":\"ok\"}", "", Kind::Accepted, ""},
        {true, ok, "{\"errcode\":310000,\"errmsg\":\"keywords not in content\"}", "", Kind::ChannelRefused,
         "310000 keywords not in content"},
        {true, ok, "{\"errcode\":130101,\"errmsg\":\"send too fast\"}", "", Kind::Throttled, "130101 send too fast"},
        {true, ok, "{\"errcode\":\"0\"}", "", Kind::Accepted, ""},
        {true, ok, "{\"code\":0}", "", Kind::ChannelRefused, "unreadable answer: {\"code\":0}"},
        {true, "HTTP/1.1 502 Bad Gateway\r\n\r\n", "{\"errcode\":0}", "", Kind::ChannelRefused, "HTTP 502"},
        {true, ok, "<html>\r\n<b>busy</b></html>", "", Kind::ChannelRefused, "unreadable answer: <html>  <b>busy</b></html>"},
        {true, "", "", "Couldn't connect to server", Kind::ChannelRefused, "Couldn't connect to server"},
        {true, "", "", "", Kind::ChannelRefused, "no answer"},
        {false, ok, "{\"code\":0,\"message\":\"\"}", "", Kind::Accepted, ""},
        {false, ok, "{\"errcode\":0}", "", Kind::ChannelRefused, "unreadable answer: {\"errcode\":0}"},
        {false, ok, "{\"code\":40001,\"message\":\"bad key\"}", "", Kind::ChannelRefused, "40001 bad key"},
        {false, ok, "{\"code\":40001,\"message\":\"超过当天的发送次数限制[5]\"}", "", Kind::DayQuota,
         "40001 超过当天的发送次数限制[5]"},
        {false, ok, "{\"code\":1,\"message\":\"daily quota exceeded\"}", "", Kind::DayQuota,
         "1 daily quota exceeded"},
        {false, "HTTP/1.1 404 Not Found\r\n\r\n", "", "", Kind::ChannelRefused, "HTTP 404"},
        // Throttles, and refusals of one message rather than of the robot.
        {true, ok, "{\"errcode\":410100,\"errmsg\":\"send too fast\"}", "", Kind::Throttled, "410100 send too fast"},
        {true, ok, "{\"errcode\":460101,\"errmsg\":\"message too long\"}", "", Kind::RefusedMessage,
         "460101 message too long"},
        {true, ok, "{\"errcode\":430102,\"errmsg\":\"unsafe link\"}", "", Kind::RefusedMessage, "430102 unsafe link"},
        {true, ok, "{\"errcode\":400402,\"errmsg\":\"miss param\"}", "", Kind::RefusedMessage, "400402 miss param"},
        {true, ok, "{\"errcode\":300001,\"errmsg\":\"token is not exist\"}", "", Kind::ChannelRefused,
         "300001 token is not exist"},
        {true, ok, "{\"errcode\":400102,\"errmsg\":\"robot disabled\"}", "", Kind::ChannelRefused, "400102 robot disabled"},
        // ServerChan's quota may come with 400: its body is read all the same.
        {false, "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"code\":40001,\"message\":\"[AUTH]超过当天的发送次数限制[5]\"}", "",
         Kind::DayQuota, "40001 [AUTH]超过当天的发送次数限制[5]"},
        {false, "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"code\":0}", "", Kind::ChannelRefused, "HTTP 400"},
        {false, "HTTP/1.1 429 Too Many Requests\r\n\r\n", "", "", Kind::Throttled, "HTTP 429"},
    };
    // DingTalk's "too fast" holds ten minutes, ServerChan's 429 a day.
    constexpr int64_t kTooFastHoldMs = 10LL * 60 * 1000, kCallLimitHoldMs = 24LL * 3600 * 1000;
    for (const Case& c : cases) {
        // The DingTalk bodies here are ASCII and go as written. ServerChan's hold Chinese in the
        // code page and are converted to UTF-8, as the service would send them.
        const Bytes body(c.dingTalk ? c.body : AnsiToUtf8(c.body));
        PushAnswer a = KindInfo(c.dingTalk ? TargetKind::DingTalk : TargetKind::ServerChan).answer(c.headers, body, ReadStoredFailure(c.failure));
        EXPECT_EQ(a.kind, c.kind) << c.body;
        EXPECT_EQ(a.reason.detail, c.reason) << c.body;
        // Every throttle of one kind here holds the same time: ten minutes for DingTalk, a day for
        // ServerChan.
        if (a.kind == Kind::Throttled) {
            EXPECT_EQ(a.holdMs, c.dingTalk ? kTooFastHoldMs : kCallLimitHoldMs) << c.body;
        }
    }
}

// Each refusal the services are known to give says what to do about it.
TEST(PushAnswers, KnownRefusalsSayWhatToDo) {
    struct Case {
        TargetKind kind;
        // advice is searched for as a piece. An empty one demands no advice at all, as for HTTP
        // failures from the server itself and for a code of the other service.
        Text reason, advice;  // a piece of the advice; empty: none
    } cases[] = {
        {TargetKind::DingTalk, "310000 keywords not in content", "自定义关键词"},
        {TargetKind::DingTalk, "310000 错误描述:关键词不匹配;解决方案:请联系群管理员", "自定义关键词"},
        {TargetKind::DingTalk, "310000 sign not match", "钉钉加签"},
        {TargetKind::DingTalk, "310000 description:签名不匹配;solution:请确认签名和生成方式", "钉钉加签"},
        {TargetKind::DingTalk, "310000 invalid timestamp", "时钟"},
        {TargetKind::DingTalk, "310000 description:ip 不在白名单中;solution:请检查", "IP"},
        {TargetKind::DingTalk, "300001 token is not exist", "access_token"},
        {TargetKind::DingTalk, "410100 send too fast", "限流"},
        {TargetKind::DingTalk, "-1 系统繁忙", "自动重试"},
        {TargetKind::DingTalk, "HTTP 502", ""},  // the server's, not the robot's: the window names the host
        {TargetKind::ServerChan, "40001 [AUTH]超过当天的发送次数限制[5]", "明天"},
        {TargetKind::ServerChan, "40001 bad key", "SendKey"},
        {TargetKind::ServerChan, "HTTP 429", "24小时"},
        {TargetKind::ServerChan, "310000 keywords not in content", ""},
        {TargetKind::DingTalk, "Couldn't connect to server", ""},
    };
    for (const Case& c : cases) {
        const Text advice = RefusalAdvice(c.kind, ReadStoredFailure(c.reason));
        if (c.advice.empty()) EXPECT_EQ(advice, "") << AnsiToUtf8(c.reason);
        else EXPECT_NE(FindText(advice, c.advice), -1) << AnsiToUtf8(c.reason) << " -> " << AnsiToUtf8(advice);
    }
}

// The services' day is China's: it turns at 16:00 UTC.
TEST(PushAnswers, TheServiceDayEndsAtMidnightInChina) {
    constexpr int64_t kHour = 3600LL * 1000;
    // Rounds a fixed instant down to 00:00 UTC. From there, 15:00 UTC turns at 16:00 the same day,
    // while exactly 16:00 already belongs to the new day and turns 24 hours later, 40 hours after
    // dayStartUtc.
    const int64_t dayStartUtc = 1797000000000 / (24 * kHour) * (24 * kHour);  // 00:00 UTC
    struct Case {
        int64_t now, next;
    } cases[] = {
        {dayStartUtc, dayStartUtc + 16 * kHour},
        {dayStartUtc + 15 * kHour, dayStartUtc + 16 * kHour},
        {dayStartUtc + 16 * kHour, dayStartUtc + 40 * kHour},
        {dayStartUtc + 16 * kHour - 1, dayStartUtc + 16 * kHour},
    };
    // A failure prints the offset from midnight UTC, not the raw instant.
    for (const Case& c : cases) EXPECT_EQ(NextServiceDayMs(c.now), c.next) << c.now - dayStartUtc;
}

}  // namespace
}  // namespace pelko
