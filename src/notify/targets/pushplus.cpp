// PushPlus (to WeChat): "pushplus:<token>" or the send address with the
// token in it (…/send?token=T, …/send/T).
#include "http/web_visit.h"
#include "notify/push.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"PushPlusBase", "https://www.pushplus.plus"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "pushplus:")) {
        out.token = line.substr(9);
    } else if (SplitUrl(line, origin, path) && (path.starts_with("/send?") || path.starts_with("/send/"))) {
        out.token = path[5] == '?' ? QueryValue(std::string_view(path).substr(6), "token") : path.substr(6);
        out.token = out.token.substr(0, out.token.find_first_of("/?#"));
        out.base = BaseFor(origin, kHome[0].builtIn);
        // The service's older host is the same service.
        if (origin == "http://www.pushplus.plus" || origin == "http://pushplus.hxtrip.com") out.base.clear();
    } else {
        return false;
    }
    if (out.token.empty()) problem = {"PushPlus 的 token 是空的", "the PushPlus token is empty"};
    return true;
}

PushRequest Message(const TargetAddress& to, const Text& title, const Text& markdown) {
    const Text json = "{\"token\":\"" + Json(to.token) + "\",\"title\":\"" + Json(title) + "\",\"content\":\"" +
                      Json(markdown) + "\",\"template\":\"markdown\"}";
    return {to.base + "/send", Utf8Json(json), "Content-Type: application/json"};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    Text markdown;
    if (!r.article_pic.empty()) markdown += "![](" + r.article_pic + ")\n\n";
    markdown += MarkdownBreaks(PlainLines(r));
    if (!r.article_url.empty()) markdown += "\n[查看爆料](" + r.article_url + ")";
    return Message(to, CutUtf8(r.article_title, 100), markdown);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), MarkdownList(reports));
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return Message(to, CutUtf8(m.title, 100), MarkdownBreaks(m.text));
}

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // Read whatever the status: a refusal may come with another one.
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "msg"}}, "200", code, message))
        return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    // The account's requests of the day are used up.
    if (code == "900") return Refused(PushAnswer::Kind::DayQuota, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    if (IsRefusal(reason, {"900"}))
        return InLanguage(language, "PushPlus 今天的请求次数已用完: 北京时间明天自动继续",
                          "PushPlus's requests for today are used up: goes on by itself tomorrow, Beijing time");
    if (IsRefusal(reason, {"903"}))
        return InLanguage(language, "PushPlus 的 token 无效: 检查这一行的 token",
                          "the PushPlus token is not valid: check this line's token");
    return {};
}

}  // namespace

// About 200 requests a day: past three, a burst goes as digests.
extern const TargetKindInfo kPushPlusKind{
    .name = "PushPlus",
    .nameEn = "PushPlus",
    .key = "pushplus",
    .singles = 3,
    .rings = true,
    .digestMost = 25,
    .digestBytes = 20000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
