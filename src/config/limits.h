// The limits a web request runs under: its time limits and the largest
// answer it takes.  The time limits may be set in config.ini
// (config/services.h); each run of the monitor and each test push reads them
// once and hands them to its requests, beside the route they go by
// (VisitRoute, http/route.h).
#pragma once

#include <cstddef>

#include "config/chrono.h"

namespace pelko {

struct TransportLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds idle{30000};  // no data for this long ends it
    std::chrono::milliseconds total{120000};
    std::size_t maxBody = 16u << 20;  // a longer answer gives the empty body
};

}  // namespace pelko
