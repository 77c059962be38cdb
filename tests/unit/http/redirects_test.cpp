/*
 * Tests the redirect helpers that sit between a request and its transport. ResolveReference merges
 * a Location value into the current address, and Redirected rewrites a TransportRequest in place
 * (verb, body, host, port, scheme and proxy list), reporting whether a web request can go there.
 * StatusOf, HeaderValue and IsRedirect read a raw header block. ExecuteFollowingRedirects ties
 * these together over a Transport, and ScriptTransport replays scripted header blocks so the tests
 * can count exchanges and inspect each request and the time budget it was given. The cases pin
 * down the hop limit, the origin rule for requests that carry secrets, and one total limit across
 * a whole chain.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "http/redirects.h"
#include "http/request.h"

namespace pelko {
namespace {

TEST(ResolveReference, RelativeLocations) {
    // The base has a path of several segments and a query, so every rule of
    // the merge and of the dot-segment removal shows.
    const Text base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},  // no climbing above the root
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},  // dots in the query stay
        {"https://other:8443/x/../y", "https://other:8443/y"},
        {"HTTP://Up/p", "http://Up/p"},  // the scheme is case-insensitive
    };
    // The reference is streamed into the failure message, so a failing row names itself.
    for (const auto& [reference, target] : cases) EXPECT_EQ(ResolveReference(base, reference), target) << reference;
    EXPECT_EQ(ResolveReference("http://a", "g"), "http://a/g");  // a base without a path
}

// Builds a request to host srv with a form body, so a test can watch what a redirect does to verb,
// body, host, port and scheme. The port defaults to 80 whatever secure says, so an https caller
// passes 443 itself.
TransportRequest Request(const char* verb, const char* object, bool secure = false, int port = 80) {
    TransportRequest r;
    r.verb = verb;
    r.host = "srv";
    r.port = port;
    r.secure = secure;
    r.objectName = object;
    r.body = "k=v";
    r.hasBody = true;
    return r;
}

TEST(Redirected, MethodAndBodyRules) {
    struct Case {
        const char* verb;
        int status;
        const char* next;
        bool keepsBody;
    };
    // By this table, 301 and 302 turn only POST into GET, 303 turns POST and PUT into GET but
    // leaves HEAD, and 307 and 308 keep the verb. Wherever the result is GET from another verb, or
    // HEAD, the body goes; a GET kept by 301 keeps its body fields.
    const Case cases[] = {
        {"POST", 301, "GET", false}, {"POST", 302, "GET", false}, {"POST", 303, "GET", false},
        {"POST", 307, "POST", true}, {"POST", 308, "POST", true}, {"PUT", 302, "PUT", true},
        {"PUT", 303, "GET", false},  {"HEAD", 303, "HEAD", false}, {"GET", 301, "GET", true},
    };
    for (const auto& c : cases) {
        TransportRequest r = Request(c.verb, "/a");
        // Redirected edits r in place and returns false only when the location cannot be followed.
        // ASSERT ends the test on failure, so the field checks never run on a request that was not
        // rewritten.
        ASSERT_TRUE(Redirected(r, c.status, "/b")) << c.verb << c.status;
        EXPECT_EQ(r.verb, c.next) << c.verb << c.status;
        EXPECT_EQ(r.hasBody, c.keepsBody) << c.verb << c.status;
        // The body text must be emptied as well as hasBody cleared, so a dropped form cannot
        // travel to the new address.
        EXPECT_EQ(r.body.empty(), !c.keepsBody) << c.verb << c.status;
    }
}

TEST(Redirected, AddressOfTheNextRequest) {
    struct Case {
        TransportRequest from;
        const char* location;
        const char* host;
        int port;
        bool secure;
        const char* object;
    };
    // A relative location keeps the request's host, port and scheme: "c?y=2" against /a/b?x=1
    // gives /a/c?y=2. A network path "//Other/c" takes the host in lower case and falls back to
    // port 80 instead of keeping 8080. An absolute address sets scheme, secure flag and port from
    // itself, with 443 for https when no port is written.
    const Case cases[] = {
        {Request("GET", "/a/b?x=1"), "c?y=2", "srv", 80, false, "/a/c?y=2"},
        {Request("GET", "/a/b", false, 8080), "/c", "srv", 8080, false, "/c"},  // the port goes along
        {Request("GET", "/a/b", false, 8080), "//Other/c", "other", 80, false, "/c"},
        {Request("GET", "/", true, 443), "http://srv:81/x", "srv", 81, false, "/x"},
        {Request("GET", "/", false), "https://srv/x", "srv", 443, true, "/x"},
    };
    for (const auto& c : cases) {
        TransportRequest r = c.from;
        ASSERT_TRUE(Redirected(r, 302, c.location)) << c.location;
        EXPECT_EQ(r.host, c.host) << c.location;
        EXPECT_EQ(r.port, c.port) << c.location;
        EXPECT_EQ(r.secure, c.secure) << c.location;
        EXPECT_EQ(r.objectName, c.object) << c.location;
    }
    // Nowhere a web request can go.
    for (const char* bad : {"", "ftp://srv/x", "mailto:a@b", "http:///x"}) {
        TransportRequest r = Request("GET", "/");
        // An empty location, a scheme other than http or https, and an http address with no host
        // all make Redirected return false.
        EXPECT_FALSE(Redirected(r, 302, bad)) << bad;
    }
}

TEST(Redirected, ProxyListFollowsTheScheme) {
    TransportRequest r = Request("GET", "/");
    // Redirected rebuilds the proxy list from the new scheme on each hop. An https target gets the
    // bare "px:8888", while a plain http target gets "http=px:8888", as ProxyListFor gives for
    // http.
    r.proxyList = ProxyListFor("px:8888", false);
    ASSERT_TRUE(Redirected(r, 302, "https://srv/"));
    EXPECT_EQ(r.proxyList, "px:8888");
    ASSERT_TRUE(Redirected(r, 302, "http://srv/"));
    EXPECT_EQ(r.proxyList, "http=px:8888");
}

// StatusOf reads the code from the status line and gives 0 when there is none. HeaderValue matches
// the name without regard to case, returns the first of repeated headers with surrounding spaces
// trimmed, and returns empty text for an absent one. Among the codes tried, IsRedirect accepts
// only 301, 302, 303, 307 and 308, so 300, 304 and 305 are answers in themselves.
TEST(AnswerHeaders, StatusAndLocation) {
    const Text block = "HTTP/1.1 302 Found\r\nlocation:  /next \r\nLocation: /second\r\n\r\n";
    EXPECT_EQ(StatusOf(block), 302);
    EXPECT_EQ(HeaderValue(block, "Location"), "/next");
    EXPECT_EQ(HeaderValue(block, "Set-Cookie"), "");
    EXPECT_EQ(StatusOf(""), 0);
    EXPECT_EQ(StatusOf("garbage\r\n\r\n"), 0);
    for (int s : {301, 302, 303, 307, 308}) EXPECT_TRUE(IsRedirect(s)) << s;
    for (int s : {200, 300, 304, 305, 306, 309, 404}) EXPECT_FALSE(IsRedirect(s)) << s;
}

// Answers from a script of raw header blocks, one per exchange.
class ScriptTransport : public Transport {
public:
    // Records each request and the total time it was allowed, optionally sleeps to use up that
    // time, then answers with the front header block. The last block is never removed, so a
    // one-entry script repeats for ever, and an empty script answers 200. The body names the
    // exchange number, which tells a test whose answer came back.
    TransportResponse Execute(const TransportRequest& request, const TransportLimits& limits,
                              const StopToken*) override {
        seen.push_back(request);
        totals.push_back(limits.total);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        TransportResponse r;
        r.sent = true;
        r.rawHeaders = answers.empty() ? Text("HTTP/1.1 200 OK\r\n\r\n") : answers.front();
        if (answers.size() > 1) answers.erase(answers.begin());
        r.body = Bytes("body " + std::to_string(seen.size()));
        return r;
    }
    std::vector<Text> answers;
    std::vector<TransportRequest> seen;
    std::vector<std::chrono::milliseconds> totals;
    // Time each exchange waits before answering; it eats into the total limit shared by the chain.
    std::chrono::milliseconds pause{0};
};

TEST(ExecuteFollowingRedirects, FollowsReturnsOrGivesUp) {
    const Text toNext = "HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n";
    const Text ok = "HTTP/1.1 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<Text> answers;
        bool noRedirect;
        bool sent;
        size_t exchanges;
        const char* body;
    };
    // Ten redirects are followed and the eleventh answer is returned. A script that redirects for
    // ever sees eleven exchanges and then gives up unsent with no body. A 302 without Location, or
    // any redirect with noAutoRedirect set, comes back as the answer itself. A Location that
    // Redirected refuses ends the chain unsent after one exchange.
    const Case cases[] = {
        {"followed", {toNext, ok}, false, true, 2, "body 2"},
        {"switched off", {toNext, ok}, true, true, 1, "body 1"},
        {"no Location: the answer itself", {"HTTP/1.1 302 Found\r\n\r\n"}, false, true, 1, "body 1"},
        {"Location that cannot be followed", {"HTTP/1.1 302 Found\r\nLocation: ftp://x/\r\n\r\n"}, false, false, 1, ""},
        {"ten redirects then the answer", {toNext, toNext, toNext, toNext, toNext, toNext, toNext, toNext, toNext,
                                           toNext, ok}, false, true, 11, "body 11"},
        {"an eleventh redirect", {toNext}, false, false, 11, ""},
    };
    for (const auto& c : cases) {
        ScriptTransport t;
        t.answers = c.answers;
        TransportRequest r = Request("GET", "/start");
        r.noAutoRedirect = c.noRedirect;
        TransportResponse a = ExecuteFollowingRedirects(t, r, TransportLimits{});
        EXPECT_EQ(a.sent, c.sent) << c.name;
        EXPECT_EQ(t.seen.size(), c.exchanges) << c.name;
        EXPECT_EQ(a.body, c.body) << c.name;
    }
}

// A request that carries a secret follows a redirect on its own origin and
// gets any other back as its answer; the header lines meant for the first
// host never reach another one.
TEST(ExecuteFollowingRedirects, SecretsStayOnTheirOrigin) {
    const Text ok = "HTTP/1.1 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        const char* location;
        bool stayOnOrigin;
        size_t exchanges;
        bool headersKept;  // on the second exchange
    };
    // With stayOnOrigin set, a redirect to another host, to another port, or from https to plain
    // http on the same host is not followed, and the 307 itself is returned. Without stayOnOrigin
    // the chain goes on, but the header lines carrying the secret are stripped from the second
    // request. Only a same-origin hop keeps them.
    const Case cases[] = {
        {"same origin, staying", "/elsewhere", true, 2, true},
        {"another host, staying", "http://evil.test/x", true, 1, false},
        {"another port, staying", "http://srv:8080/x", true, 1, false},
        {"https to http on the host, staying", "http://srv/x", true, 1, false},
        {"same origin, free", "/elsewhere", false, 2, true},
        {"another host, free", "http://evil.test/x", false, 2, false},
        {"another port, free", "http://srv:8080/x", false, 2, false},
    };
    for (const auto& c : cases) {
        ScriptTransport t;
        t.answers = {"HTTP/1.1 307 Temporary Redirect\r\nLocation: " + Text(c.location) + "\r\n\r\n", ok};
        const bool secure = Text(c.name).find("https") != Text::npos;
        TransportRequest r = Request("POST", "/send?key=SECRET", secure, secure ? 443 : 80);
        r.stayOnOrigin = c.stayOnOrigin;
        // The secret sits in a Referer, a key header and a Cookie line, while User-Agent and
        // Content-Type carry none. The second request must keep those two lines whatever happens
        // to the others.
        r.headerBlock = "User-Agent: U\r\nAccept: */*\r\nReferer: http://srv/send?key=SECRET\r\n"
                        "X-Gotify-Key: SECRET\r\nCookie: s=SECRET\r\nContent-Type: application/json";
        const TransportResponse a = ExecuteFollowingRedirects(t, r, TransportLimits{});
        ASSERT_EQ(t.seen.size(), c.exchanges) << c.name;
        EXPECT_TRUE(a.sent) << c.name;
        // A single exchange means the redirect was not followed, and the 307 must then come back
        // as a sent answer, not as a failure.
        if (c.exchanges == 1) {
            EXPECT_EQ(StatusOf(a.rawHeaders), 307) << c.name << ": the redirect is the answer";
            continue;
        }
        const Text& block = t.seen[1].headerBlock;
        EXPECT_EQ(block.find("SECRET") != Text::npos, c.headersKept) << c.name << ": " << block;
        EXPECT_NE(block.find("User-Agent: U"), Text::npos) << c.name;
        EXPECT_NE(block.find("Content-Type: application/json"), Text::npos) << c.name;
    }
}

