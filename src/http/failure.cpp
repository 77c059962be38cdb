#include "http/failure.h"

#include <cstdlib>
#include <iterator>

namespace pelko {

namespace {

using Cause = Failure::Cause;

// The words of the kept form, in the order of the causes.
constexpr const char* kCauseWords[] = {
    "none",       "cancelled", "resolve",    "connect", "tls",     "timeout", "no-answer", "too-long",
    "status",     "redirect",  "unexpected", "list-error", "no-rows", "refused", "paced",   "other",
};
static_assert(std::size(kCauseWords) == static_cast<size_t>(Cause::Other) + 1);

// A kept fact holds none of the marks that part the facts, nor a line break.
Text FieldText(const Text& text) {
    Text out = text;
    for (char& c : out)
        if (c == ';' || c == '}' || c == '\r' || c == '\n' || c == '\t') c = ' ';
    return out;
}

// What follows `prefix` in `detail`, when it starts so; else all of it.
Text After(const Text& detail, const Text& prefix) {
    return TextStartsWith(detail, prefix) ? detail.substr(prefix.size()) : detail;
}

// "HTTP 503 ...": the status, 0 when it is unreadable; false for no status line.
bool ReadStatus(const Text& detail, int& status, Text& rest) {
    if (!TextStartsWith(detail, "HTTP ")) return false;
    size_t at = 5;
    status = 0;
    while (at < detail.size() && detail[at] >= '0' && detail[at] <= '9') status = status * 10 + (detail[at++] - '0');
    if (at == 5) {
        if (!TextStartsWith(detail.substr(5), "status unreadable")) return false;
        at = 5 + 17;
    }
    rest = TrimText(detail.substr(at));
    return true;
}

// A code as the services give theirs: digits, a minus sign before them at most.
bool IsCode(const Text& word) {
    const size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
    if (word.size() == start) return false;
    for (size_t i = start; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

bool Says(const Text& text, const char* part) { return FindText(text, part, {}, 1) > 0; }

// A detail kept by an earlier build, in the forms its makers wrote.
Failure FromDetail(const Text& detail) {
    Failure f;
    f.detail = detail;
    if (detail.empty()) return f;
    int status = 0;
    Text rest;
    if (ReadStatus(detail, status, rest)) {
        f.status = status;
        f.cause = TextStartsWith(rest, "redirect to ") ? Cause::Redirect : Cause::Status;
        if (f.cause == Cause::Status) f.message = rest;
        return f;
    }
    if (Says(detail, "messages within a minute")) return FailureOf(Cause::Paced, detail);
    const size_t space = detail.find(' ');
    const Text first = detail.substr(0, space);
    if (IsCode(first) && space != Text::npos) {
        f.cause = Cause::Refused;
        f.code = first;
        f.message = detail.substr(space + 1);
        return f;
    }
    if (first == "error_code") {
        const Text codeAndMessage = detail.substr(space + 1);
        const size_t end = codeAndMessage.find(' ');
        f.cause = Cause::ListError;
        f.code = codeAndMessage.substr(0, end);
        f.message = end == Text::npos ? Text() : codeAndMessage.substr(end + 1);
        return f;
    }
    struct Form {
        const char* part;
        Cause cause;
    };
    // The first that the detail holds: the transports' own words come after
    // this program's.
    constexpr Form kForms[] = {
        {"cancelled", Cause::Cancelled},
        {"no answer within", Cause::Timeout},
        {"no answer", Cause::NoAnswer},
        {"no complete answer", Cause::NoAnswer},
        {"no data.rows", Cause::NoRows},
        {"no data for", Cause::Timeout},
        {"not JSON", Cause::Unexpected},
        {"unreadable answer", Cause::Unexpected},
        {"answer longer than", Cause::TooLong},
        {"resolve", Cause::Resolve},
        {"SSL", Cause::Tls},
        {"certificate", Cause::Tls},
        {"connect", Cause::Connect},
        {"timeout", Cause::Timeout},
        {"timed out", Cause::Timeout},
    };
    f.cause = Cause::Other;
    for (const Form& form : kForms)
        if (Says(detail, form.part)) {
            f.cause = form.cause;
            break;
        }
    return f;
}

}  // namespace

Failure FailureOf(Failure::Cause cause, Text detail) {
    Failure f;
    f.cause = cause;
    f.detail = std::move(detail);
    return f;
}

Text HttpStatusText(int status) { return "HTTP " + (status ? ToText(status) : Text("status unreadable")); }

Failure StatusFailure(int status, const Text& said) {
    Failure f = FailureOf(Cause::Status, HttpStatusText(status) + (said.empty() ? Text() : " " + said));
    f.status = status;
    f.message = said;
    return f;
}

Failure ServiceRefusal(const Text& code, const Text& message, int status) {
    Failure f = FailureOf(Cause::Refused, code + " " + message);
    f.status = status;
    f.code = code;
    f.message = message;
    return f;
}

Text StoredFailure(const Failure& f) {
    if (!f.failed()) return {};
    return "{" + Text(kCauseWords[static_cast<size_t>(f.cause)]) + ";" + (f.status ? ToText(f.status) : Text()) + ";" +
           FieldText(f.code) + "} " + f.detail;
}

Failure ReadStoredFailure(const Text& stored) {
    const size_t close = stored.find("} ");
    if (stored.empty() || stored[0] != '{' || close == Text::npos) return FromDetail(stored);
    const Text facts = stored.substr(1, close - 1);
    const size_t a = facts.find(';'), b = a == Text::npos ? Text::npos : facts.find(';', a + 1);
    if (b == Text::npos) return FromDetail(stored);
    Failure f;
    bool known = false;
    for (size_t i = 0; i < std::size(kCauseWords); ++i)
        if (facts.substr(0, a) == kCauseWords[i]) {
            f.cause = static_cast<Cause>(i);
            known = true;
        }
    if (!known) f.cause = Cause::Other;  // kept by a later build
    f.status = std::atoi(facts.substr(a + 1, b - a - 1).c_str());
    f.code = facts.substr(b + 1);
    f.detail = stored.substr(close + 2);
    // The message is the detail after what its maker put before it.
    if (f.cause == Cause::Status) f.message = TrimText(After(f.detail, HttpStatusText(f.status)));
    else if (f.cause == Cause::ListError) f.message = After(f.detail, "error_code " + f.code + " ");
    else if (!f.code.empty()) f.message = After(f.detail, f.code + " ");
    if (f.cause == Cause::None) f.cause = Cause::Other;
    return f;
}

}  // namespace pelko
