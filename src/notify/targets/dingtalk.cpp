// DingTalk group robots: the 钉钉推送 box, and lines of 更多推送 holding a
// robot's webhook address or "dingtalk:<token>", either with "#<secret>"
// after it for a robot created with signing.
#include "http/web_visit.h"
#include "notify/addressing.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"DingTalkBase", "https://oapi.dingtalk.com"}};

// The robot's "too fast" holds the channel this long.
constexpr int64_t kTooFastHoldMs = 10LL * 60 * 1000;

// Returns false only when the line is neither a "dingtalk:" line nor a robot-send address. Any
// line it does take returns true, even with a problem told: "dingtalk:" alone gives an empty token
// and the access_token problem.
bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text rest, origin, path;
    // The secret is split off before the form is judged, so the prefix test and the address
    // parsing see only the part before "#". Both forms can therefore carry a signing secret.
    const bool secretOk = SplitSecret(line, rest, out.secret);
    if (StartsWithNoCase(rest, "dingtalk:")) {
        // 9 is the length of "dingtalk:". Everything after it is the token, taken unchanged, and
        // out.base is not set in this branch.
        out.token = rest.substr(9);
    } else if (SplitUrl(rest, origin, path) && (path.starts_with("/robot/send?") || path.starts_with("/robot/send/?"))) {
        out.token = QueryValue(std::string_view(path).substr(path.find('?') + 1), "access_token");
        out.base = BaseFor(origin, kHome[0].builtIn);
    } else {
        return false;
    }
    // An empty token is told before a bad secret, so at most one problem comes back for a line.
    if (out.token.empty())
        problem = {"钉钉机器人的地址里没有 access_token", "the DingTalk robot's address has no access_token"};
    else if (!secretOk)
        problem = {"\"#\" 后面应是钉钉加签的密钥", "after \"#\" comes the DingTalk signing secret"};
    return true;
}

// The box takes a bare token or the robot's whole address; it always goes
// to the configured host.
void Box(const Text& text, const Text& secret, TargetAddress& out) {
    // Only the token and the trimmed secret are set here. out.base is left as the caller had it,
    // unlike Read's address branch.
    out.token = DingTalkToken(text);
    out.secret = Trimmed(secret);
}

// Rebuilt for every request from nowMs, so a signed robot's query is made for the moment of
// sending. The token is appended as it stands.
Text UrlOf(const TargetAddress& to, int64_t nowMs) {
    return to.base + "/robot/send?access_token=" + to.token + DingTalkSignQuery(nowMs, to.secret);
}

// Puts CR LF between lines and none after the last. {"{", "}"} gives "{\r\n}", and an empty list
// gives an empty text.
Text JoinLines(std::initializer_list<const char*> lines) {
    Text out;
    bool first = true;
    for (const char* line : lines) {
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

// The actionCard as the robot has always been sent it, CR LF and all.
const Text kCard = JoinLines({
    "{",
    "    \"actionCard\": {",
    "        \"title\": \"简单标题\", ",
    "        \"text\": \"![screenshot](图片) ",
    "- 爆料：爆料人员",
    "- 内容：",
    "爆料内容",
    "\", ",
    "        \"btnOrientation\": \"0\", ",
    "        \"btns\": [",
    "            {",
    "                \"title\": \"爆料时间\", ",
    "                \"actionURL\": \"链接\"",
    "            },",
    "            {",
    "                \"title\": \"爆料价格\", ",
    "                \"actionURL\": \"链接\"",
    "            }",
    "        ]",
    "    }, ",
    "    \"msgtype\": \"actionCard\"",
    "}",
});

// Shared by Single, Digest and Plain, spacing included.
const char kJson[] = "Content-Type:application/json ;charset=utf-8";

// Fill puts the shop into the card title and the report title into the content. The subtitle and
// the date become the two button titles, the link goes into the buttons' actionURL, and the
// picture goes into the screenshot.
PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t nowMs) {
    // Values go into JSON strings, so each is escaped; the card's own line
    // breaks inside "text" stay raw.
    const Text card = Fill(kCard, {{"简单标题", Json(r.article_mall)},
                                   {"爆料内容", Json(r.article_title)},
                                   {"爆料价格", Json(r.article_subtitle)},
                                   {"爆料时间", Json(r.publish_date_lt)},
                                   {"爆料人员", Json(r.article_referrals)},
                                   {"链接", Json(r.article_url)},
                                   {"图片", Json(r.article_pic)}});
    return {UrlOf(to, nowMs), Utf8Json(card), kJson};
}

// A markdown message whose title is DigestHeading for the count and whose text is DigestMarkdown
// of the whole batch, all in one request.
PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs) {
    const Text json = "{\"msgtype\":\"markdown\",\"markdown\":{\"title\":\"" + Json(DigestHeading(reports.size())) +
                      "\",\"text\":\"" + Json(DigestMarkdown(reports)) + "\"}}";
    return {UrlOf(to, nowMs), Utf8Json(json), kJson};
}