TEST(ExecuteFollowingRedirects, OneTotalLimitForTheWholeChain) {
    using namespace std::chrono_literals;
    ScriptTransport t;
    t.answers = {"HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n"};
    // Every exchange sleeps 40 ms and redirects again. A 100 ms budget for the whole chain
    // therefore runs out after a few hops instead of ten, and the chain ends unsent.
    t.pause = 40ms;
    TransportLimits limits;
    limits.total = 100ms;
    TransportResponse a = ExecuteFollowingRedirects(t, Request("GET", "/"), limits);
    EXPECT_FALSE(a.sent);
    // Each exchange got only what was left, so the chain ended long before
    // the ten redirects it would otherwise have taken.
    ASSERT_GE(t.totals.size(), 1u);
    EXPECT_LT(t.totals.size(), 6u);
    EXPECT_LE(t.totals[0], 100ms);
    // The first exchange gets nearly all of the 100 ms, and more than 50 shows the budget was
    // passed on rather than replaced by a per-hop default. Each later exchange gets strictly less,
    // because the time already slept is subtracted.
    EXPECT_GT(t.totals[0], 50ms);
    for (size_t i = 1; i < t.totals.size(); ++i) EXPECT_LT(t.totals[i], t.totals[i - 1]);
}

}  // namespace
}  // namespace pelko
