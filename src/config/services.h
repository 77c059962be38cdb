// Where each service is reached and how long a request may take: build
// options, which section "Services" of config.ini may override.  The fronts
// read the section and hand the values to the core in the settings.
#pragma once

#include "config/chrono.h"
#include "config/limits.h"
#include "textutil/text.h"

namespace pelko {

// The base address of each service (scheme, host, port and any path
// prefix; no "/" at the end): the list API's and those of the push services
// that have a fixed host.  A line of 更多推送 naming such a host goes to the
// base here instead, so tests and proxies can move it.
struct Services {
    Text feed = PELKO_FEED_BASE;
    Text dingTalk = PELKO_DINGTALK_BASE;
    Text serverChan = PELKO_SERVERCHAN_BASE;
    // For ServerChan³ keys ("sctp<digits>t..."); "{uid}" stands for the digits.
    Text serverChan3 = PELKO_SERVERCHAN3_BASE;
    Text weCom = PELKO_WECOM_BASE;
    Text feishu = PELKO_FEISHU_BASE;
    Text pushPlus = PELKO_PUSHPLUS_BASE;
    Text bark = PELKO_BARK_BASE;
    Text telegram = PELKO_TELEGRAM_BASE;
    Text ntfy = PELKO_NTFY_BASE;
};

// A limit as written in config.ini: plain decimal digits, blanks around them
// allowed; anything else, and zero, gives `builtIn`.  Capped at 2^31-1 ms.
std::chrono::milliseconds LimitFromText(const Text& value, std::chrono::milliseconds builtIn);

// Section "Services" of `configPath`: the keys FeedBase, DingTalkBase, ...
// and ConnectTimeoutMs, IdleTimeoutMs and TotalTimeoutMs over the built-in
// values (a key missing or spoilt has its built-in value).  False, with
// both left as they were, while the file is missing, holds no section or is
// refused: an editor or a deploy tool replacing it leaves it so for a moment.
bool ReadServiceSection(const Text& configPath, Services& services, TransportLimits& limits);

}  // namespace pelko
