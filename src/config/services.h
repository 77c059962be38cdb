// Base addresses of the services: build options, overridden at run
// time by section "Services" of config.ini (read anew for every request;
// while the file is missing, empty or refused, as it was last read whole).
// The same section may set the transport's time limits in milliseconds.
#pragma once

#include "config/chrono.h"
#include "config/limits.h"
#include "textutil/text.h"

namespace pelko {

Text FeedBase();
Text DingTalkBase();
Text ServerChanBase();
// For ServerChan³ keys ("sctp<digits>t..."); "{uid}" stands for the digits.
Text ServerChan3Base();
// The other services of 更多推送 that have a fixed host; a line naming that
// host goes to the base configured here instead (WeComBase, FeishuBase, ...).
Text WeComBase();
Text FeishuBase();
Text PushPlusBase();
Text BarkBase();
Text TelegramBase();
Text NtfyBase();

// A limit as written in config.ini: plain decimal digits, blanks around them
// allowed; anything else, and zero, gives `builtIn`.  Capped at 2^31-1 ms.
std::chrono::milliseconds LimitFromText(const Text& value, std::chrono::milliseconds builtIn);
// The built-in limits with connect, idle and total from the keys
// ConnectTimeoutMs, IdleTimeoutMs and TotalTimeoutMs; every pass and every
// test push reads them anew, so edits take effect from the next one.
TransportLimits ConfiguredLimits();

}  // namespace pelko
