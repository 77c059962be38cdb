// Gotify, always on a server of the user's: "gotify:<server>/<app token>",
// or the message address with the token in it (…/message?token=T).
#include "http/web_visit.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

// Unlike the other kinds, a "gotify:" line that is not an address is still taken: it returns true
// with a problem telling the form to use.
bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "gotify:")) {
        if (!SplitUrl(line.substr(7), origin, path)) {
            problem = {"写成 gotify:<服务器地址>/<应用token>", "write it as gotify:<server address>/<app token>"};
            return true;
        }
        // The token is the last path piece, and the origin with the path before it becomes the
        // base.
        SplitLastPiece(origin, path, out.token, out.base);
    } else if (SplitUrl(line, origin, path) && path.find("/message?") != Text::npos) {
        const size_t at = path.find("/message?");
        // 9 is the length of "/message?", so the query starts right after the "?".
        out.token = QueryValue(std::string_view(path).substr(at + 9), "token");
        out.base = origin + path.substr(0, at);
        // A message address without a token is not taken as Gotify at all.
        if (out.token.empty()) return false;
    } else {
        return false;
    }
    if (out.token.empty()) problem = {"缺少 Gotify 应用的 token", "the Gotify app token is missing"};
    return true;
}

// Markdown, with the deal's link opened by a tap on the notification.
PushRequest Message(const TargetAddress& to, const Text& title, const Text& markdown, const Text& click) {
    // The priority is always 5, and the extras mark the message as Markdown. The click member is
    // added inside extras only when there is a link.
    Text json = "{\"title\":\"" + Json(title) + "\",\"message\":\"" + Json(markdown) +
                "\",\"priority\":5,\"extras\":{\"client::display\":{\"contentType\":\"text/markdown\"}";
    if (!click.empty()) json += ",\"client::notification\":{\"click\":{\"url\":\"" + Json(click) + "\"}}";
    // Closes extras and then the outer object.
    json += "}}";
    // The token goes in a header, not in the address, where logs would keep it.
    return {to.base + "/message", Utf8Json(json), "Content-Type: application/json\r\nX-Gotify-Key: " + to.token};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    // The link line comes first, then the picture after a blank line, each only when the report
    // has one.
    Text markdown = MarkdownBreaks(PlainLines(r));
    if (!r.article_url.empty()) markdown += "\n[查看爆料](" + r.article_url + ")";
    if (!r.article_pic.empty()) markdown += "\n\n![](" + r.article_pic + ")";
    return Message(to, r.article_title, markdown, r.article_url);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), MarkdownList(reports), {});
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return Message(to, m.title, MarkdownBreaks(m.text), {});
}

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // No headers means no HTTP answer came back, so the status cannot be read.
    if (rawHeaders.empty()) return NotUnderstood(rawHeaders, body, failure);
    const int status = StatusCodeOf(rawHeaders);
    // Only an exact 200 is accepted; any other status is a refusal.
    if (status == 200) return Accepted();
    // The server's errorDescription goes into the failure for Advice and the user.
    const Text error = JsonMember(body, "errorDescription");
    const Failure reason = StatusFailure(status, error);
    // 400 refuses just this message; 401, 403 and every other status refuse the channel.
    if (status == 400) return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    if (HasStatus(reason, {401, 403}))
        return InLanguage(language, "Gotify 不认这个 token: 用应用 (App) 的 token, 不是客户端的",
                          "Gotify does not know this token: use an app's token, not a client's");
    if (HasStatus(reason, {400}))
        return InLanguage(language, "Gotify 拒收这条消息: 这条单独等待, 其余照发",
                          "Gotify refused this message: it waits on its own, the others go");
    return {};
}

}  // namespace

extern const TargetKindInfo kGotifyKind{
    .name = "Gotify",
    .nameEn = "Gotify",
    .key = "gotify",
    .singles = 5,
    .rings = true,
    .digestMost = 25,
    .digestBytes = 20000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
};

}  // namespace pelko
