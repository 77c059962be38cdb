// ServerChan: the Server酱 box, and lines of 更多推送 holding
// "serverchan:<SendKey>" or the key's send address.
#include "http/web_visit.h"
#include "notify/addressing.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

// Over the calls of a day (HTTP 429): nothing more for 24 hours.
constexpr int64_t kCallLimitHoldMs = 24LL * 3600 * 1000;
// ServerChan shows a title of at most this many characters, on one line.
constexpr size_t kTitleMost = 32;

// Where the service is reached, as section "Services" may move them: the
// Turbo keys' host, and the host of ServerChan³ keys ("sctp<digits>t..."),
// where "{uid}" stands for the digits.
constexpr ServiceBase kHomes[] = {{"ServerChanBase", "https://sctapi.ftqq.com"},
                                  {"ServerChan3Base", "https://{uid}.push.ft07.com"}};

bool Read(const Text& line, TargetAddress& out, Said& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "serverchan:")) {
        out.token = line.substr(11);
    } else if (SplitUrl(line, origin, path) && path.ends_with(".send") && path.size() > 6) {
        // https://sctapi.ftqq.com/<key>.send, https://<uid>.push.ft07.com/send/<key>.send
        const Text file = path.substr(path.rfind('/') + 1);
        out.token = file.substr(0, file.size() - 5);
        Text own, ownPath;
        const bool turbo = SplitUrl(kHomes[0].builtIn, own, ownPath) && own == origin;
        const bool three = origin.ends_with(".push.ft07.com");
        if (!turbo && !three) out.base = origin + path.substr(0, path.rfind('/'));
    } else {
        return false;
    }
    if (out.token.empty()) problem = {"Server酱的 SendKey 是空的", "the ServerChan SendKey is empty"};
    return true;
}

void Box(const Text& text, const Text&, TargetAddress& out) { out.token = Trimmed(text); }

Text UrlOf(const TargetAddress& to) { return to.base + "/" + to.token + ".send"; }

Text Home(const Services& services, const Text& key) {
    return ServerChanHome(key, services.Base(kHomes[0]), services.Base(kHomes[1]));
}

// The message as ServerChan has always been sent it, CR LF and all.
const Text kMessage =
    "![screenshot](图片)  \r\n"
    "> 平台：简单标题  \r\n"
    "> 爆料：爆料人员  \r\n"
    "> 内容：\n爆料内容  \r\n"
    "> 时间：爆料时间  \r\n"
    "> 价格：爆料价格  \r\n"
    "> 链接：爆料链接";

// As it is when it fits, else on one line and cut to fit on a character
// boundary, ending in "…": the reader learns there is more, and the text
// below holds all of it.
Text Title(const Text& title) {
    if (CharCount(title) <= kTitleMost && title.find_first_of("\r\n") == Text::npos) return title;
    const Text line = OneLineText(title);
    if (CharCount(line) <= kTitleMost) return line;
    return LeadingChars(line, kTitleMost - 1) + "…";
}

Text Form(const Text& title, const Text& desp) {
    return "text=" + UrlEncode(Title(title), {}, true) + "&desp=" + UrlEncode(desp, {}, true);
}

PushRequest Single(const TargetAddress& to, const FeedItem& r, int64_t) {
    // The label "链接：" is the message's own text; only 爆料链接 stands for the link.
    const Text message = Fill(kMessage, {{"简单标题", r.article_mall},
                                         {"爆料内容", r.article_title},
                                         {"爆料价格", r.article_subtitle},
                                         {"爆料时间", r.publish_date_lt},
                                         {"爆料人员", r.article_referrals},
                                         {"爆料链接", r.article_url},
                                         {"图片", r.article_pic}});
    return {UrlOf(to), Form(r.article_title, message), {}};
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return {UrlOf(to), Form(DigestHeading(reports.size()), DigestMarkdown(reports)), {}};
}

size_t Measure(const std::vector<FeedItem>& reports) { return AnsiToUtf8(DigestMarkdown(reports)).size(); }

// ServerChan words its daily limit in its message; the code alone is not
// specific to it.
bool SpeaksOfDailyQuota(const Text& message) {
    const Text lower = ToLowerText(message);
    const bool aboutCount = FindText(message, "次数") > 0 || FindText(message, "上限") > 0 ||
                            FindText(lower, "quota") > 0 || FindText(lower, "limit") > 0;
    const bool aboutDay = FindText(message, "当天") > 0 || FindText(message, "今天") > 0 ||
                          FindText(message, "今日") > 0 || FindText(message, "每天") > 0 ||
                          FindText(message, "每日") > 0 || FindText(lower, "daily") > 0 ||
                          FindText(lower, "today") > 0 || FindText(lower, "per day") > 0;
    return aboutCount && aboutDay;
}

PushRequest Plain(const TargetAddress& to, const OwnMessage& m, int64_t) { return {UrlOf(to), Form(m.title, m.text), {}}; }

PushAnswer Answer(const Text& rawHeaders, const Bytes& body, const Failure& failure) {
    if (!rawHeaders.empty() && StatusCodeOf(rawHeaders) == 429)
        return {PushAnswer::Kind::Throttled, StatusFailure(429), kCallLimitHoldMs};
    // The quota answer may come with 400 rather than 200: its body is read
    // whatever the status, but only a 200 is ever taken as accepted.
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "message"}}, "0", code, message))
        return *settled;
    const Failure reason = ServiceRefusal(code, message, StatusCodeOf(rawHeaders));
    return Refused(SpeaksOfDailyQuota(message) ? PushAnswer::Kind::DayQuota : PushAnswer::Kind::ChannelRefused, reason);
}

Text Advice(const Failure& reason, Language language) {
    auto code = [&](const char* c) { return IsRefusal(reason, {c}); };
    if (HasStatus(reason, {429}) && reason.message.empty())
        return InLanguage(language, "Server酱一天的调用次数超限: 24小时后自动继续",
                          "ServerChan's calls for the day are over the limit: goes on by itself in 24 hours");
    if (code("40001") && SpeaksOfDailyQuota(reason.message))
        return InLanguage(language, "Server酱今天的发送次数已用完: 北京时间明天自动继续",
                          "ServerChan's messages for today are used up: goes on by itself tomorrow, Beijing time");
    if (code("40001"))
        return InLanguage(language, "SendKey无效: 检查Server酱里的SendKey",
                          "the SendKey is not valid: check the SendKey in Server酱");
    return {};
}

}  // namespace

// The free key takes five messages a day: past two, a burst goes as digests.
// desp takes 32 KB; the digest keeps room to spare.
extern const TargetKindInfo kServerChanKind{
    .name = "Server酱",
    .nameEn = "ServerChan",
    .key = "serverchan",
    .singles = 2,
    .rings = true,
    .digestMost = 25,
    .digestBytes = 30000,
    .measure = Measure,
    .read = Read,
    .box = Box,
    .single = Single,
    .digest = Digest,
    .plain = Plain,
    .answer = Answer,
    .advice = Advice,
    .deniedAdvice = "Server酱不认这个 SendKey: 请检查“Server酱”框",
    .deniedAdviceEn = "ServerChan does not know this SendKey: check the Server酱 box",
    .bases = kHomes,
    .home = Home,
};

}  // namespace pelko
