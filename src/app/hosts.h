// The host a failure names: the list API's, a push service's or a line's
// own, from the addresses the front read.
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

// The host a service is reached at.
Text ServiceHost(FailedService service, const Services& services);
// The host a push target is reached at: a line's own, else its service's.
Text TargetHost(const PushTarget& target, const Services& services);

}  // namespace pelko
