// The lines of 更多推送 and what each kind of service makes of a report and
// of its answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>

#include "app/words.h"
#include "monitor/test_push.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"
#include "support/feed_answer.h"
#include "support/form_fields.h"
#include "support/kinds.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::KindOf;
using testing::U8;
using Kind = PushAnswer::Kind;

// A line as the user pastes or types it, and what it names.
TEST(TargetLines, EachFormNamesItsTarget) {
    struct Case {
        const char* line;
        TargetKind kind;
        Text token, base, extra, secret;
    } cases[] = {
        // The addresses the services show their users, pasted whole: the
        // built-in hosts stay configurable (an empty base), others are kept.
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx", KindOf("wecom"), "693a91f6-7xxx", "", "", ""},
        {"wecom:abc", KindOf("wecom"), "abc", "", "", ""},
        {"https://open.feishu.cn/open-apis/bot/v2/hook/0b2c-77", KindOf("feishu"), "0b2c-77", "", "", ""},
        {"https://open.larksuite.com/open-apis/bot/v2/hook/tok#sec", KindOf("feishu"), "tok", "https://open.larksuite.com", "", "sec"},
        {"feishu:tok#s3cret", KindOf("feishu"), "tok", "", "", "s3cret"},
        {"https://oapi.dingtalk.com/robot/send?access_token=dt2#SECx", TargetKind::DingTalk, "dt2", "", "", "SECx"},
        {"dingtalk:dt3", TargetKind::DingTalk, "dt3", "", "", ""},
        {"serverchan:SCT123", TargetKind::ServerChan, "SCT123", "", "", ""},
        {"https://sctapi.ftqq.com/SCT9.send", TargetKind::ServerChan, "SCT9", "", "", ""},
        {"pushplus:pp1", KindOf("pushplus"), "pp1", "", "", ""},
        {"http://www.pushplus.plus/send?token=pp2&title=x", KindOf("pushplus"), "pp2", "", "", ""},
        {"https://api.day.app/bk1/这里改成你自己的推送内容", KindOf("bark"), "bk1", "", "", ""},
        {"bark:bk2", KindOf("bark"), "bk2", "", "", ""},
        {"bark:https://bark.example.org:8443/bk3", KindOf("bark"), "bk3", "https://bark.example.org:8443", "", ""},
        {"telegram:123456:AA-bb_c/-100987", KindOf("telegram"), "123456:AA-bb_c", "", "-100987", ""},
        {"tg:1:x/@deals", KindOf("telegram"), "1:x", "", "@deals", ""},
        {"https://api.telegram.org/bot1:y/sendMessage?chat_id=42", KindOf("telegram"), "1:y", "", "42", ""},
        {"ntfy:my_deals-1", KindOf("ntfy"), "my_deals-1", "", "", ""},
        {"https://ntfy.sh/my_deals", KindOf("ntfy"), "my_deals", "", "", ""},
        {"ntfy:https://push.example.org/sub/topic", KindOf("ntfy"), "topic", "https://push.example.org/sub", "", ""},
        {"gotify:https://g.example.org/AbC.d", KindOf("gotify"), "AbC.d", "https://g.example.org", "", ""},
        {"https://g.example.org/gotify/message?token=Tk", KindOf("gotify"), "Tk", "https://g.example.org/gotify", "", ""},
        {"pushdeer:PDU1TabC", KindOf("pushdeer"), "PDU1TabC", "", "", ""},
        {"pushdeer:https://api2.pushdeer.com/PDU2", KindOf("pushdeer"), "PDU2", "", "", ""},
        {"pushdeer:https://deer.example.org:8800/PDU3", KindOf("pushdeer"), "PDU3", "https://deer.example.org:8800", "", ""},
        {"https://api2.pushdeer.com/message/push?pushkey=PDU4&text=hi", KindOf("pushdeer"), "PDU4", "", "", ""},
        // The whole address is the webhook's secret.
        {"webhook:https://hooks.example.org/in/AbC?x=1#y", KindOf("webhook"), "https://hooks.example.org/in/AbC?x=1#y", "", "", ""},
    };
    for (const Case& c : cases) {
        const TargetLines read = ReadTargetLines(c.line);
        ASSERT_EQ(read.targets.size(), 1u) << c.line << ": " << AnsiToUtf8(words::TargetLinesProblem(read.problems));
        const TargetAddress& to = read.targets[0];
        EXPECT_EQ(to.target.kind, c.kind) << c.line;
        EXPECT_EQ(to.token, c.token) << c.line;
        EXPECT_EQ(to.base, c.base) << c.line;
        EXPECT_EQ(to.extra, c.extra) << c.line;
        EXPECT_EQ(to.secret, c.secret) << c.line;
        EXPECT_FALSE(to.target.box()) << c.line;
    }
}

