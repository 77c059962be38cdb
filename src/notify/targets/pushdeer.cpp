// PushDeer (a phone app): "pushdeer:<key>" on the public server,
// "pushdeer:https://<server>/<key>" on one's own, or the push address with
// the key in it (…/message/push?pushkey=K).
#include "http/web_visit.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"PushDeerBase", "https://api2.pushdeer.com"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "pushdeer:")) {
        const Text rest = line.substr(9);
        if (SplitUrl(rest, origin, path)) {
            SplitLastPiece(origin, path, out.token, out.base);
            out.base = BaseFor(out.base, kHome[0].builtIn);
        } else {
            out.token = rest;
        }
    } else if (SplitUrl(line, origin, path) && path.find("/message/push?") != Text::npos) {
        const size_t at = path.find("/message/push?");
        out.token = QueryValue(std::string_view(path).substr(at + 14), "pushkey");
        out.base = BaseFor(origin + path.substr(0, at), kHome[0].builtIn);
        if (out.token.empty()) return false;
    } else {
        return false;
    }
    if (out.token.empty()) problem = {"PushDeer 的 key 是空的", "the PushDeer key is empty"};
    return true;
}

// A form: the title as "text", the Markdown below it as "desp".
PushRequest Message(const TargetAddress& to, const Text& title, const Text& markdown) {
    return {to.base + "/message/push",
            "pushkey=" + UrlEncode(to.token, {}, true) + "&text=" + UrlEncode(title, {}, true) +
                "&desp=" + UrlEncode(markdown, {}, true) + "&type=markdown",
            {}};
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    Text markdown = MarkdownBreaks(PlainLines(r));
    if (!r.article_url.empty()) markdown += "\n[查看爆料](" + r.article_url + ")";
    if (!r.article_pic.empty()) markdown += "\n\n![](" + r.article_pic + ")";
    return Message(to, CutUtf8(r.article_title, 200), markdown);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return Message(to, DigestTitle(reports.size()), MarkdownList(reports));
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return Message(to, CutUtf8(m.title, 200), MarkdownBreaks(m.text));
}

// The service limits the characters of the text, not the form's bytes.
size_t Measure(const std::vector<FeedItem>& reports) { return AnsiToUtf8(MarkdownList(reports)).size(); }

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // Read whatever the status: a refusal may come with another one.
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "error"}}, "0", code, message))
        return *settled;
    return Refused(PushAnswer::Kind::ChannelRefused, ServiceRefusal(code, message, StatusCodeOf(rawHeaders)));
}

Text Advice(const Failure& reason, Language language) {
    if (MessageSays(reason, "key"))
        return InLanguage(language, "PushDeer 不认这个 key: 从 PushDeer 应用里重新复制 (PDU 开头)",
                          "PushDeer does not know this key: copy it again from the PushDeer app (it begins with PDU)");
    return {};
}

}  // namespace

// A message holds about 32,768 characters; past five, a burst goes as digests.
extern const TargetKindInfo kPushDeerKind{
    .name = "PushDeer",
    .nameEn = "PushDeer",
    .key = "pushdeer",
    .singles = 5,
    .rings = true,
    .digestMost = 25,
    .digestBytes = 30000,
    .measure = Measure,
    .read = Read,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .bases = kHome,
};

}  // namespace pelko
