// WeCom group robots: the webhook address the robot shows
// (…/cgi-bin/webhook/send?key=K) or "wecom:<key>".
#include "http/web_visit.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"WeComBase", "https://qyapi.weixin.qq.com"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "wecom:")) {
        out.token = line.substr(6);
    } else if (SplitUrl(line, origin, path) && path.starts_with("/cgi-bin/webhook/send?")) {
        out.token = QueryValue(std::string_view(path).substr(path.find('?') + 1), "key");
        out.base = BaseFor(origin, kHome[0].builtIn);
    } else {
        return false;
    }
    if (out.token.empty()) problem = {"企业微信机器人的地址里没有 key", "the WeCom robot's address has no key"};
    return true;
}

Text UrlOf(const TargetAddress& to) {
    return to.base + "/cgi-bin/webhook/send?key=" + to.token;
}

const char kJson[] = "Content-Type: application/json";

// A news card shows the picture; its title and description have limits of
// their own (128 and 512 bytes).  It needs a link (an empty one is refused
// with 40058): a report without one, such as the test message, goes as
// Markdown.
PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    if (r.article_url.empty())
        return {UrlOf(to),
                Utf8Json("{\"msgtype\":\"markdown\",\"markdown\":{\"content\":\"" +
                         Json(CutUtf8("**" + r.article_title + "**\n" + PlainLines(r), 4000)) + "\"}}"),
                kJson};
    const Text json = "{\"msgtype\":\"news\",\"news\":{\"articles\":[{\"title\":\"" + Json(CutUtf8(r.article_title, 120)) +
                      "\",\"description\":\"" + Json(CutUtf8(PlainLines(r), 500)) + "\",\"url\":\"" +
                      Json(r.article_url) + "\",\"picurl\":\"" + Json(r.article_pic) + "\"}]}}";
    return {UrlOf(to), Utf8Json(json), kJson};
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    const Text content = "**" + DigestTitle(reports.size()) + "**\n" + MarkdownList(reports);
    return {UrlOf(to), Utf8Json("{\"msgtype\":\"markdown\",\"markdown\":{\"content\":\"" + Json(content) + "\"}}"),
            kJson};
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return {UrlOf(to),
            Utf8Json("{\"msgtype\":\"text\",\"text\":{\"content\":\"" + Json(CutUtf8(m.title + "\n" + m.text, 2000)) +
                     "\"}}"),
            kJson};
}

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    Text code, message;
    if (auto settled = SettledByErrcode(rawHeaders, body, failure, code, message)) return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    if (code == "45009") return Refused(PushAnswer::Kind::Throttled, reason, kMinuteHoldMs);
    // Too long, empty, or a form the robot does not take: this message only.
    if (code == "45002" || code == "44004" || code == "40008" || code == "40058")
        return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    auto code = [&](const char* c) { return IsRefusal(reason, {c}); };
    if (code("93000") || code("93004") || code("93017"))
        return InLanguage(
            language, "企业微信机器人的地址不对或机器人已被移除: 重新复制机器人的 webhook 地址",
            "the WeCom robot's address is wrong or the robot was removed: copy the robot's webhook address again");
    if (code("45009"))
        return InLanguage(language, "发送太快被限流, 1分钟后自动继续",
                          "sent too fast and throttled: goes on by itself in a minute");
    if (code("45002") || code("44004") || code("40008") || code("40058"))
        return InLanguage(language, "企业微信拒收这条消息: 这条单独等待, 其余照发",
                          "WeCom refused this message: it waits on its own, the others go");
    return {};
}

}  // namespace

// 20 messages a minute per robot; markdown takes 4,096 bytes.
extern const TargetKindInfo kWeComKind{
    .name = "企业微信",
    .nameEn = "WeCom",
    .key = "wecom",
    .perMinute = 20,
    .digestMost = 10,
    .digestBytes = 4000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
