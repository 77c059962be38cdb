// Feishu (and Lark) robots: the webhook address (…/open-apis/bot/v2/hook/T)
// or "feishu:<T>", either with "#<secret>" after it for a signed robot.
#include "http/web_visit.h"
#include "notify/hmac_os.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

const char kHookPath[] = "/open-apis/bot/v2/hook/";

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"FeishuBase", "https://open.feishu.cn"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text rest, origin, path;
    const bool secretOk = SplitSecret(line, rest, out.secret);
    if (StartsWithNoCase(rest, "feishu:")) {
        out.token = rest.substr(7);
    } else if (SplitUrl(rest, origin, path) && path.starts_with(kHookPath)) {
        out.token = path.substr(sizeof kHookPath - 1);
        out.token = out.token.substr(0, out.token.find_first_of("/?"));
        out.base = BaseFor(origin, kHome[0].builtIn);
    } else {
        return false;
    }
    if (out.token.empty())
        problem = {"飞书机器人的地址里没有 hook 后面的那一段", "the Feishu robot's address has nothing after hook"};
    else if (!secretOk)
        problem = {"\"#\" 后面应是飞书机器人签名校验的密钥", "after \"#\" comes the Feishu robot's signature secret"};
    return true;
}

// The signature of a signed robot: HMAC-SHA256 keyed by
// "<seconds>\n<secret>" over nothing, in Base64.
Text SignFields(const TargetAddress& to, int64_t nowMs) {
    if (to.secret.empty()) return {};
    const Text seconds = ToText(nowMs / 1000);
    const Bytes digest = os::HmacSha256(seconds + "\n" + AnsiToUtf8(to.secret), "");
    if (digest.empty()) return {};
    return "\"timestamp\":\"" + seconds + "\",\"sign\":\"" + Base64(digest) + "\",";
}

// A rich text post: a title and paragraphs, each a list of pieces.
PushRequest Post(const TargetAddress& to, int64_t nowMs, const Text& title, const Text& paragraphs) {
    const Text json = "{" + SignFields(to, nowMs) + "\"msg_type\":\"post\",\"content\":{\"post\":{\"zh_cn\":{\"title\":\"" +
                      Json(title) + "\",\"content\":[" + paragraphs + "]}}}}";
    return {to.base + kHookPath + to.token, Utf8Json(json),
            "Content-Type: application/json"};
}

Text TextPiece(const Text& text) { return "{\"tag\":\"text\",\"text\":\"" + Json(text) + "\"}"; }
Text LinkPiece(const Text& text, const Text& url) {
    return "{\"tag\":\"a\",\"text\":\"" + Json(text) + "\",\"href\":\"" + Json(url) + "\"}";
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t nowMs) {
    Text paragraphs;
    for (const Text& line : SplitText(PlainLines(r), "\n"))
        paragraphs += (paragraphs.empty() ? "[" : ",[") + TextPiece(line) + "]";
    // A link with no address is no link (the test message has none).
    if (!r.article_url.empty()) paragraphs += (paragraphs.empty() ? "[" : ",[") + LinkPiece("查看爆料", r.article_url) + "]";
    return Post(to, nowMs, r.article_title, paragraphs);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs) {
    Text paragraphs;
    for (const FeedItem& r : reports) {
        if (!paragraphs.empty()) paragraphs += ",";
        Text after;
        if (!r.article_subtitle.empty()) after += " " + r.article_subtitle;
        if (!r.article_mall.empty()) after += " · " + r.article_mall;
        paragraphs += "[" + LinkPiece(r.article_title, r.article_url) + (after.empty() ? "" : "," + TextPiece(after)) + "]";
    }
    return Post(to, nowMs, DigestTitle(reports.size()), paragraphs);
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t nowMs) {
    Text paragraphs;
    for (const Text& line : SplitText(m.text, "\n"))
        paragraphs += (paragraphs.empty() ? "[" : ",[") + TextPiece(line) + "]";
    return Post(to, nowMs, m.title, paragraphs);
}

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // Refusals come with HTTP 200 as well; newer answers say "code", older ones "StatusCode".
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "msg"}, {"StatusCode", "StatusMessage"}}, "0",
                                     code, message))
        return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    // 9499 and 11232 are the robot's "too many requests" (assumed from
    // reports, not from a table of the service's).
    if (code == "9499" || code == "11232") return Refused(PushAnswer::Kind::Throttled, reason, kMinuteHoldMs);
    if (code == "19002" || code == "230001") return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    auto code = [&](const char* c) { return IsRefusal(reason, {c}); };
    if (code("19021"))
        return InLanguage(
            language, "签名或时间戳不对: 检查 # 后面的密钥, 并校准本机时钟",
            "the signature or timestamp is wrong: check the secret after #, and set this computer's clock right");
    if (code("19022"))
        return InLanguage(language, "本机出口IP不在飞书机器人的IP白名单里",
                          "this computer's outgoing IP is not on the Feishu robot's IP allow list");
    if (code("19024"))
        return InLanguage(language, "消息缺飞书机器人的自定义关键词: 把一个关键词加进消息, 或去掉这项安全设置",
                          "the message lacks the Feishu robot's custom keyword: add one to the message, or drop that "
                          "security setting");
    if (code("19001"))
        return InLanguage(language, "飞书机器人的地址不对: 重新复制机器人的 webhook 地址",
                          "the Feishu robot's address is wrong: copy the robot's webhook address again");
    if (code("9499") || code("11232"))
        return InLanguage(language, "发送太快被限流, 1分钟后自动继续",
                          "sent too fast and throttled: goes on by itself in a minute");
    if (code("19002") || code("230001"))
        return InLanguage(language, "飞书拒收这条消息: 这条单独等待, 其余照发",
                          "Feishu refused this message: it waits on its own, the others go");
    return {};
}

}  // namespace

// A robot takes 100 messages a minute and 20 KB a request; past five a
// burst goes as digests so a group is not flooded.
extern const TargetKindInfo kFeishuKind{
    .name = "飞书",
    .nameEn = "Feishu",
    .key = "feishu",
    .singles = 5,
    .digestMost = 10,
    .digestBytes = 18000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
