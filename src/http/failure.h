// Why a request, a list query or a delivery came to nothing, as facts made
// where it happened: the cause, the HTTP status and the service's own code
// and message where there are any, and the detail as it came (a
// transport's words, the start of an answer, the service's code and
// message) for the user to see as it is.  The fronts say what a failure
// means from these fields (app/words); nothing below them builds a
// sentence of it.
#pragma once

#include <cstdint>

#include "textutil/text.h"

namespace pelko {

struct Failure {
    enum class Cause : uint8_t {
        None,        // no failure
        Cancelled,   // broken off by a stop: no failure the user need act on
        Resolve,     // the host's name did not resolve
        Connect,     // no connection to the host (or its proxy)
        Tls,         // the secure connection failed (certificate, handshake)
        Timeout,     // a time limit, or no data for too long
        NoAnswer,    // no answer, or none complete
        TooLong,     // an answer over the size the request takes
        Status,      // an HTTP status that is not the answer asked for (`status`)
        Redirect,    // a redirect to another origin, not followed (`status`)
        Unexpected,  // an answer that is not the one asked for (not JSON, not the service's)
        ListError,   // the list's own error_code (`code`, `message`)
        NoRows,      // the list's answer without its rows
        Refused,     // the service's own refusal (`code`, `message`, `status`)
        Paced,       // held back by the target's pace, not sent
        Other,       // anything else; the detail says what
    };
    Cause cause = Cause::None;
    int status = 0;  // the answer's HTTP status; 0: none, or none readable
    Text code;       // the service's (or the list's) own code
    Text message;    // the service's own message
    Text detail;     // as it came: shown to the user as it is

    bool failed() const { return cause != Cause::None; }
    bool cancelled() const { return cause == Cause::Cancelled; }
    // An HTTP status of this class (4 for 4xx, 5 for 5xx) came with it.
    bool StatusClass(int hundreds) const { return status / 100 == hundreds; }
};

// The common shapes.
Failure FailureOf(Failure::Cause cause, Text detail);
// An HTTP status that is not the answer asked for: "HTTP 503", with what
// the answer said after it when it said something.
Failure StatusFailure(int status, const Text& said = {});
// "HTTP 503", or "HTTP status unreadable" for 0.
Text HttpStatusText(int status);
// A service's refusal by its own code: "<code> <message>".
Failure ServiceRefusal(const Text& code, const Text& message, int status);

// The form a failure is kept in a file (the outbox, the history, the pace
// notes): the facts in braces before the detail ("{status;503;} HTTP 503"),
// nothing for no failure.  Each file keeps its fields on one line its own way.
Text StoredFailure(const Failure& failure);
// A kept failure read back.  Records of earlier builds hold the detail
// alone, as the failure's maker wrote it; the facts are taken from the
// forms those makers wrote.
Failure ReadStoredFailure(const Text& stored);

}  // namespace pelko