// Compares whole texts exactly, so "0130101" does not match "130101".
bool OneOf(const Text& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

// The robot's plain text message: no card, no picture, no buttons.
PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t nowMs) {
    // The text message has no title field, so the title and the text are joined by one newline
    // into the single content value.
    const Text json = "{\"msgtype\":\"text\",\"text\":{\"content\":\"" + Json(m.title + "\n" + m.text) + "\"}}";
    return {UrlOf(to, nowMs), Utf8Json(json), kJson};
}

// When SettledByErrcode gives an answer it is used as it is. Otherwise the code it filled in is
// sorted: too-fast codes hold the channel, the listed message codes refuse only this message, and
// any other code refuses the channel.
PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    Text code, message;
    if (auto settled = SettledByErrcode(rawHeaders, body, failure, code, message)) return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    // 10 × 60 × 1000 = 600000 ms, which is the "10 minutes" the advice promises for these same two
    // codes.
    if (OneOf(code, {"130101", "410100"})) return Refused(PushAnswer::Kind::Throttled, reason, kTooFastHoldMs);
    // These are the codes Advice describes as this message's size, link, content or format. The
    // channel stays open for the other messages.
    if (OneOf(code, {"460101", "430101", "430102", "430103", "430104", "400402", "400105"}))
        return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

// Codes are tried in order and the first match decides; a code not listed here gives an empty
// text.
Text Advice(const Failure& reason, Language language) {
    auto says = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (MessageSays(reason, w)) return true;
        return false;
    };
    auto code = [&](const char* c) { return IsRefusal(reason, {c}); };
    // 310000 covers every security-setting refusal, so the message is searched for words that tell
    // which setting refused it.
    if (code("310000")) {
        if (says({"keyword", "关键词"}))
            return InLanguage(
                language, "消息缺机器人的自定义关键词: 把一个关键词加进消息, 或去掉这项安全设置",
                "the message lacks the robot's custom keyword: add one to the message, or drop that security setting");
        // "description" holds "ip", and an advice may name the signature: the order matters.
        if (says({"timestamp", "签名过期"}))
            return InLanguage(language, "时间戳过期: 校准本机时钟",
                              "the timestamp expired: set this computer's clock right");
        if (says({"白名单", "whitelist", "ip not", "ip 不"}))
            return InLanguage(language, "本机出口IP不在机器人的IP地址段里: 在钉钉机器人安全设置里加上它",
                              "this computer's outgoing IP is not in the robot's IP ranges: add it in the DingTalk "
                              "robot's security settings");
        if (says({"sign not match", "签名不匹配"}))
            return InLanguage(language, "签名不对: 检查钉钉加签里的密钥",
                              "the signature is wrong: check the DingTalk signing secret");
        // Reached for 310000 when none of the words above appear.
        return InLanguage(language, "机器人的安全设置拒收: 检查钉钉机器人的安全设置",
                          "the robot's security settings refused it: check the DingTalk robot's security settings");
    }
    if (code("300001") || code("300005") || code("400101"))
        return InLanguage(language, "令牌不存在: 检查钉钉推送里的access_token",
                          "no such token: check the access_token in 钉钉推送");
    if (code("400102"))
        return InLanguage(language, "机器人已停用: 在钉钉群里重新启用",
                          "the robot is disabled: enable it again in the DingTalk group");
    if (code("400106") || code("400013"))
        return InLanguage(language, "机器人不在群里或群已解散: 重新添加机器人",
                          "the robot is not in the group, or the group is gone: add the robot again");
    // The same two codes Answer throttles with kTooFastHoldMs.
    if (code("130101") || code("410100"))
        return InLanguage(language, "发送太快被限流, 10分钟后自动继续",
                          "sent too fast and throttled: goes on by itself in 10 minutes");
    if (code("460101"))
        return InLanguage(language, "消息超过20000字节: 这条爆料单独等待重试",
                          "the message is over 20000 bytes: this report waits on its own");
    if (code("430101") || code("430102") || code("430103") || code("430104"))
        return InLanguage(language, "钉钉拒收这条消息的链接或内容: 这条单独等待, 其余照发",
                          "DingTalk refused this message's link or content: it waits on its own, the others go");
    if (code("400402") || code("400105"))
        return InLanguage(language, "钉钉拒收这条消息的格式: 这条单独等待, 其余照发",
                          "DingTalk refused this message's format: it waits on its own, the others go");
    // The service's own trouble ("系统繁忙"), nothing the user set.
    if (code("-1"))
        return InLanguage(language, "钉钉系统繁忙: 稍后会自动重试, 不用改设置",
                          "DingTalk is busy: tried again later by itself, no setting to change");
    // No advice, for example for a code Answer refused without listing it here.
    return {};
}

}  // namespace

// The robot takes 20,000 bytes of body; the digest keeps room to spare.
extern const TargetKindInfo kDingTalkKind{
    .name = "钉钉",
    .nameEn = "DingTalk",
    .key = "dingtalk",
    .perMinute = 20,
    .digestMost = 10,
    .digestBytes = 19000,
    .read = Read,
    .box = Box,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
