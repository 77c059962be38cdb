// Where each service is reached and how long a request may take: the list
// API's base is a build option, each push service's built-in base is in its
// kind's row, and section "Services" of config.ini may override any of
// them.  The fronts read the section and hand the values to the core in the
// settings.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "config/chrono.h"
#include "config/limits.h"
#include "textutil/text.h"

namespace pelko {

// A base address a push service is reached at (scheme, host, port and any
// path prefix; no "/" at the end), as its kind's row gives it: the key that
// overrides it in section "Services" and the built-in value.
struct ServiceBase {
    const char* setting;  // "DingTalkBase"
    const char* builtIn;  // "https://oapi.dingtalk.com"
};

// The list API's base, and the push services' bases that section "Services"
// sets, by their key there.  A line of 更多推送 naming a service's built-in
// host goes to its base here instead, so tests and proxies can move it.
struct Services {
    Text feed = PELKO_FEED_BASE;
    std::map<Text, Text, std::less<>> bases;  // "DingTalkBase" -> "http://127.0.0.1:8080"

    // The base set for `base.setting`, else its built-in value.
    Text Base(const ServiceBase& base) const;
};

// A limit as written in config.ini: plain decimal digits, blanks around them
// allowed; anything else, and zero, gives `builtIn`.  Capped at 2^31-1 ms.
std::chrono::milliseconds LimitFromText(const Text& value, std::chrono::milliseconds builtIn);

// Section "Services" of `configPath`: FeedBase, the keys `baseKeys` (the
// push services' bases, as their rows name them) and ConnectTimeoutMs,
// IdleTimeoutMs and TotalTimeoutMs over the built-in values (a key missing
// or spoilt has its built-in value).  False, with both left as they were,
// while the file is missing, holds no section or is refused: an editor or a
// deploy tool replacing it leaves it so for a moment.
bool ReadServiceSection(const Text& configPath, const std::vector<Text>& baseKeys, Services& services,
                        TransportLimits& limits);

}  // namespace pelko
