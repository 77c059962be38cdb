// ntfy: "ntfy:<topic>" on the public server, "ntfy:<server>/<topic>" on
// one's own, or the topic's address on the public server.
#include "http/web_visit.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

// 1 to 64 ASCII letters, digits, "-" or "_". "my topic" fails on the blank, and a 65-character
// name fails on length.
bool ValidTopic(const Text& topic) {
    if (topic.empty() || topic.size() > 64) return false;
    for (char c : topic)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"NtfyBase", "https://ntfy.sh"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path, publicOrigin, publicPath;
    // The public server's origin is worked out once, for the bare-address test and for clearing
    // the base below.
    SplitUrl(kHome[0].builtIn, publicOrigin, publicPath);
    if (StartsWithNoCase(line, "ntfy:")) {
        const Text rest = line.substr(5);
        // With an address, the last piece is the topic and the rest is the base. Otherwise the
        // whole rest is the topic and the base stays as it was.
        if (SplitUrl(rest, origin, path)) SplitLastPiece(origin, path, out.token, out.base);
        else out.token = rest;
    } else if (SplitUrl(line, origin, path) && origin == publicOrigin) {
        SplitLastPiece(origin, path, out.token, out.base);
    } else {
        return false;
    }
    // An address on the public server keeps no base of its own, the same as the bare
    // "ntfy:<topic>" form.
    if (out.base == publicOrigin) out.base.clear();
    // A bad topic still returns true, with a problem told.
    if (!ValidTopic(out.token))
        problem = {"ntfy 的主题只能是 1 到 64 个字母、数字、- 或 _",
                   "an ntfy topic is 1 to 64 letters, digits, - or _"};
    return true;
}

// A header value: ASCII as it is, anything else as an RFC 2047 word.
Text HeaderValue(const Text& text) {
    // One byte below 0x20 or from 0x80 up is enough to encode the whole value. "Deal" stays as it
    // is, while a tab or Chinese text turns the value into =?UTF-8?B?…?= over its UTF-8 bytes.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80;
    return ascii ? text : "=?UTF-8?B?" + Base64(AnsiToUtf8(text)) + "?=";
}

PushRequest Message(const TargetAddress& to, const Text& title, const Text& text, const Text& click) {
    // Title and the fixed tag are always sent; Click is sent only with a link.
    Text headers = "Title: " + HeaderValue(title) + "\r\nTags: shopping_cart";
    if (!click.empty()) headers += "\r\nClick: " + HeaderValue(click);
    // The body is the plain text in UTF-8, not JSON, and it is posted to the base plus "/" plus
    // the topic.
    return {to.base + "/" + to.token, AnsiToUtf8(text), headers};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    // The link opens on a tap (Click), and shows for clients that do not follow it.
    const Text text = PlainLines(r) + (r.article_url.empty() ? Text() : "\n" + r.article_url);
    return Message(to, CutUtf8(r.article_title, 200), text, r.article_url);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), PlainDigest(reports), {});
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return Message(to, CutUtf8(m.title, 200), m.text, {});
}

// No headers means no HTTP answer, so the answer is left to NotUnderstood.
PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    if (rawHeaders.empty()) return NotUnderstood(rawHeaders, body, failure);
    const int status = StatusCodeOf(rawHeaders);
    if (status == 200) return Accepted();
    // ntfy's "error" member goes into the failure that Advice reads.
    const Text error = JsonMember(body, "error");
    const Failure reason = StatusFailure(status, error);
    // 429 holds the channel for kMinuteHoldMs, and 413 refuses only this message. Any other status
    // that is not 200 refuses the channel.
    if (status == 429) return Refused(PushAnswer::Kind::Throttled, reason, kMinuteHoldMs);
    if (status == 413) return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    if (HasStatus(reason, {401, 403}))
        return InLanguage(language, "这个 ntfy 主题要登录才能发: 换一个主题, 或在服务器上放开它",
                          "this ntfy topic needs a login: take another topic, or open it on the server");
    if (HasStatus(reason, {429}))
        return InLanguage(language, "ntfy 嫌发得太多, 1分钟后自动继续",
                          "ntfy says too many messages: goes on by itself in a minute");
    if (HasStatus(reason, {413}))
        return InLanguage(language, "这条消息太大: 这条单独等待, 其余照发",
                          "the message is too large: it waits on its own, the others go");
    return {};
}

}  // namespace

// A message holds 4,096 bytes before the server turns it into an attachment.
extern const TargetKindInfo kNtfyKind{
    .name = "ntfy",
    .nameEn = "ntfy",
    .key = "ntfy",
    .singles = 5,
    .rings = true,
    .digestMost = 10,
    .digestBytes = 3500,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
