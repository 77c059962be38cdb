// A failure as the user reads it: what went wrong, in Chinese, naming the
// host for a failed connection, and what to do about it.  The monitor's
// events carry the raw reason (a transport's words, an HTTP status, a
// service's error code); the window's status line and list show this.
#pragma once

#include "config/services.h"
#include "notify/report.h"
#include "textutil/text.h"

namespace pelko {

// Where a failure came from: a kind of push service, or none for the list
// API, which is no push target.
using FailedService = Opt<TargetKind>;
inline constexpr FailedService kListApi{};

// The host of a base address ("https://api.example:8443/x" → "api.example").
Text HostOf(const Text& base);

// The explanation with the raw reason kept in brackets, e.g.
// "连不上 api.example: 请检查网络、代理或防火墙 (Couldn't connect to server)".
Text ExplainFailure(FailedService service, const Text& reason, const Text& host);

// True for the reason of a request broken off by a stop: no failure at all.
bool IsCancelled(const Text& reason);

// The host a service is reached at.
Text ServiceHost(FailedService service, const Services& services);
// The host a push target is reached at: a line's own, else its service's.
Text TargetHost(const PushTarget& target, const Services& services);

}  // namespace pelko
