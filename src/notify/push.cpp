#include "notify/push.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "http/web_visit.h"
#include "notify/addressing.h"
#include "notify/target_kind.h"
#include "notify/target_lines.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

Text JoinLines(std::initializer_list<const char*> lines) {
    Text out;
    bool first = true;
    for (const char* line : lines) {
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

Text Encoded(const Text& text) { return UrlEncode(text, {}, true); }

}  // namespace

const Text kDingTalkTemplate = JoinLines({
    "{",
    "    \"actionCard\": {",
    "        \"title\": \"简单标题\", ",
    "        \"text\": \"![screenshot](图片) ",
    "- 爆料：爆料人员",
    "- 内容：",
    "爆料内容",
    "\", ",
    "        \"btnOrientation\": \"0\", ",
    "        \"btns\": [",
    "            {",
    "                \"title\": \"爆料时间\", ",
    "                \"actionURL\": \"链接\"",
    "            },",
    "            {",
    "                \"title\": \"爆料价格\", ",
    "                \"actionURL\": \"链接\"",
    "            }",
    "        ]",
    "    }, ",
    "    \"msgtype\": \"actionCard\"",
    "}",
});

const Text kServerChanTemplate = JoinLines({
    "![screenshot](图片)  ",
    "> 平台：简单标题  ",
    "> 爆料：爆料人员  ",
    "> 内容：\n爆料内容  ",
    "> 时间：爆料时间  ",
    "> 价格：爆料价格  ",
    "> 链接：爆料链接",
});

Text ReplacePairs(const Text& text, std::initializer_list<ReplacePair> pairs, Opt<int> count, Opt<int> start,
                  Opt<bool> caseSensitive) {
    Text out = text;
    Opt<int> from = (start && *start != 0) ? start : Opt<int>(1);
    for (const ReplacePair& pair : pairs)
        out = ReplaceText(out, pair.search, pair.replacement, from, count, caseSensitive.value_or(false));
    return out;
}

Text EscapeJsonText(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t w = CharWidthAt(text, i);
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (w == 2) {
            out.append(text, i, 2);  // a trail byte may be 0x5C without being a backslash
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            switch (c) {
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                }
            }
        } else {
            out += static_cast<char>(c);
        }
        i += w;
    }
    return out;
}

namespace {

// Fills a template in one walk over its own text: at each character the
// placeholders are tried, longest first (爆料链接 before 链接), and a match
// puts its value in as it is.  Values are never searched, so a title that
// holds 图片 or a shop that holds 爆料人员 goes out as written.
Text FillTemplate(const Text& form, std::vector<ReplacePair> slots) {
    std::stable_sort(slots.begin(), slots.end(),
                     [](const ReplacePair& a, const ReplacePair& b) { return a.search.size() > b.search.size(); });
    Text out;
    out.reserve(form.size() + 256);
    for (size_t i = 0; i < form.size();) {
        const ReplacePair* hit = nullptr;
        for (const ReplacePair& slot : slots) {
            if (!slot.search.empty() && form.compare(i, slot.search.size(), slot.search) == 0) {
                hit = &slot;
                break;
            }
        }
        if (hit) {
            out += hit->replacement;
            i += hit->search.size();
        } else {
            const size_t w = CharWidthAt(form, i);  // a lead byte 0x81-0xFE takes its trail byte along
            out.append(form, i, w);
            i += w;
        }
    }
    return out;
}

}  // namespace

Text DingTalkMessage(const FeedItem& r) {
    // Values go into JSON strings, so each is escaped; the template's own
    // line breaks inside "text" stay raw.
    return FillTemplate(kDingTalkTemplate, {{"简单标题", EscapeJsonText(r.article_mall)},
                                            {"爆料内容", EscapeJsonText(r.article_title)},
                                            {"爆料价格", EscapeJsonText(r.article_subtitle)},
                                            {"爆料时间", EscapeJsonText(r.publish_date_lt)},
                                            {"爆料人员", EscapeJsonText(r.article_referrals)},
                                            {"链接", EscapeJsonText(r.article_url)},
                                            {"图片", EscapeJsonText(r.article_pic)}});
}

