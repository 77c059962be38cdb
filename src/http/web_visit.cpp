#include "http/web_visit.h"

#include "http/redirects.h"
#include "http/request.h"

namespace pelko {

namespace {

Failure NoAnswer() { return FailureOf(Failure::Cause::NoAnswer, "no answer"); }

}  // namespace

PreparedVisit PrepareVisit(const Text& url, const WebVisitParams& params) {
    PreparedVisit visit;
    // The one catch on the way to the network: below it nothing turns an
    // exception into a result, so a request that throws (out of memory)
    // gives the empty result like any other failure.
    try {
        visit.request = ComposeRequest(url, params);
        visit.limits = params.limits ? *params.limits : TransportLimits{};
        visit.route = params.route ? *params.route : VisitRoute{};
        visit.composed = true;
    } catch (...) {
    }
    return visit;
}

VisitAnswer ExchangeVisit(const PreparedVisit& visit) {
    VisitAnswer answer;
    answer.broken = !visit.composed;
    if (answer.broken) return answer;
    if (!visit.route.transport) {
        answer.response.failure = FailureOf(Failure::Cause::Other, "no transport");
        return answer;
    }
    try {
        answer.response =
            ExecuteFollowingRedirects(*visit.route.transport, visit.request, visit.limits, visit.route.stop);
    } catch (...) {
        answer.response = {};
        answer.broken = true;
    }
    return answer;
}

Bytes FinishVisit(const PreparedVisit& visit, VisitAnswer answer, const WebVisitParams& params) {
    if (answer.broken) {
        if (params.failure) *params.failure = NoAnswer();
        return {};
    }
    TransportResponse& response = answer.response;
    try {
        if (params.failure) *params.failure = {};
        if (!response.sent) {
            // A failed request leaves nothing half-read behind.
            response.body.clear();
            response.rawHeaders.clear();
            // A transport that gave no cause gave no answer.
            if (params.failure)
                *params.failure = response.failure.failed() && !response.failure.detail.empty() ? response.failure : NoAnswer();
        }
        return TakeAnswer(visit.request, response, params);
    } catch (...) {
        if (params.failure) *params.failure = NoAnswer();
        return {};
    }
}

Bytes WebVisit(const Text& url, const WebVisitParams& params) {
    const PreparedVisit visit = PrepareVisit(url, params);
    return FinishVisit(visit, ExchangeVisit(visit), params);
}

int StatusCodeOf(const Text& rawHeaders) {
    if (rawHeaders.rfind("HTTP/", 0) != 0) return 0;
    const size_t at = rawHeaders.find(' ');
    if (at == Text::npos || at + 4 > rawHeaders.size()) return 0;
    int code = 0;
    for (size_t i = at + 1; i < at + 4; ++i) {
        if (rawHeaders[i] < '0' || rawHeaders[i] > '9') return 0;
        code = code * 10 + (rawHeaders[i] - '0');
    }
    return code;
}

}  // namespace pelko
