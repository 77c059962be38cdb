// A failure kept in a file and read back: its facts survive, and what an
// earlier build kept (the detail alone) is read as its makers meant it.
#include <gtest/gtest.h>

#include "http/failure.h"

namespace pelko {
namespace {

using Cause = Failure::Cause;

void ExpectSameFacts(const Failure& got, const Failure& want) {
    EXPECT_EQ(got.cause, want.cause) << want.detail;
    EXPECT_EQ(got.status, want.status) << want.detail;
    EXPECT_EQ(got.code, want.code) << want.detail;
    EXPECT_EQ(got.message, want.message) << want.detail;
    EXPECT_EQ(got.detail, want.detail) << want.detail;
}

TEST(KeptFailure, FactsSurviveTheFile) {
    Failure redirect = FailureOf(Cause::Redirect, "HTTP 302 redirect to x.test, not followed");
    redirect.status = 302;
    Failure listError = FailureOf(Cause::ListError, "error_code 7 keyword; blocked}");
    listError.code = "7";
    listError.message = "keyword; blocked}";
    const Failure failures[] = {
        StatusFailure(503),
        StatusFailure(404, "no such hook"),
        // The file's own escapes keep what a detail holds.
        StatusFailure(429, "limit\treached\r\n"),
        StatusFailure(0),
        ServiceRefusal("310000", "keywords not in content", 200),
        // A message that looks like the kept form's marks, and a code of words.
        ServiceRefusal("-1", "{busy;1;x} try later", 500),
        ServiceRefusal("Bad Request", "chat not found", 400),
        FailureOf(Cause::Connect, "Couldn't connect to server"),
        FailureOf(Cause::Cancelled, "cancelled"),
        FailureOf(Cause::Paced, "20 messages within a minute"),
        // The facts say what the words would not: this timeout's words name none.
        FailureOf(Cause::Timeout, "WinINet error 12002"),
        redirect,
        listError,
    };
    for (const Failure& f : failures) ExpectSameFacts(ReadStoredFailure(StoredFailure(f)), f);
    EXPECT_EQ(StoredFailure(Failure()), "");
    EXPECT_FALSE(ReadStoredFailure("").failed());
    EXPECT_EQ(StoredFailure(StatusFailure(502, "bad gateway")), "{status;502;} HTTP 502 bad gateway");
}

TEST(KeptFailure, AnEarlierBuildsDetailReadsAsItsMakerMeantIt) {
    struct Case {
        Text kept;
        Cause cause;
        int status;
        Text code, message;
    } cases[] = {
        {"HTTP 502", Cause::Status, 502, "", ""},
        {"HTTP 404 no such hook", Cause::Status, 404, "", "no such hook"},
        {"HTTP status unreadable", Cause::Status, 0, "", ""},
        {"HTTP 302 redirect to x.test, not followed: a push goes to its own host only", Cause::Redirect, 302, "", ""},
        {"310000 keywords not in content", Cause::Refused, 0, "310000", "keywords not in content"},
        {"-1 系统繁忙", Cause::Refused, 0, "-1", "系统繁忙"},
        {"error_code 5 bad keyword", Cause::ListError, 0, "5", "bad keyword"},
        {"no data.rows list in the answer", Cause::NoRows, 0, "", ""},
        {"not JSON: <html>", Cause::Unexpected, 0, "", ""},
        {"unreadable answer: <html>oops</html>", Cause::Unexpected, 0, "", ""},
        {"cancelled", Cause::Cancelled, 0, "", ""},
        {"no answer", Cause::NoAnswer, 0, "", ""},
        {"no answer within the time limit", Cause::Timeout, 0, "", ""},
        {"no data for 30000 ms", Cause::Timeout, 0, "", ""},
        {"Couldn't resolve host name", Cause::Resolve, 0, "", ""},
        {"Couldn't connect to server", Cause::Connect, 0, "", ""},
        {"SSL connect error", Cause::Tls, 0, "", ""},
        {"Timeout was reached", Cause::Timeout, 0, "", ""},
        {"20 messages within a minute", Cause::Paced, 0, "", ""},
        {"never sent", Cause::Other, 0, "", ""},
        // Braces that are not the kept form's are an earlier detail too.
        {"{oops} HTTP 502", Cause::Other, 0, "", ""},
    };
    for (const Case& c : cases) {
        const Failure f = ReadStoredFailure(c.kept);
        EXPECT_EQ(f.cause, c.cause) << c.kept;
        EXPECT_EQ(f.status, c.status) << c.kept;
        EXPECT_EQ(f.code, c.code) << c.kept;
        EXPECT_EQ(f.message, c.message) << c.kept;
        EXPECT_EQ(f.detail, c.kept);
    }
}

}  // namespace
}  // namespace pelko
