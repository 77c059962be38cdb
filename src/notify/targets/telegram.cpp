// Telegram bots: "telegram:<bot token>/<chat id>", or the sendMessage
// address with the chat in it (…/bot<T>/sendMessage?chat_id=C).
#include "http/web_visit.h"
#include "json/json_document.h"
#include "notify/target_kind.h"

namespace pelko {

namespace {

using namespace target_parts;

// Where the service is reached, as section "Services" may move it.
constexpr ServiceBase kHome[] = {{"TelegramBase", "https://api.telegram.org"}};

// Takes "telegram:" or "tg:" followed by token/chat, or a sendMessage address. It returns false
// only when the line is neither form. A line that matches but lacks a part still returns true,
// with the problem set.
bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "telegram:") || StartsWithNoCase(line, "tg:")) {
        // The first colon is the one ending the prefix. For example, "tg:123456:ABC/-100987" gives
        // rest "123456:ABC/-100987", so token "123456:ABC" and chat "-100987". Without a slash,
        // the whole rest is the token and the chat stays empty.
        const Text rest = line.substr(line.find(':') + 1);
        // The token holds a colon itself ("123456:ABC…"); the chat comes after the last slash.
        const size_t slash = rest.rfind('/');
        out.token = slash == Text::npos ? rest : rest.substr(0, slash);
        if (slash != Text::npos) out.extra = rest.substr(slash + 1);
    } else if (SplitUrl(line, origin, path) && path.starts_with("/bot") && path.find("/sendMessage") != Text::npos) {
        // The token is the text between "/bot" and "/sendMessage". For example,
        // "/bot123:ABC/sendMessage?chat_id=42" gives token "123:ABC" and chat "42". Without a
        // query, the chat stays empty.
        out.token = path.substr(4, path.find("/sendMessage") - 4);
        const size_t question = path.find('?');
        if (question != Text::npos) out.extra = QueryValue(std::string_view(path).substr(question + 1), "chat_id");
        out.base = BaseFor(origin, kHome[0].builtIn);
    } else {
        return false;
    }
    // Only one problem is reported, and a missing token takes precedence over a missing chat id.
    if (out.token.empty())
        problem = {"缺少 Telegram 机器人的 token", "the Telegram bot token is missing"};
    else if (out.extra.empty())
        problem = {"缺少 chat id: 写成 telegram:<机器人token>/<chat id>",
                   "the chat id is missing: write telegram:<bot token>/<chat id>"};
    return true;
}

// The chat id is always sent as a JSON string. The token goes into the request path, not the body.
PushRequest Message(const TargetAddress& to, const Text& html, bool preview) {
    Text json = "{\"chat_id\":\"" + Json(to.extra) + "\",\"text\":\"" + Json(html) + "\",\"parse_mode\":\"HTML\"";
    // The field is added only when previews are off; otherwise Telegram's default preview applies.
    if (!preview) json += ",\"disable_web_page_preview\":true";
    json += "}";
    return {to.base + "/bot" + to.token + "/sendMessage", Utf8Json(json),
            "Content-Type: application/json"};
}

// The link's preview shows the deal's picture.
PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    // Every text piece, including the URL inside href, goes through HtmlText because parse_mode is
    // HTML. Each line of PlainLines is escaped on its own and joined with "\n".
    Text html = "<b>" + HtmlText(r.article_title) + "</b>";
    for (const Text& line : SplitText(PlainLines(r), "\n")) html += "\n" + HtmlText(line);
    if (!r.article_url.empty()) html += "\n<a href=\"" + HtmlText(r.article_url) + "\">查看爆料</a>";
    return Message(to, html, true);
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    // Each report is one line holding its title as a link, then the subtitle in bold and the mall
    // after a middle dot when present. Previews are off.
    Text html = "<b>" + DigestTitle(reports.size()) + "</b>";
    for (const FeedItem& r : reports) {
        html += "\n- <a href=\"" + HtmlText(r.article_url) + "\">" + HtmlText(r.article_title) + "</a>";
        if (!r.article_subtitle.empty()) html += " <b>" + HtmlText(r.article_subtitle) + "</b>";
        if (!r.article_mall.empty()) html += " · " + HtmlText(r.article_mall);
    }
    return Message(to, html, false);
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) {
    return Message(to, "<b>" + HtmlText(m.title) + "</b>\n" + HtmlText(m.text), false);
}

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    // Every answer, refusals too, is {"ok":…, "error_code":…, "description":…}.
    Text ok, description;
    // Without headers, or without a readable "ok" and "description", the answer is left to
    // NotUnderstood.
    if (rawHeaders.empty() || !ReadJsonCode(body, "ok", "description", ok, description))
        return NotUnderstood(rawHeaders, body, failure);
    const int status = StatusCodeOf(rawHeaders);
    // Acceptance needs both "ok" true and status 200.
    if (ok == "true" && status == 200) return Accepted();
    const Text code = JsonMember(body, "error_code");
    // An error_code makes this a service refusal, which Advice can then match by code. Without
    // one, only the status is kept.
    const Failure reason = code.empty() ? StatusFailure(status, description) : ServiceRefusal(code, description, status);
    if (code == "429" || status == 429) {
        // retry_after is in seconds, so 30 becomes 30000 ms. A missing, zero or negative value
        // falls back to kMinuteHoldMs.
        const int64_t seconds = TextToInt(JsonMember(body, "parameters.retry_after"));
        return Refused(PushAnswer::Kind::Throttled, reason, seconds > 0 ? seconds * 1000 : kMinuteHoldMs);
    }
    // A 400 is about the message (too long, markup it cannot read), unless the chat is the trouble.
    const Text lower = ToLowerText(description);
    // For example, "Bad Request: message is too long" holds back only this message. "Bad Request:
    // chat not found" refuses the whole channel.
    if (code == "400" && FindText(lower, "chat") <= 0) return Refused(PushAnswer::Kind::RefusedMessage, reason);
    return Refused(PushAnswer::Kind::ChannelRefused, reason);
}

// The order matters: the 400 that names a chat must be tested before the general 400. A code that
// matches nothing gives empty text.
Text Advice(const Failure& reason, Language language) {
    auto code = [&](const char* c) { return IsRefusal(reason, {c}); };
    if (code("401") || code("404"))
        return InLanguage(language, "Telegram 不认这个机器人 token: 检查这一行的 token",
                          "Telegram does not know this bot token: check this line's token");
    if (code("403"))
        return InLanguage(language, "机器人被踢出或被屏蔽: 把机器人加回群里或重新开始对话",
                          "the bot was removed or blocked: add it back to the group or start the chat again");
    if (code("400") && MessageSays(reason, "chat"))
        return InLanguage(language, "找不到这个 chat: 检查 chat id, 并先给机器人发一条消息",
                          "no such chat: check the chat id, and send the bot a message first");
    if (code("400"))
        return InLanguage(language, "Telegram 拒收这条消息: 这条单独等待, 其余照发",
                          "Telegram refused this message: it waits on its own, the others go");
    if (code("429"))
        return InLanguage(language, "发送太快, Telegram 让等一会儿, 到时自动继续",
                          "sent too fast: Telegram asks to wait a while, then it goes on by itself");
    return {};
}

}  // namespace

// A group takes about 20 messages a minute from a bot; a text 4,096 characters.
extern const TargetKindInfo kTelegramKind{
    .name = "Telegram",
    .nameEn = "Telegram",
    .key = "telegram",
    .perMinute = 20,
    .rings = true,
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
