// A loopback push target that takes every message, for runs whose test is
// not about pushing: the program does not start without a target.
#pragma once

#include <string>

#include "support/recording_server.h"

namespace pelko::testing {

class AcceptingTarget {
public:
    // Its line of 更多推送: a topic on a server of one's own.
    std::string Line() const { return "ntfy:" + server.base() + "/pelko"; }
    // The key and value for section Pelko of config.ini, ended by CR LF.
    std::string ConfigLine() const { return "更多推送=" + Line() + "\r\n"; }
    // config.ini's bytes without that line.
    std::string LeftOut(std::string config) const {
        if (const size_t at = config.find(ConfigLine()); at != std::string::npos) config.erase(at, ConfigLine().size());
        return config;
    }

    RecordingServer server{[](const RecordedRequest&) { return std::string("{\"id\":\"1\"}"); }};
};

}  // namespace pelko::testing
