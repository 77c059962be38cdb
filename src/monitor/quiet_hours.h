// The quiet hours (免打扰): a range of the machine's local time in which the
// targets that ring a phone keep what they would send, and send it as
// digests once the range is over; the desktop keeps still too.
#pragma once

#include <cstdint>

#include "notify/target_kind.h"

namespace pelko {

struct QuietHours {
    int from = -1, to = -1;  // minutes after local midnight; -1: no quiet hours
    bool any() const { return from >= 0; }
};

// "23:00-07:30" (also with "~", "－" or "—", and "：" for ":"); a range may
// cross midnight.  Empty: none.  False for anything else, or a range that
// ends where it starts.
bool ReadQuietHours(const Text& typed, QuietHours& out);

// When the range that holds `nowMs` (Unix ms) ends; 0 when it holds it not.
int64_t QuietEndsAt(const QuietHours& quiet, int64_t nowMs);
// When the range last ended, at `nowMs` or before; 0 with no quiet hours.
int64_t QuietEndedAt(const QuietHours& quiet, int64_t nowMs);

// Whether `to` keeps the quiet hours: as its options say, else as its kind does.
bool KeepsQuiet(const TargetAddress& to);

}  // namespace pelko
