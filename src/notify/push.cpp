/*
 * Escapes JSON text that is in code page 936, finds the next midnight at UTC+8 for day quotas, and
 * looks up refusal advice in the kind's row.
 */
#include "notify/push.h"

#include <cstdio>

#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

Text EscapeJsonText(const Text& text) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t w = CharWidthAt(text, i);
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A double-byte character is copied whole, so its trail byte is never escaped as a quote
        // or backslash.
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

int64_t NextServiceDayMs(int64_t nowMs) {
    constexpr int64_t kDay = 24LL * 3600 * 1000, kOffset = 8LL * 3600 * 1000;
    const int64_t local = nowMs + kOffset;
    // Floor division even for negative times. With nowMs = 0, local is 8h, dayStart is 0, and the
    // result is 24h − 8h = 57,600,000 ms, which is midnight at UTC+8.
    const int64_t dayStart = (local >= 0 ? local / kDay : (local - kDay + 1) / kDay) * kDay;
    return dayStart + kDay - kOffset;
}

Text RefusalAdvice(TargetKind kind, const Failure& reason, Language language) {
    // KindInfo aborts for a value outside the table.
    return KindInfo(kind).advice(reason, language);
}

}  // namespace pelko
