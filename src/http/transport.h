// What a web request hands to the platform's HTTP stack, and what comes back.
// Backends: libcurl (Linux) and WinINet looked up at run time (Windows).
#pragma once

#include <cstddef>
#include <memory>

#include "config/limits.h"
#include "http/failure.h"
#include "http/route.h"
#include "textutil/text.h"

namespace pelko {

struct TransportRequest {
    Text agentName;
    // Empty: direct.  Otherwise the proxy list as composed for the request
    // ("http=host:port" for plain HTTP, "host:port" for HTTPS).
    Text proxyList;
    Text host;  // lower case, without port
    int port = 80;  // outside 1..65535: the scheme's own (WirePort)
    Text verb;
    Text objectName;  // path, query and fragment
    // The request flags; RequestFlagWord (http/request.h) gives them as one word.
    bool secure = false;
    bool noAutoRedirect = false;  // read by the redirect loop; a transport never follows
    // A request that carries a credential (a push) follows a redirect only
    // to its own scheme, host and port: the redirect to anywhere else is
    // itself the answer, so the token never travels there.
    bool stayOnOrigin = false;
    bool noCookies = false;
    Text headerBlock;  // header lines joined by CR LF, no final CR LF
    Bytes body;
    bool hasBody = false;
};

struct TransportResponse {
    Bytes body;
    // Status line and header lines, each ended by CR LF, closed by an empty
    // line.
    Text rawHeaders;
    // false: no complete answer (not sent, refused, unresolved, TLS fault,
    // time limit, body over the cap); body and rawHeaders are then empty.
    bool sent = false;
    // When not sent: why, its detail in the backend's words.
    Failure failure;
};

class Transport {
public:
    virtual ~Transport() = default;
    // One exchange: a redirect answer comes back as it is (the loop in
    // http/redirects.h follows it).  Failures are reported by `sent`; what
    // the language itself may throw (out of memory) is caught once, where a
    // web request begins (WebVisit).  Stopping `stop` breaks it off.
    virtual TransportResponse Execute(const TransportRequest& request, const TransportLimits& limits,
                                      const StopToken* stop) = 0;
    // How many requests to one host a caller may have in flight at once
    // when the host is to see at most `connections` connections.  One
    // request per connection, unless the transport keeps the connections
    // itself (it then lets the rest wait for one, or share one).  Any thread.
    virtual std::size_t RequestsAtOnce(std::size_t connections) const { return connections; }
};

// A new transport of the platform, with connections of its own; defined by
// the backend file.
std::unique_ptr<Transport> MakePlatformTransport();

}  // namespace pelko
