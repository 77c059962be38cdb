#include "monitor/feed.h"

#include <utility>

#include "http/web_visit.h"
#include "json/json_document.h"
#include "textutil/codepage.h"
#include "textutil/timestamp.h"
#include "textutil/utf8.h"

namespace pelko {

const char kFeedUserAgentLine[] =
    "User-Agent: Mozilla/5.0 (Linux; U; Android 8.0.0; zh-cn; Mi Note 2 Build/OPR1.170623.032) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/61.0.3163.128 Mobile Safari/537.36 "
    "XiaoMi/MiuiBrowser/10.1.1";

namespace {

// Enough of a text to recognise it, on one line.
Text OneLineStart(const Text& text) {
    Text out;
    for (size_t i = 0; i < text.size() && out.size() < 60; i += CharWidthAt(text, i)) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\t') out += ' ';
        else out.append(text, i, CharWidthAt(text, i));
    }
    return TrimText(out) + (out.size() < text.size() ? "…" : "");
}

Text AnswerStart(const Bytes& answer) {
    if (answer.empty()) return "empty";
    return OneLineStart(IsValidUtf8(answer) ? Utf8ToAnsi(answer) : ToText(answer));
}

Text FeedUrl(const Text& base, const Text& keyword, const Text& scanCount, int offset) {
    return ConcatText(base, Text("/v1/list?f=wxapp&wxapp=pelkoapp&order=time&keyword="),
                      UrlEncode(keyword, {}, true), Text("&offset=") + ToText(offset < 0 ? 0 : offset) + "&limit=",
                      scanCount, Text("&category_name="));
}

// The list writes its times as Unix seconds (ten digits), now and then as
// milliseconds (thirteen); anything else is no time.
int64_t PublishedMs(const Text& text) {
    const Text digits = TrimText(text);
    if (digits.size() != 10 && digits.size() != 13) return 0;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return digits.size() == 10 ? value * 1000 : value;
}

}  // namespace

PreparedVisit PrepareFeedQuery(const Text& base, const Text& keyword, const Text& scanCount,
                               const TransportLimits& limits, const VisitRoute& route, int offset) {
    return PrepareVisit(FeedUrl(base, keyword, scanCount, offset),
                        {.method = HttpMethod::Get,
                         .extraHeaders = Text(kFeedUserAgentLine),
                         .limits = &limits,
                         .route = &route});
}

FeedResult ReadFeedAnswer(const PreparedVisit& visit, VisitAnswer exchanged, const Text& scanCount,
                          FeedItemList& items, std::vector<int64_t>* publishedMs) {
    using Cause = Failure::Cause;
    Text headers;
    Failure transportFailure;
    Bytes answer = FinishVisit(visit, std::move(exchanged),
                               {.method = HttpMethod::Get, .returnedHeaders = &headers, .failure = &transportFailure});
    auto failed = [&](Failure why) { return FeedResult{FeedResult::Status::Failed, 0, std::move(why)}; };
    if (headers.empty())
        return failed(transportFailure.failed() ? transportFailure : FailureOf(Cause::NoAnswer, "no answer"));
    if (const int status = StatusCodeOf(headers); status != 200) return failed(StatusFailure(status));

    // The answer is parsed as JSON as it stands: decoding its escapes first
    // would break strings holding \" or \n and rewrite %XX inside links.
    JsonDocument document;
    bool loaded = IsValidUtf8(answer) ? document.LoadUtf8(answer) : document.Load(ToText(answer));
    if (!loaded) return failed(FailureOf(Cause::Unexpected, "not JSON: " + AnswerStart(answer)));
    const JsonType codeType = document.GetType("error_code");
    if (codeType == JsonType::Number || codeType == JsonType::String) {
        const Text code = TrimText(document.GetText("error_code"));
        if (code != "0" && !code.empty()) {
            const Text message = OneLineStart(document.GetText("error_msg"));
            Failure f = FailureOf(Cause::ListError, "error_code " + code + (message.empty() ? Text() : " " + message));
            f.status = 200;
            f.code = code;
            f.message = message;
            return failed(std::move(f));
        }
    }
    if (document.GetType("data.rows") != JsonType::Array)
        return failed(FailureOf(Cause::NoRows, "no data.rows list in the answer"));
    int n = document.GetCount("data.rows");
    if (n < 1) return {FeedResult::Status::Rows, 0, {}};
    // A faulty answer may hold far more rows than were asked for; each new
    // one would cost two pushes, so the pass would never end.
    const int asked = TextToInt(scanCount);
    if (asked > 0 && n > asked) n = asked;

    items.assign(static_cast<size_t>(n), FeedItem{});
    if (publishedMs) publishedMs->assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        FeedItem& item = items[static_cast<size_t>(i)];
        const Text row = "data.rows[" + ToText(i) + "].";
        for (const FeedField& f : kFeedFields) item.*f.member = document.GetText(row + f.name);
        if (publishedMs) (*publishedMs)[static_cast<size_t>(i)] = PublishedMs(item.publish_date_lt);
        // The list gives a Unix time; the messages show the local time.
        item.publish_date_lt = TimestampToText(item.publish_date_lt);
    }
    return {FeedResult::Status::Rows, n, {}};
}

}  // namespace pelko
