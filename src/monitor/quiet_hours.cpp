/*
 * Parses a typed quiet-hours range into two minutes after local midnight and answers, for a Unix
 * ms instant, when the current range ends or when it last ended. LocalMinute turns the instant
 * into the local minute of the day and the ms at which that minute began. QuietEndsAt and
 * QuietEndedAt then add or subtract whole minutes from that start, wrapping modulo a day so ranges
 * across midnight work.
 */
#include "monitor/quiet_hours.h"

#include "storage/clock_os.h"

namespace pelko {

namespace {

constexpr int kDay = 24 * 60;

// "7:30" or "07:30": minutes after midnight, or -1.
int ReadClock(const Text& text) {
    const size_t colon = text.find(':');
    // The colon must sit at index 1 or 2 with exactly two characters after it: "7:30" and "07:30"
    // pass, while "730", "7:3" and "123:00" give -1.
    if (colon == Text::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return -1;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && (text[i] < '0' || text[i] > '9')) return -1;
    const int hours = TextToInt(text.substr(0, colon)), minutes = TextToInt(text.substr(colon + 1));
    return hours < 24 && minutes < 60 ? hours * 60 + minutes : -1;
}

// The local minute of the day at `nowMs`, and the Unix ms at which that minute began.
bool LocalMinute(int64_t nowMs, int& minute, int64_t& minuteStartMs) {
    CivilTime civil;
    if (!os::LocalTimeOf(nowMs / 1000, civil)) return false;
    minute = civil.hour * 60 + civil.minute;
    // Drops the seconds and milliseconds within the minute: 12:05:42.250 gives the instant of
    // 12:05:00.000.
    minuteStartMs = nowMs - civil.second * 1000LL - nowMs % 1000;
    return true;
}

bool Inside(const QuietHours& q, int minute) {
    // When from > to, the range crosses midnight: 23:00-07:30 (1380, 450) holds 1400 and 100 but
    // not 600.
    return q.from < q.to ? minute >= q.from && minute < q.to : minute >= q.from || minute < q.to;
}

}  // namespace

bool ReadQuietHours(const Text& typed, QuietHours& out) {
    Text text = ReplaceText(TrimText(typed), "：", Text(":"));
    for (const char* dash : {"~", "－", "—", "–", "至"}) text = ReplaceText(text, dash, Text("-"));
    text = ReplaceText(text, " ", Text(""));
    if (text.empty()) {
        out = {};
        return true;
    }
    const size_t dash = text.find('-');
    if (dash == Text::npos) return false;
    const QuietHours q{ReadClock(text.substr(0, dash)), ReadClock(text.substr(dash + 1))};
    if (q.from < 0 || q.to < 0 || q.from == q.to) return false;
    out = q;
    return true;
}

int64_t QuietEndsAt(const QuietHours& quiet, int64_t nowMs) {
    int minute = 0;
    int64_t start = 0;
    if (!quiet.any() || !LocalMinute(nowMs, minute, start) || !Inside(quiet, minute)) return 0;
    // For 23:00-07:30 at 23:20 (minute 1400): (450 - 1400 + 1440) % 1440 = 490 minutes after that
    // minute began.
    return start + ((quiet.to - minute + kDay) % kDay) * 60000LL;
}

int64_t QuietEndedAt(const QuietHours& quiet, int64_t nowMs) {
    int minute = 0;
    int64_t start = 0;
    if (!quiet.any() || !LocalMinute(nowMs, minute, start)) return 0;
    // For to = 450 at 08:00 (480), this steps 30 minutes back; exactly at 07:30 it steps back 0
    // minutes.
    return start - ((minute - quiet.to + kDay) % kDay) * 60000LL;
}

bool KeepsQuiet(const TargetAddress& to) {
    // The route's own quiet option wins; without one, the kind's rings flag decides.
    return to.route.quiet.value_or(KindInfo(to.target.kind).rings);
}

}  // namespace pelko
