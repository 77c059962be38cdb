// The limits a web request runs under: its time limits, the largest answer
// it takes, the stop token that breaks it off, and the transport it goes
// through.  The time limits may be
// set in config.ini (config/services.h); each run of the monitor and each
// test push reads them once and hands them to its requests.
#pragma once

#include <cstddef>

#include "config/chrono.h"

namespace pelko {

class StopToken;
class Transport;

struct TransportLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds idle{30000};  // no data for this long ends it
    std::chrono::milliseconds total{120000};
    std::size_t maxBody = 16u << 20;  // a longer answer gives the empty body
    const StopToken* stop = nullptr;  // none: the request runs to its limits
    // The connections of whoever runs the requests (a monitor, a test);
    // none: no request is made, and none is answered.
    Transport* transport = nullptr;
};

}  // namespace pelko