Text ServerChanTitle(const Text& title) {
    if (CharCount(title) <= kServerChanTitleMost && title.find_first_of("\r\n") == Text::npos) return title;
    // A cut title ends in "…": the reader learns there is more, and the text
    // below holds all of it.
    const Text line = OneLineText(title);
    if (CharCount(line) <= kServerChanTitleMost) return line;
    return LeadingChars(line, kServerChanTitleMost - 1) + "…";
}

Text ServerChanBody(const FeedItem& r) {
    // The label "链接：" is template text here; only 爆料链接 stands for the link.
    const Text message = FillTemplate(kServerChanTemplate, {{"简单标题", r.article_mall},
                                                            {"爆料内容", r.article_title},
                                                            {"爆料价格", r.article_subtitle},
                                                            {"爆料时间", r.publish_date_lt},
                                                            {"爆料人员", r.article_referrals},
                                                            {"爆料链接", r.article_url},
                                                            {"图片", r.article_pic}});
    return "text=" + Encoded(ServerChanTitle(r.article_title)) + "&desp=" + Encoded(message);
}

namespace {

using namespace target_parts;

PushAnswer Failed(Text reason) { return Refused(PushAnswer::Kind::ChannelRefused, reason); }

bool OneOf(const Text& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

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

}  // namespace

PushAnswer ReadDingTalkAnswer(const Text& rawHeaders, const Bytes& body, const Text& failure) {
    // The robot answers its refusals with 200 too; another status is the
    // server's, whatever its body says.
    Text code, message;
    if (rawHeaders.empty() || StatusCodeOf(rawHeaders) != 200 || !ReadJsonCode(body, "errcode", "errmsg", code, message))
        return NotUnderstood(rawHeaders, body, failure);
    if (code == "0") return Accepted();
    PushAnswer refused = Failed(code + " " + message);
    if (OneOf(code, {"130101", "410100"})) {
        refused.kind = PushAnswer::Kind::Throttled;
        refused.holdMs = kThrottleHoldMs;
    } else if (OneOf(code, {"460101", "430101", "430102", "430103", "430104", "400402", "400105"})) {
        refused.kind = PushAnswer::Kind::RefusedMessage;
    }
    return refused;
}

PushAnswer ReadServerChanAnswer(const Text& rawHeaders, const Bytes& body, const Text& failure) {
    // Over the calls of a day: nothing more for 24 hours.
    if (!rawHeaders.empty() && StatusCodeOf(rawHeaders) == 429)
        return {PushAnswer::Kind::Throttled, HttpStatusText(429), kCallLimitHoldMs};
    // The quota answer may come with 400 rather than 200: its body is read
    // whatever the status, but only a 200 is ever taken as accepted.
    Text code, message;
    if (auto settled = SettledByCode(rawHeaders, body, failure, {{"code", "message"}}, "0", code, message))
        return *settled;
    PushAnswer refused = Failed(code + " " + message);
    if (SpeaksOfDailyQuota(message)) refused.kind = PushAnswer::Kind::DayQuota;
    return refused;
}

int64_t NextServiceDayMs(int64_t nowMs) {
    constexpr int64_t kDay = 24LL * 3600 * 1000, kOffset = 8LL * 3600 * 1000;
    const int64_t local = nowMs + kOffset;
    const int64_t dayStart = (local >= 0 ? local / kDay : (local - kDay + 1) / kDay) * kDay;
    return dayStart + kDay - kOffset;
}

Text DingTalkAdvice(const Text& reason) {
    const Text lower = ToLowerText(reason);
    auto says = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (FindText(lower, ToLowerText(w)) >= 0) return true;
        return false;
    };
    auto code = [&](const char* c) { return TextStartsWith(reason, Text(c) + " "); };
    if (code("310000")) {
        if (says({"keyword", "关键词"})) return "消息缺机器人的自定义关键词: 把一个关键词加进消息, 或去掉这项安全设置";
        // "description" holds "ip", and an advice may name the signature: the order matters.
        if (says({"timestamp", "签名过期"})) return "时间戳过期: 校准本机时钟";
        if (says({"白名单", "whitelist", "ip not", "ip 不"}))
            return "本机出口IP不在机器人的IP地址段里: 在钉钉机器人安全设置里加上它";
        if (says({"sign not match", "签名不匹配"})) return "签名不对: 检查钉钉加签里的密钥";
        return "机器人的安全设置拒收: 检查钉钉机器人的安全设置";
    }
    if (code("300001") || code("300005") || code("400101")) return "令牌不存在: 检查钉钉推送里的access_token";
    if (code("400102")) return "机器人已停用: 在钉钉群里重新启用";
    if (code("400106") || code("400013")) return "机器人不在群里或群已解散: 重新添加机器人";
    if (code("130101") || code("410100")) return "发送太快被限流, 10分钟后自动继续";
    if (code("460101")) return "消息超过20000字节: 这条爆料单独等待重试";
    if (code("430101") || code("430102") || code("430103") || code("430104"))
        return "钉钉拒收这条消息的链接或内容: 这条单独等待, 其余照发";
    if (code("400402") || code("400105")) return "钉钉拒收这条消息的格式: 这条单独等待, 其余照发";
    return {};
}