// Several lines, blanks of any kind between them; a wrong or unknown line
// is named without its secret and never becomes a target.
TEST(TargetLines, WrongLinesAreNamedAndLeftOut) {
    const TargetLines read = ReadTargetLines(
        "wecom:k1\r\n\r\n  https://example.org/hook/secretpart123 \n telegram:77:zz\tntfy:bad/topic!\n"
        "wecom:k1\n" "feishu:t#\n" "ntfy:ok1");
    ASSERT_EQ(read.targets.size(), 2u);
    EXPECT_EQ(read.targets[0].token, "k1");
    EXPECT_EQ(read.targets[1].token, "ok1");
    ASSERT_EQ(read.problems.size(), 5u);
    const Text message = words::TargetLinesProblem(read.problems);
    // Counted as typed, the blank line too; two pieces of one line share its number.
    for (const char* piece : {"第3行 https://example.org/…", "第4行 tele", "第4行 ntfy", "第5行", "第6行",
                              "同一个推送目标"})
        EXPECT_NE(FindText(message, piece), -1) << piece << " in " << AnsiToUtf8(message);
    EXPECT_EQ(FindText(message, "第2行"), -1) << AnsiToUtf8(message);
    // config.ini's one line: each piece is a line of the box once loaded.
    const TargetLines file = ReadTargetLines("wecom:k1 ntfy:my deals!");
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].number, 3);
    const TargetLines box = ReadTargetLines("wecom:k1\nntfy:my deals!");
    ASSERT_EQ(box.problems.size(), 1u);
    EXPECT_EQ(box.problems[0].number, 2) << "on the second line as typed";
    for (const char* secret : {"secretpart123", "77:zz", "bad/topic"})
        EXPECT_EQ(FindText(message, secret), -1) << secret << " shown in " << AnsiToUtf8(message);
    EXPECT_EQ(words::TargetLinesProblem(ReadTargetLines("").problems), "");
}

// Output shows a line by its service and the first characters of its token;
// a changed signing secret is the same target, a changed token another one.
TEST(TargetLines, LabelsMaskTheTokenAndPrintsIgnoreTheSecret) {
    const TargetAddress a = ReadTargetLines("feishu:abcdefgh1234#one").targets.at(0);
    const TargetAddress b = ReadTargetLines("https://open.feishu.cn/open-apis/bot/v2/hook/abcdefgh1234#two").targets.at(0);
    const TargetAddress c = ReadTargetLines("feishu:abcdefgh9999").targets.at(0);
    EXPECT_EQ(a.target.label, "飞书 abcd…");
    EXPECT_EQ(TargetName(a.target), "飞书 abcd…");
    EXPECT_TRUE(a.target == b.target);
    EXPECT_FALSE(a.target == c.target);
    EXPECT_EQ(FindText(a.target.print, "abcdefgh1234"), -1);
    EXPECT_EQ(TargetName(kDingTalkBox), "钉钉");
}

