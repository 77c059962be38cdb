// The way a web request goes, carried beside its limits (config/limits.h)
// wherever requests are prepared and run.
#pragma once

namespace pelko {

class StopToken;
class Transport;

struct VisitRoute {
    // The connections of whoever runs the requests (a monitor, a test);
    // none: no request is made, and none is answered.
    Transport* transport = nullptr;
    const StopToken* stop = nullptr;  // none: the request runs to its limits
};

}  // namespace pelko
