// The two push channels: a DingTalk actionCard and a ServerChan message,
// both filled from fixed templates in one pass over their placeholders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/limits.h"
#include "notify/report.h"
#include "textutil/text.h"

namespace pelko {

struct ReplacePair {
    Text search, replacement;
};

// Applies the pairs one after the other, each to the result of the one
// before; letters compared without regard to case unless caseSensitive.
Text ReplacePairs(const Text& text, std::initializer_list<ReplacePair> pairs, Opt<int> count = {},
                  Opt<int> start = {}, Opt<bool> caseSensitive = {});

extern const Text kDingTalkTemplate;
extern const Text kServerChanTemplate;

// What a push service made of one message.
struct PushAnswer {
    enum class Kind {
        Accepted,
        // The channel is refused (no answer, a server error, a wrong token,
        // a security setting, an answer not understood): retried later, and
        // the reports behind it wait.
        ChannelRefused,
        // This message only (too long, a link or content the service will
        // not carry): it waits on its own back-off, the others go on.
        RefusedMessage,
        Throttled,  // the channel takes nothing for `holdMs`
        DayQuota,   // the day's quota is used up: nothing until the service's next day
    };
    Kind kind = Kind::ChannelRefused;
    Text reason;  // empty when accepted: the service's code and message, the HTTP status, or the transport's error
    int64_t holdMs = 0;  // Throttled: how long
};

inline constexpr int64_t kThrottleHoldMs = 10LL * 60 * 1000;       // DingTalk's "too fast"
inline constexpr int64_t kCallLimitHoldMs = 24LL * 3600 * 1000;    // ServerChan's HTTP 429
// The services count their days in China's time (UTC+8), whatever the machine's zone.
int64_t NextServiceDayMs(int64_t nowMs);

// What a person should do about a refusal, in a few Chinese words; empty
// when the reason is none the service is known to give.
Text RefusalAdvice(TargetKind kind, const Text& reason);
Text DingTalkAdvice(const Text& reason);
Text ServerChanAdvice(const Text& reason);
// The reason with its advice: "advice (reason)", or the reason alone.
Text ExplainedReason(TargetKind kind, const Text& reason);

// The request bodies, exactly as sent.
Text DingTalkMessage(const FeedItem& report);
Text ServerChanBody(const FeedItem& report);

// ServerChan shows a title of at most this many characters, on one line.
inline constexpr size_t kServerChanTitleMost = 32;
// The title ServerChan is sent: as it is when it fits, else on one line and
// cut to fit on a character boundary, ending in "…".
Text ServerChanTitle(const Text& title);

// How the answers are judged: DingTalk wants HTTP 200 and errcode 0,
// ServerChan HTTP 200 and code 0.  `failure` is the transport's reason when
// no answer came.
PushAnswer ReadDingTalkAnswer(const Text& rawHeaders, const Bytes& body, const Text& failure);
PushAnswer ReadServerChanAnswer(const Text& rawHeaders, const Bytes& body, const Text& failure);

// Several reports in one message, for a burst a channel should not take one
// by one: each with its title, price, shop and own link, as Markdown
// (DingTalk's markdown message, ServerChan's desp).
Text DingTalkDigest(const std::vector<FeedItem>& reports);
Text ServerChanDigestBody(const std::vector<FeedItem>& reports);
Text ServerChanDigestDesp(const std::vector<FeedItem>& reports);

// One message to the boxes' services; the token, secret and key as the
// boxes hold them.  `limits` holds the time limits and the stop token of
// the caller's run.
PushAnswer PushDingTalk(const FeedItem& report, const Text& tokenBox, const Text& secret, int64_t nowMs,
                        const TransportLimits& limits = {});
PushAnswer PushServerChan(const FeedItem& report, const Text& keyBox, const TransportLimits& limits = {});

// Where the two messages go; an empty one skips its channel.
struct PushKeys {
    Text dingTalkToken;  // the robot's access token
    Text serverChanKey;
};

// Sends both messages; returns how many of them were accepted.
int PushReport(const PushKeys& keys, const Text& article_mall, const Text& article_title, const Text& article_subtitle,
               const Text& publish_date_lt, const Text& article_referrals, const Text& article_url,
               const Text& article_pic, const TransportLimits& limits);

// Escapes a code page 936 text for a place inside a JSON string literal.
Text EscapeJsonText(const Text& text);

}  // namespace pelko