Text ServerChanAdvice(const Text& reason) {
    auto code = [&](const char* c) { return TextStartsWith(reason, Text(c) + " "); };
    if (reason == "HTTP 429") return "Server酱一天的调用次数超限: 24小时后自动继续";
    if (code("40001") && SpeaksOfDailyQuota(reason)) return "Server酱今天的发送次数已用完: 北京时间明天自动继续";
    if (code("40001")) return "SendKey无效: 检查Server酱里的SendKey";
    return {};
}

Text RefusalAdvice(TargetKind kind, const Text& reason) { return KindInfo(kind).advice(reason); }

Text ExplainedReason(TargetKind kind, const Text& reason) {
    const Text advice = RefusalAdvice(kind, reason);
    return advice.empty() ? reason : advice + " (" + reason + ")";
}

namespace {

Text DigestMarkdown(const std::vector<FeedItem>& reports) {
    Text text = "#### Pelko爆料监控: " + DigestHeading(reports.size()) + "\n\n";
    for (const FeedItem& r : reports) text += MarkdownLine(r) + "\n";
    return text;
}

}  // namespace

Text DingTalkDigest(const std::vector<FeedItem>& reports) {
    return "{\"msgtype\":\"markdown\",\"markdown\":{\"title\":\"" + EscapeJsonText(DigestHeading(reports.size())) +
           "\",\"text\":\"" + EscapeJsonText(DigestMarkdown(reports)) + "\"}}";
}

Text ServerChanDigestDesp(const std::vector<FeedItem>& reports) { return DigestMarkdown(reports); }

Text ServerChanDigestBody(const std::vector<FeedItem>& reports) {
    return "text=" + Encoded(ServerChanTitle(DigestHeading(reports.size()))) + "&desp=" + Encoded(DigestMarkdown(reports));
}

PushAnswer PushDingTalk(const FeedItem& report, const Text& tokenBox, const Text& secret, int64_t nowMs,
                        const TransportLimits& limits) {
    return SendToTarget(BoxAddress(TargetKind::DingTalk, tokenBox, secret), {report}, nowMs, limits);
}

PushAnswer PushServerChan(const FeedItem& report, const Text& keyBox, const TransportLimits& limits) {
    return SendToTarget(BoxAddress(TargetKind::ServerChan, keyBox, {}), {report}, 0, limits);
}

int PushReport(const PushKeys& keys, const Text& article_mall, const Text& article_title, const Text& article_subtitle,
               const Text& publish_date_lt, const Text& article_referrals, const Text& article_url,
               const Text& article_pic, const TransportLimits& limits) {
    const FeedItem report{.article_mall = article_mall,
                          .article_url = article_url,
                          .article_subtitle = article_subtitle,
                          .article_title = article_title,
                          .article_referrals = article_referrals,
                          .publish_date_lt = publish_date_lt,
                          .article_pic = article_pic,
                          .article_price = {},
                          .article_id = {}};
    int accepted = 0;
    if (!keys.dingTalkToken.empty())
        accepted += PushDingTalk(report, keys.dingTalkToken, {}, 0, limits).kind == PushAnswer::Kind::Accepted;
    if (!keys.serverChanKey.empty())
        accepted += PushServerChan(report, keys.serverChanKey, limits).kind == PushAnswer::Kind::Accepted;
    return accepted;
}

}  // namespace pelko