// A webhook's address is its secret whole: its label shows none of it but
// the scheme's first letters, and an answer that echoes it is masked; a line
// that is no http(s) address is named wrong.
TEST(TargetLines, AWebhookAddressIsMaskedWhole) {
    const TargetLines read = ReadTargetLines("webhook:https://hooks.example.org/in/SECRETtok?key=K9");
    ASSERT_EQ(read.targets.size(), 1u);
    const TargetAddress& to = read.targets[0];
    for (const char* part : {"hooks.example", "SECRETtok", "K9"})
        EXPECT_EQ(FindText(to.target.label, part), -1) << part << " in " << to.target.label;
    const Text echoed = MaskCredentials("404 https://hooks.example.org/in/SECRETtok?key=K9 unknown", std::span(&to, 1));
    EXPECT_EQ(FindText(echoed, "SECRETtok"), -1) << echoed;
    // A part of it echoed alone is masked too.
    const Text part = MaskCredentials("400 bad SECRETtok", std::span(&to, 1));
    EXPECT_EQ(FindText(part, "SECRETtok"), -1) << part;
    const TargetLines wrong = ReadTargetLines("webhook:hooks.example.org/in/tok");
    EXPECT_TRUE(wrong.targets.empty());
    ASSERT_EQ(wrong.problems.size(), 1u);
    EXPECT_EQ(FindText(words::TargetLinesProblem(wrong.problems), "in/tok"), -1) << "the address is shown masked";
}

