// A transport that records each request and answers from a script; a test
// hands it to the monitor, the run or the request (VisitRoute).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "http/transport.h"

namespace pelko::testing {

class FakeTransport : public Transport {
public:
    // One request at a time: a pass sends several at once, and neither the
    // list nor a test's answer function need guard themselves.
    TransportResponse Execute(const TransportRequest& request, const TransportLimits&, const StopToken*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests.push_back(request);
        TransportResponse response;
        if (fail) {
            // The text as a transport's detail; its facts as a kept one gives them.
            response.failure = ReadStoredFailure(fail(request));
            if (response.failure.failed()) return response;
        }
        response.sent = true;
        response.rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
        if (answer) response.body = Bytes(answer(request));
        return response;
    }

    // Requests whose object name begins with `prefix`.
    std::vector<TransportRequest> To(const Text& prefix) const {
        std::vector<TransportRequest> out;
        for (const auto& r : requests)
            if (r.objectName.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }

    std::function<std::string(const TransportRequest&)> answer;
    // A non-empty text: the request fails with it, unsent (a transport's own failure).
    std::function<std::string(const TransportRequest&)> fail;
    std::vector<TransportRequest> requests;

    // The route that sends through this transport.
    VisitRoute Route() { return {.transport = this}; }

private:
    std::mutex mutex_;
};

}  // namespace pelko::testing
