// What a push service made of one message, how long a refusal holds its
// channel, and the words that tell a person what to do about it.
#pragma once

#include <cstdint>

#include "http/failure.h"
#include "notify/report.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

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
    Failure reason;  // none when accepted: the service's code and message, the HTTP status, or the transport's failure
    int64_t holdMs = 0;  // Throttled: how long
};

// A throttle whose answer names no length holds its channel this long: the
// services that say "too many" count their pace by the minute.
inline constexpr int64_t kMinuteHoldMs = 60LL * 1000;
// The services count their days in China's time (UTC+8), whatever the machine's zone.
int64_t NextServiceDayMs(int64_t nowMs);

// What a person should do about a refusal, in a few words; empty when the
// reason is none the service is known to give.
Text RefusalAdvice(TargetKind kind, const Failure& reason, Language language = Language::Chinese);

// Escapes a code page 936 text for a place inside a JSON string literal.
Text EscapeJsonText(const Text& text);

}  // namespace pelko