// Options after a bar say what a line takes; the address before it reads
// as without them, its own "#", "?" and "&" included, and the options are
// no part of what identifies the target.
TEST(TargetLines, OptionsAfterABarRouteKeywordsPriceAndQuiet) {
    struct Case {
        const char* line;
        Text token, secret;
        TextArray keywords;
        Opt<double> price;
        Opt<bool> quiet;
    } cases[] = {
        {"bark:bk|关键词=奶粉,纸尿裤", "bk", "", {"奶粉", "纸尿裤"}, {}, {}},
        {"https://oapi.dingtalk.com/robot/send?access_token=dt&x=1#SEC|最高价格=299.5|免打扰=是", "dt", "SEC", {}, 299.5, true},
        {"ntfy:t1｜关键词＝显卡，RTX、ps5｜免打扰=否", "t1", "", {"显卡", "RTX", "ps5"}, {}, false},
        // "|" is also the second byte of some Chinese characters.
        {"wecom:w\x81\x7C|关键词=\x81\x7C", "w\x81\x7C", "", {"\x81\x7C"}, {}, {}},
        {"pushplus:pp|", "pp", "", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const TargetLines read = ReadTargetLines(c.line);
        ASSERT_EQ(read.targets.size(), 1u) << c.line << ": " << AnsiToUtf8(words::TargetLinesProblem(read.problems));
        const TargetAddress& to = read.targets[0];
        EXPECT_EQ(to.token, c.token) << c.line;
        EXPECT_EQ(to.secret, c.secret) << c.line;
        EXPECT_EQ(to.route.keywords, c.keywords) << c.line;
        EXPECT_EQ(to.route.highestPrice, c.price) << c.line;
        EXPECT_EQ(to.route.quiet, c.quiet) << c.line;
    }
    EXPECT_TRUE(ReadTargetLines("bark:bk|关键词=a").targets.at(0).target == ReadTargetLines("bark:bk").targets.at(0).target);

    const TargetLines wrong = ReadTargetLines(
        "bark:b1|关键词= bark:b2|价格=3 bark:b3|最高价格=三百 bark:b4|免打扰=也许 bark:b5|关键词 bark:b6|关键词=a");
    ASSERT_EQ(wrong.targets.size(), 1u);
    EXPECT_EQ(wrong.targets[0].token, "b6");
    ASSERT_EQ(wrong.problems.size(), 5u);
    for (const TargetLineProblem& p : wrong.problems) {
        EXPECT_EQ(p.why, TargetLineProblem::Why::Options) << p.number;
        EXPECT_FALSE(p.options.empty()) << p.number;
    }
}

FeedItem Report(int n) {
    return {.article_mall = "京东", .article_url = "https://deal.example/p/" + ToText(n), .article_subtitle = "9.9元",
            .article_title = "好价 \"" + ToText(n) + "\" <b>&", .article_referrals = "小明",
            .publish_date_lt = "2020-09-13 20:26:40", .article_pic = "https://img.example/" + ToText(n) + ".jpg",
            .article_price = "9.9", .article_id = ToText(n)};
}

TargetAddress AddressFor(const char* line) {
    TargetLines read = ReadTargetLines(line);
    EXPECT_EQ(read.targets.size(), 1u) << line;
    return read.targets.at(0);
}

const char* const kOneLineOfEachKind[] = {
    "dingtalk:dt", "serverchan:SCTk", "wecom:wk", "feishu:ft#fs", "pushplus:pp",
    "bark:bk",     "telegram:1:t/5",  "ntfy:topic1", "gotify:https://g.example/gt", "pushdeer:PDUk",
    "webhook:https://w.example/h/wk",
};

// Each kind is found by its own value, whatever its place in the list, and
// its key (what the files keep) names it alone; only the boxes' kinds read a
// box, and the two values the code names are theirs.
TEST(PushTargets, EveryKindHasOneRowAndItsOwnKey) {
    EXPECT_STREQ(KindInfo(TargetKind::DingTalk).key, "dingtalk");
    EXPECT_STREQ(KindInfo(TargetKind::ServerChan).key, "serverchan");
    std::set<std::string> keys;
    for (const TargetKindInfo* kind : TargetKinds()) {
        EXPECT_EQ(&KindInfo(kind->kind), kind) << kind->key;
        EXPECT_TRUE(keys.insert(kind->key).second) << kind->key;
        EXPECT_EQ(kind->box != nullptr, kind->kind == TargetKind::DingTalk || kind->kind == TargetKind::ServerChan)
            << kind->key;
    }
    EXPECT_EQ(keys.size(), std::size(kOneLineOfEachKind));
}

// A row that leaves out a member every kind needs still compiles, and fails
// only where that member is first called (an advice, when a refusal is
// explained): every row is checked here, and has its line among the tests'.
TEST(PushTargets, EveryRowHasWhatEveryKindNeeds) {
    for (const TargetKindInfo* kind : TargetKinds()) {
        SCOPED_TRACE(kind->key ? kind->key : "a row without a key");
        EXPECT_TRUE(kind->name && *kind->name);
        EXPECT_TRUE(kind->nameEn && *kind->nameEn);
        EXPECT_TRUE(kind->key && *kind->key);
        EXPECT_TRUE(kind->read && kind->single && kind->digest && kind->plain) << "reading a line and the messages";
        EXPECT_TRUE(kind->answer && kind->advice) << "judging an answer and the words on a refusal";
        EXPECT_GT(kind->digestMost, 0u);
        EXPECT_GT(kind->digestBytes, 0u);
        EXPECT_TRUE(kind->perMinute > 0 || kind->singles > 0) << "a pace: messages a minute, or singles before digests";
        EXPECT_EQ(kind->deniedAdvice == nullptr, kind->deniedAdviceEn == nullptr) << "both languages or neither";
        EXPECT_TRUE(kind->bases.size() > 0 || !kind->home) << "a home chooses among the bases";
        for (const ServiceBase& base : kind->bases) {
            Text origin, path;
            EXPECT_TRUE(Text(base.setting).ends_with("Base")) << base.setting;
            EXPECT_TRUE(target_parts::SplitUrl(base.builtIn, origin, path)) << base.builtIn;
            EXPECT_FALSE(Text(base.builtIn).ends_with("/")) << base.builtIn;
        }
        bool tested = false;
        for (const char* line : kOneLineOfEachKind) tested = tested || AddressFor(line).target.kind == kind->kind;
        EXPECT_TRUE(tested) << "no line of this kind in kOneLineOfEachKind";
    }
}

// A target that names no host of its own goes to its kind's base as section
// "Services" sets it under the key the kind's row gives, else to the built-in one.
TEST(PushTargets, EachKindIsReachedWhereServicesPutsIt) {
    const std::vector<Text> keys = ServiceSettingKeys();
    EXPECT_EQ(std::set<Text>(keys.begin(), keys.end()).size(), keys.size()) << "a key read for two bases";
    Services moved;
    for (const Text& key : keys) moved.bases[key] = "http://" + ToLowerText(key) + ".test";
    for (const char* line : kOneLineOfEachKind) {
        const TargetAddress to = AddressFor(line);
        const TargetKindInfo& kind = KindInfo(to.target.kind);
        if (!to.base.empty() || kind.bases.empty()) {
            EXPECT_EQ(Reached(to, moved).base, to.base) << line << ": a line's own server stays";
            continue;
        }
        EXPECT_EQ(Reached(to, moved).base, "http://" + ToLowerText(kind.bases.front().setting) + ".test") << line;
        EXPECT_EQ(Reached(to, Services()).base, kind.bases.front().builtIn) << line;
    }
}

// Every kind's message carries the report's title and link; a digest each
// report's link, within the service's size.
TEST(PushTargets, MessagesCarryTheReportAndDigestsEveryLink) {
    for (const char* line : kOneLineOfEachKind) {
        const TargetAddress to = AddressFor(line);
        const TargetKindInfo& kind = KindInfo(to.target.kind);
        const PushRequest single = kind.single(to, Report(1), 1700000000000);
        const std::string body = single.body;
        // The link, unescaped or percent-encoded as a form carries it.
        const bool hasLink = testing::PercentDecoded(body).find("deal.example/p/1") != std::string::npos;
        EXPECT_TRUE(hasLink) << line << ": " << body;
        // A JSON body is JSON; DingTalk's card keeps its template's raw line breaks, which the robot takes.
        const TargetKind k = to.target.kind;
        if (k != TargetKind::DingTalk && single.headers.find("application/json") != Text::npos) {
            const auto json = nlohmann::json::parse(body, nullptr, false);
            ASSERT_FALSE(json.is_discarded()) << line << ": " << body;
            EXPECT_NE(json.dump().find(AnsiToUtf8("好价")), std::string::npos) << line << ": " << body;
        }
        std::vector<FeedItem> burst;
        for (int n = 1; n <= 40; ++n) burst.push_back(Report(n));
        const size_t fits = DigestCount(to, burst);
        EXPECT_GE(fits, 2u) << line;
        EXPECT_LE(fits, kind.digestMost) << line;
        const std::vector<FeedItem> some(burst.begin(), burst.begin() + static_cast<std::ptrdiff_t>(fits));
        const PushRequest digest = kind.digest(to, some, 1700000000000);
        const std::string text = testing::PercentDecoded(digest.body);
        for (size_t n = 1; n <= fits; ++n) {
            const std::regex link("deal\\.example/p/" + std::to_string(n) + "([^0-9]|$)");
            const bool has = std::regex_search(text, link);
            EXPECT_TRUE(has) << line << " digest lacks report " << n;
        }
        if (!kind.measure) {
            EXPECT_LE(digest.body.size(), kind.digestBytes) << line;
        }
    }
}

// A report without a link.  Each service must still take it: WeCom
// refuses a news card without a link (40058), and a link with an empty
// address is no link for the others either.
TEST(PushTargets, AReportWithoutALinkIsAMessageEachServiceTakes) {
    const FeedItem test{.article_mall = "Pelko爆料监控", .article_subtitle = "9元", .article_title = "无链接的爆料",
                        .article_referrals = "r", .publish_date_lt = "2026-12-13 18:00:00"};
    for (const char* line : kOneLineOfEachKind) {
        const TargetAddress to = AddressFor(line);
        const PushRequest request = KindInfo(to.target.kind).single(to, test, 1700000000000);
        const std::string body = request.body;
        EXPECT_NE(testing::PercentDecoded(body).find(AnsiToUtf8(test.article_mall)), std::string::npos) << line << ": " << body;
        for (const char* emptyLink : {"\"url\":\"\"", "\"href\":\"\"", "]()", "\"messageURL\":\"\""}) {
            // DingTalk's card is its fixed template, picture and all, which the robot takes as it is.
            if (to.target.kind == TargetKind::DingTalk) continue;
            EXPECT_EQ(body.find(emptyLink), std::string::npos) << line << " has " << emptyLink << ": " << body;
        }
        if (to.target.kind == KindOf("wecom")) {
            EXPECT_EQ(nlohmann::json::parse(body).at("msgtype"), "markdown") << body;
        }
    }
}

// The program's own messages (the test push, word of a target failing) are
// plain messages of each service that say what they are: no card with an
// empty picture and buttons without links, no price or shop lines.
TEST(PushTargets, TheProgramsOwnMessagesArePlainInEachService) {
    const event::ChannelFailing failing{kServerChanBox, ReadStoredFailure("40001 over the day's limit"), 1700000000000, false};
    for (const OwnMessage& message : {words::TestPushMessage(1700000000000), words::ChannelMessage(failing, 1700000000000)}) {
        for (const char* line : kOneLineOfEachKind) {
            const TargetAddress to = AddressFor(line);
            const PushRequest request = KindInfo(to.target.kind).plain(to, message, 1700000000000);
            // Bodies as the service reads them: a form decoded, JSON's \n as a line break.
            const std::string body = std::regex_replace(testing::PercentDecoded(request.body), std::regex("\\\\n"), "\n");
            const std::string all = body + request.headers;
            EXPECT_NE(all.find(AnsiToUtf8(TrimText(message.text.substr(0, message.text.find('\n'))))), std::string::npos)
                << line << ": " << all;
            for (const char* report : {"价格", "商城", "平台", "screenshot", "\"url\":\"\"", "]()", "btns", "actionURL"})
                EXPECT_EQ(all.find(AnsiToUtf8(report)), std::string::npos) << line << " has " << report << ": " << all;
            if (to.target.kind == TargetKind::DingTalk) {
                EXPECT_EQ(nlohmann::json::parse(request.body).at("msgtype"), "text") << request.body;
            }
        }
    }
    EXPECT_NE(words::TestPushMessage(0).title.find("测试推送"), Text::npos);
    EXPECT_NE(words::ChannelMessage(failing, 0).title.find("推送失败"), Text::npos);
}

// Feishu signs with "<seconds>\n<secret>" as the key over nothing; the
// expected values were computed apart from this code.
TEST(PushTargets, FeishuSignsWithTheSecretInTheKey) {
    const struct {
        const char* secret;
        const char* sign;
    } cases[] = {
        {"SECabc123", "UqhI0v4zAkSwI4hNYBuHQvnrAqshA0UaeBGHCUMPX70="},
        {"密钥x", "96orhub0cwDqiECvGfpO04X/9cZ243s/eJxv6F1wAVI="},
    };
    for (const auto& c : cases) {
        const TargetAddress to = AddressFor(("feishu:tok#" + Text(c.secret)).c_str());
        const auto json = nlohmann::json::parse(KindInfo(KindOf("feishu")).single(to, Report(1), 1700000000999).body);
        EXPECT_EQ(json.value("timestamp", ""), "1700000000");
        EXPECT_EQ(json.value("sign", ""), c.sign) << c.secret;
    }
    const auto unsigned_ = nlohmann::json::parse(KindInfo(KindOf("feishu")).single(AddressFor("feishu:tok"), Report(1), 1).body);
    EXPECT_FALSE(unsigned_.contains("sign"));
}

// Where each request goes, and that a token sent in a header stays out of the address.
TEST(PushTargets, RequestsGoWhereTheServiceTakesThem) {
    const struct {
        const char* line;
        const char* urlEnd;
        const char* header;  // a header line the request must carry; empty: none asked
    } cases[] = {
        {"wecom:wk", "/cgi-bin/webhook/send?key=wk", "Content-Type: application/json"},
        {"feishu:ft", "/open-apis/bot/v2/hook/ft", ""},
        {"pushplus:pp", "/send", ""},
        {"bark:https://b.example/x/bk", "https://b.example/x/push", ""},
        {"telegram:1:t/5", "/bot1:t/sendMessage", ""},
        {"ntfy:https://n.example/topic1", "https://n.example/topic1", "Click: https://deal.example/p/1"},
        {"gotify:https://g.example/gt", "https://g.example/message", "X-Gotify-Key: gt"},
        {"pushdeer:https://d.example/PDUk", "https://d.example/message/push", ""},
        {"webhook:http://w.example:8080/h/wk?k=1", "http://w.example:8080/h/wk?k=1", "Content-Type: application/json"},
    };
    for (const auto& c : cases) {
        const TargetAddress to = AddressFor(c.line);
        const PushRequest r = KindInfo(to.target.kind).single(to, Report(1), 0);
        EXPECT_TRUE(r.url.ends_with(c.urlEnd)) << c.line << ": " << r.url;
        if (*c.header) {
            EXPECT_NE(r.headers.find(c.header), Text::npos) << c.line << ": " << r.headers;
        }
    }
    // A title that is not ASCII reaches ntfy as an encoded word.
    const PushRequest n = KindInfo(KindOf("ntfy")).single(AddressFor("ntfy:t"), Report(1), 0);
    EXPECT_NE(n.headers.find("Title: =?UTF-8?B?"), Text::npos) << n.headers;
}

// Every answer a service gives, sorted into what the outbox does with it.
TEST(PushTargets, AnswersAreSortedIntoAcceptedChannelMessageAndHolds) {
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
    const struct {
        TargetKind kind;
        std::string headers, body;
        Kind expected;
        int64_t holdMs;  // for a throttle
    } cases[] = {
        {KindOf("wecom"), ok, "{\"errcode\":0,\"errmsg\":\"ok\"}", Kind::Accepted, 0},
        {KindOf("wecom"), ok, "{\"errcode\":93000,\"errmsg\":\"invalid webhook url\"}", Kind::ChannelRefused, 0},
        {KindOf("wecom"), ok, "{\"errcode\":45009,\"errmsg\":\"api freq out of limit\"}", Kind::Throttled, 60000},
        {KindOf("wecom"), ok, "{\"errcode\":45002,\"errmsg\":\"content size out of limit\"}", Kind::RefusedMessage, 0},
        {KindOf("wecom"), "HTTP/1.1 502 Bad Gateway\r\n\r\n", "{\"errcode\":0}", Kind::ChannelRefused, 0},
        {KindOf("feishu"), ok, "{\"code\":0,\"msg\":\"success\",\"data\":{}}", Kind::Accepted, 0},
        {KindOf("feishu"), ok, "{\"StatusCode\":0,\"StatusMessage\":\"success\"}", Kind::Accepted, 0},
        {KindOf("feishu"), ok, "{\"code\":19021,\"msg\":\"sign match fail or timestamp is not within one hour\"}", Kind::ChannelRefused, 0},
        {KindOf("feishu"), ok, "{\"code\":9499,\"msg\":\"too many request\"}", Kind::Throttled, 60000},
        {KindOf("feishu"), "HTTP/1.1 500 Internal\r\n\r\n", "{\"code\":0}", Kind::ChannelRefused, 0},
        {KindOf("pushplus"), ok, "{\"code\":200,\"msg\":\"请求成功\",\"data\":\"abc\"}", Kind::Accepted, 0},
        {KindOf("pushplus"), ok, "{\"code\":900,\"msg\":\"用户账号使用受限\"}", Kind::DayQuota, 0},
        {KindOf("pushplus"), ok, "{\"code\":903,\"msg\":\"无效的用户令牌\"}", Kind::ChannelRefused, 0},
        {KindOf("bark"), ok, "{\"code\":200,\"message\":\"success\"}", Kind::Accepted, 0},
        {KindOf("bark"), "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"code\":400,\"message\":\"failed to get device token\"}", Kind::ChannelRefused, 0},
        {KindOf("bark"), "HTTP/1.1 500 Internal\r\n\r\n", "{\"code\":500,\"message\":\"push failed: PayloadTooLarge\"}", Kind::RefusedMessage, 0},
        {KindOf("telegram"), ok, "{\"ok\":true,\"result\":{}}", Kind::Accepted, 0},
        {KindOf("telegram"), "HTTP/1.1 429 Too Many Requests\r\n\r\n",
         "{\"ok\":false,\"error_code\":429,\"description\":\"Too Many Requests: retry after 7\",\"parameters\":{\"retry_after\":7}}", Kind::Throttled, 7000},
        {KindOf("telegram"), "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"ok\":false,\"error_code\":400,\"description\":\"Bad Request: message is too long\"}", Kind::RefusedMessage, 0},
        {KindOf("telegram"), "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"ok\":false,\"error_code\":400,\"description\":\"Bad Request: chat not found\"}", Kind::ChannelRefused, 0},
        {KindOf("telegram"), "HTTP/1.1 401 Unauthorized\r\n\r\n", "{\"ok\":false,\"error_code\":401,\"description\":\"Unauthorized\"}", Kind::ChannelRefused, 0},
        {KindOf("ntfy"), ok, "{\"id\":\"x\",\"event\":\"message\"}", Kind::Accepted, 0},
        {KindOf("ntfy"), "HTTP/1.1 429 Too Many Requests\r\n\r\n", "{\"code\":42901,\"error\":\"limit reached\"}", Kind::Throttled, 60000},
        {KindOf("ntfy"), "HTTP/1.1 413 Payload Too Large\r\n\r\n", "", Kind::RefusedMessage, 0},
        {KindOf("ntfy"), "HTTP/1.1 403 Forbidden\r\n\r\n", "{\"error\":\"forbidden\"}", Kind::ChannelRefused, 0},
        {KindOf("gotify"), ok, "{\"id\":3,\"message\":\"m\"}", Kind::Accepted, 0},
        {KindOf("gotify"), "HTTP/1.1 401 Unauthorized\r\n\r\n", "{\"error\":\"Unauthorized\",\"errorCode\":401,\"errorDescription\":\"you need to provide a valid access token\"}", Kind::ChannelRefused, 0},
        {KindOf("gotify"), "HTTP/1.1 400 Bad Request\r\n\r\n", "{\"errorCode\":400}", Kind::RefusedMessage, 0},
        {KindOf("pushdeer"), ok, "{\"code\":0,\"content\":{\"result\":[\"{\\\"counts\\\":1}\"]}}", Kind::Accepted, 0},
        {KindOf("pushdeer"), ok, "{\"code\":80403,\"error\":\"pushkey invalid\"}", Kind::ChannelRefused, 0},
        {KindOf("pushdeer"), "HTTP/1.1 500 Internal\r\n\r\n", "{\"code\":0}", Kind::ChannelRefused, 0},
        {KindOf("webhook"), ok, "", Kind::Accepted, 0},
        {KindOf("webhook"), "HTTP/1.1 204 No Content\r\n\r\n", "", Kind::Accepted, 0},
        {KindOf("webhook"), "HTTP/1.1 404 Not Found\r\n\r\n", "no such hook", Kind::ChannelRefused, 0},
        {KindOf("webhook"), "HTTP/1.1 503 Service Unavailable\r\n\r\n", "", Kind::ChannelRefused, 0},
    };
    for (const auto& c : cases) {
        const PushAnswer a = KindInfo(c.kind).answer(c.headers, Bytes(c.body), {});
        EXPECT_EQ(a.kind, c.expected) << KindInfo(c.kind).key << " " << c.headers << c.body;
        if (c.expected == Kind::Throttled) {
            EXPECT_EQ(a.holdMs, c.holdMs) << c.body;
        }
        if (c.expected != Kind::Accepted) {
            EXPECT_FALSE(a.reason.detail.empty()) << c.body;
        }
        // What cannot be sent at all is no acceptance either.
        EXPECT_EQ(KindInfo(c.kind).answer("", Bytes(), ReadStoredFailure("Couldn't connect")).kind, Kind::ChannelRefused);
    }
    // The refusals a person can act on say what to do.
    EXPECT_NE(RefusalAdvice(KindOf("feishu"), ReadStoredFailure("19021 sign match fail")), "");
    EXPECT_NE(RefusalAdvice(KindOf("pushplus"), ReadStoredFailure("900 用户账号使用受限")), "");
    EXPECT_NE(RefusalAdvice(KindOf("gotify"), ReadStoredFailure("HTTP 401")), "");
    EXPECT_NE(RefusalAdvice(KindOf("pushdeer"), ReadStoredFailure("80403 pushkey invalid")), "");
    EXPECT_NE(RefusalAdvice(KindOf("webhook"), ReadStoredFailure("HTTP 404 no such hook")), "");
    EXPECT_EQ(RefusalAdvice(KindOf("webhook"), StatusFailure(429)), "");
}

}  // namespace
}  // namespace pelko
