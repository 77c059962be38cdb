// Bark (iPhone): the address the app shows (https://api.day.app/<key>/…),
// "bark:<key>" on the public server, or "bark:<server>/<key>" on one's own.
#include "http/web_visit.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"BarkBase", "https://api.day.app"}};

// "<origin>/<key>[/…]": the key, and for a server of the user's the
// origin with any path before the key.
bool KeyOf(const Text& url, TargetAddress& out, bool ownServer) {
    Text origin, path, publicOrigin, publicPath;
    if (!SplitUrl(url, origin, path)) return false;
    const bool isPublic = SplitUrl(kHome[0].builtIn, publicOrigin, publicPath) && origin == publicOrigin;
    if (!ownServer && !isPublic) return false;
    if (ownServer && !isPublic) {
        // The key is the last piece of the path; what comes before it is the server's.
        SplitLastPiece(origin, path, out.token, out.base);
    } else {
        Text rest = path.substr(0, path.find_first_of("?#"));
        // The app shows the key followed by sample text: the key is the first piece.
        const Text pieces = rest.empty() ? rest : rest.substr(1);
        out.token = pieces.substr(0, pieces.find('/'));
    }
    return true;
}

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    if (StartsWithNoCase(line, "bark:")) {
        const Text rest = line.substr(5);
        if (!KeyOf(rest, out, true)) out.token = rest;
    } else if (!KeyOf(line, out, false)) {
        return false;
    }
    if (out.token.empty()) problem = {"Bark 的 key 是空的", "the Bark key is empty"};
    return true;
}

PushRequest Message(const TargetAddress& to, const Text& title, const Text& text, const Text& url) {
    Text json = "{\"device_key\":\"" + Json(to.token) + "\",\"title\":\"" + Json(title) + "\",\"body\":\"" + Json(text) +
                "\",\"group\":\"Pelko爆料监控\"";
    if (!url.empty()) json += ",\"url\":\"" + Json(url) + "\"";
    json += "}";
    return {to.base + "/push", Utf8Json(json), "Content-Type: application/json"};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    return Message(to, r.article_title, PlainLines(r), r.article_url);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), PlainDigest(reports), {});
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) { return Message(to, m.title, m.text, {}); }

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // A wrong key comes back as HTTP 400 with code 400: read the body whatever the status.
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "message"}}, "200", code, message))
        return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    // Too big for a notification: this message only.
    if (FindText(ToLowerText(message), "payloadtoolarge") > 0 || FindText(ToLowerText(message), "too large") > 0)
        return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    if (IsRefusal(reason, {"400"}))
        return InLanguage(language, "Bark 不认这个 key: 从 Bark 应用里重新复制地址",
                          "Bark does not know this key: copy the address again from the Bark app");
    if (MessageSays(reason, "too large") || MessageSays(reason, "payloadtoolarge"))
        return InLanguage(language, "这条消息太长, 手机通知装不下: 这条单独等待, 其余照发",
                          "the message is too long for a phone notice: it waits on its own, the others go");
    return {};
}

}  // namespace

// A notification holds about 4 KB; past five, a burst goes as digests.
extern const TargetKindInfo kBarkKind{
    .name = "Bark",
    .nameEn = "Bark",
    .key = "bark",
    .singles = 5,
    .rings = true,
    .digestMost = 5,
    .digestBytes = 3000,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
