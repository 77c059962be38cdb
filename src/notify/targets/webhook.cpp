// A plain webhook, for the services nobody lists (home automation, a
// workflow tool, a script of the user's): "webhook:<http(s) address>".  The
// whole address is its secret, since tokens often sit in its path or query:
// it is the target's token, masked wherever it is shown.
#include "http/web_visit.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    if (!StartsWithNoCase(line, "webhook:")) return false;
    out.token = line.substr(8);
    Text origin, path;
    if (!SplitUrl(out.token, origin, path))
        problem = {"写成 webhook:https://<地址>", "write it as webhook:https://<address>"};
    return true;
}

// A report's fields as the list API names them.
Text ReportJson(const FeedItem& r) {
    Text json = "{";
    for (const FeedField& field : kFeedFields) {
        if (json.size() > 1) json += ",";
        json += "\"" + Text(field.name) + "\":\"" + Json(r.*field.member) + "\"";
    }
    return json + "}";
}

// One shape for every message: a title and a text for whatever shows it,
// and the reports' fields (none for a message of the program's own).
PushRequest Message(const TargetAddress& to, const Text& title, const Text& text, const std::vector<FeedItem>& reports) {
    Text json = "{\"title\":\"" + Json(title) + "\",\"text\":\"" + Json(text) + "\",\"reports\":[";
    for (size_t i = 0; i < reports.size(); ++i) json += (i ? "," : "") + ReportJson(reports[i]);
    json += "]}";
    return {to.token, Utf8Json(json), "Content-Type: application/json"};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    const Text text = PlainLines(r) + (r.article_url.empty() ? Text() : "\n" + r.article_url);
    return Message(to, r.article_title, text, {r});
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), PlainDigest(reports), reports);
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) { return Message(to, m.title, m.text, {}); }

// Any 2xx takes it; any other status (the receiver's 4xx, its server's 5xx)
// and no answer at all are a refusal of the channel, tried again later.
PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    if (rawHeaders.empty()) return NotUnderstood(rawHeaders, body, failure);
    const int status = StatusCodeOf(rawHeaders);
    if (status >= 200 && status < 300) return Accepted();
    const Text said = OneLine(ToText(body), 80);
    return Refused(PushAnswer::Kind::ChannelRefused, StatusFailure(status, said));
}

Text Advice(const Failure& reason, Language language) {
    // Too many requests is no fault of the address: the general words say it.
    if (reason.cause == Failure::Cause::Status && reason.StatusClass(4) && reason.status != 429)
        return InLanguage(language, "webhook 地址拒收: 检查这一行的地址",
                          "the webhook address refused it: check this line's address");
    if (reason.cause == Failure::Cause::Status && reason.StatusClass(5))
        return InLanguage(language, "webhook 的服务器出了问题: 稍后自动重试, 不用改设置",
                          "the webhook's server had trouble: tried again later by itself, no setting to change");
    return {};
}

}  // namespace

// Past five, a burst goes as digests.
extern const TargetKindInfo kWebhookKind{
    .name = "Webhook",
    .nameEn = "Webhook",
    .key = "webhook",
    .singles = 5,
    .digestMost = 25,
    .digestBytes = 60000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
};

}  // namespace pelko
