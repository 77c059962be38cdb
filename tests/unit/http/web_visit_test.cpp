/*
 * Tests ComposeRequest and WebVisit. ComposeRequest turns an address and WebVisitParams into a
 * TransportRequest: verb, body, header block, agent name, host, port, secure flag, proxy list, and
 * the flags RequestFlagWord packs into one word. WebVisit sends that request through the transport
 * named in the params' route and copies the answer back through the caller's out-pointers. Header
 * completion appends Accept, Referer and Accept-Language lines unless the caller's text already
 * mentions them, and a cookie text becomes a Cookie line. ScriptedTransport stands in for the
 * network, so body, headers, Set-Cookie handling and the behaviour on unsent or throwing exchanges
 * can be pinned down exactly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "http/request.h"
#include "http/web_visit.h"
#include "http/wire.h"

namespace pelko {
namespace {

constexpr unsigned kGetFlags = 0x80004010u;  // reload, need file, may be redirected to https
// The flag word RequestFlagWord gives every https request built in these tests; it is compared
// whole, with kFlagNoAutoRedirect or'd in where redirects are switched off.
constexpr unsigned kSecureFlags = 0x80800010u;

TEST(ComposeRequest, HeaderBlocksOfTheSystemsOwnCalls) {
    struct Case {
        const char* name;
        const char* url;
        WebVisitParams params;
        const char* block;
        const char* agent;
    };
    const Text feedLine = "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) Mobile";
    // A completed block holds the caller's extra lines first, then Accept, a Referer with the full
    // address, Accept-Language, and, for a POST without its own Content-Type, the form type. A
    // caller's User-Agent line stays in the block and also becomes the agent name; otherwise
    // kDefaultAgentName is used.
    const Case cases[] = {
        {"push with form", "https://sc.test/SCT1.send", {.method = HttpMethod::Post, .postText = "text=a&desp=b"},
         "Accept: */*\r\nReferer: https://sc.test/SCT1.send\r\nAccept-Language: zh-cn"
         "\r\nContent-Type: application/x-www-form-urlencoded",
         kDefaultAgentName},
        {"push with json", "https://ding.test/robot/send?access_token=T",
         {.method = HttpMethod::Post, .postText = "{}", .extraHeaders = "Content-Type:application/json ;charset=utf-8"},
         "Content-Type:application/json ;charset=utf-8\r\nAccept: */*"
         "\r\nReferer: https://ding.test/robot/send?access_token=T\r\nAccept-Language: zh-cn",
         kDefaultAgentName},
        {"feed query", "https://api.test/v1/list?keyword=a", {.method = HttpMethod::Get, .extraHeaders = feedLine},
         "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) Mobile\r\nAccept: */*"
         "\r\nReferer: https://api.test/v1/list?keyword=a\r\nAccept-Language: zh-cn",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) Mobile"},
    };
    for (const auto& c : cases) {
        TransportRequest r = ComposeRequest(c.url, c.params);
        EXPECT_EQ(r.headerBlock, c.block) << c.name;
        EXPECT_EQ(r.agentName, c.agent) << c.name;
        EXPECT_TRUE(r.secure) << c.name;
        EXPECT_EQ(RequestFlagWord(r), kSecureFlags) << c.name;
        EXPECT_EQ(r.port, 443) << c.name;
        // No proxy was given, so the list stays empty even for https.
        EXPECT_TRUE(r.proxyList.empty()) << c.name;
    }
}

TEST(ComposeRequest, MethodsAndBodies) {
    EXPECT_EQ(MethodVerb(HttpMethod::Get), "GET");
    EXPECT_EQ(MethodVerb(HttpMethod::Head), "HEAD");
    EXPECT_EQ(MethodVerb(HttpMethod::Connect), "CONNECT");

    // These values, cast to HttpMethod, fall back to GET. The post text and bytes are dropped, so
    // no body and no Content-Type line are sent.
    for (int method : {9, -1, 8}) {
        Bytes post;
        TransportRequest r = ComposeRequest(
            "http://srv/", {.method = static_cast<HttpMethod>(method), .postText = "a=1", .postBytes = &post});
        EXPECT_EQ(r.verb, "GET") << method;
        EXPECT_FALSE(r.hasBody) << method;
        EXPECT_TRUE(r.body.empty()) << method;
        EXPECT_EQ(FindText(r.headerBlock, "Content-Type"), -1) << method;
    }

    // PUT carries the post text as its body.
    TransportRequest put = ComposeRequest("http://srv/", {.method = HttpMethod::Put, .postText = "a=1"});
    EXPECT_EQ(put.verb, "PUT");
    EXPECT_EQ(put.body, "a=1");
    EXPECT_TRUE(put.hasBody);
    EXPECT_EQ(FindText(put.headerBlock, "Content-Type"), -1) << "only POST gets the form type";

    // Bytes given win over the text and may hold zero bytes.
    Bytes given(std::string("x\0y", 3));
    TransportRequest bytes = ComposeRequest("http://srv/", {.method = HttpMethod::Post, .postText = "ignored", .postBytes = &given});
    EXPECT_EQ(bytes.body, given);

    // A POST with neither text nor bytes has no body at all, so hasBody is false rather than the
    // body being empty.
    TransportRequest empty = ComposeRequest("http://srv/", {.method = HttpMethod::Post});
    EXPECT_FALSE(empty.hasBody);
}

TEST(ComposeRequest, AgentName) {
    struct Case {
        const char* headers;
        Opt<bool> normalise;
        const char* agent;
    };
    // The agent name is whatever follows "user-agent:", found without regard to case, with spaces
    // trimmed. With normaliseHeaderNames false, it runs to the end of the whole block, line breaks
    // included. With the option left unset, it ends at its own line.
    const Case cases[] = {
        {"Accept: x", {}, kDefaultAgentName},
        {"", {}, kDefaultAgentName},
        {"user-agent: X", false, "X"},  // found with case ignored, taken after the colon
        {"user-agent: X", true, "X"},
        {"Accept: a\r\nUser-Agent:   Y  \r\nReferer: r", {}, "Y"},
        {"user-agent: X\r\nAccept: a", false, "X\r\nAccept: a"},  // the whole rest of the block
    };
    for (const auto& c : cases) {
        TransportRequest r = ComposeRequest("http://srv/", {.extraHeaders = c.headers, .normaliseHeaderNames = c.normalise});
        EXPECT_EQ(r.agentName, c.agent) << c.headers;
        // With normalising off, the caller's text stays in the block unchanged in case.
        if (c.normalise == false) {
            EXPECT_EQ(FindText(r.headerBlock, c.headers), 1) << "the line stays in the block";
        }
    }
}

TEST(ComposeRequest, Completion) {
    struct Case {
        const char* headers;
        Opt<bool> complete;
        Text* cookies;
        const char* block;
    };
    Text plain = "a=1", prefixed = "Cookie: a=1", lower = "cookie: a=1", none;
    // With completeHeaders false, no Accept, Referer or Accept-Language lines are added, but a
    // cookie text is still appended after a line break as a Cookie line. An exact "Cookie: "
    // prefix is not repeated, while the lowercase form is not recognised and gets doubled. An
    // empty or absent cookie text adds nothing. With completion on, header names get a capital
    // first letter ("k: v" becomes "K: v"), and "referer:" anywhere in the caller's text is enough
    // to leave the Referer out.
    const Case cases[] = {
        {"Accept-Language: en", {}, nullptr, "Accept-Language: en\r\nAccept: */*\r\nReferer: http://srv/p"},
        {"", false, &plain, "\r\nCookie: a=1"},
        {"", false, &prefixed, "\r\nCookie: a=1"},
        {"", false, &lower, "\r\nCookie: cookie: a=1"},
        {"", false, &none, ""},
        {"", false, nullptr, ""},
        {"X-Note: mentions referer: here", {}, nullptr, "X-Note: mentions referer: here\r\nAccept: */*\r\nAccept-Language: zh-cn"},
        {"k: v", {}, &plain, "K: v\r\nAccept: */*\r\nReferer: http://srv/p\r\nAccept-Language: zh-cn\r\nCookie: a=1"},
    };
    for (const auto& c : cases) {
        TransportRequest r =
            ComposeRequest("http://srv/p", {.cookies = c.cookies, .extraHeaders = c.headers, .completeHeaders = c.complete});
        EXPECT_EQ(r.headerBlock, c.block) << c.headers;
        // Any cookie pointer, even to empty text, sets noCookies and the matching bit in the flag
        // word; a null pointer sets neither.
        EXPECT_EQ(r.noCookies, c.cookies != nullptr);
        EXPECT_EQ((RequestFlagWord(r) & kFlagNoCookies) != 0, c.cookies != nullptr);
    }
}

TEST(ComposeRequest, LineBreaksInTheAddressStartNoHeaderLine) {
    // CR and LF in the address become %0D and %0A where the address is copied into the Referer, so
    // the injected text stays inside that one line. Other bytes, such as the high byte, are left
    // as they are, and the block splits into exactly three header lines.
    TransportRequest r = ComposeRequest("http://srv/send?access_token=T\r\nX-Injected: 1\x81\nY: 2", {});
    EXPECT_EQ(r.headerBlock,
              "Accept: */*\r\nReferer: http://srv/send?access_token=T%0D%0AX-Injected: 1\x81%0AY: 2\r\n"
              "Accept-Language: zh-cn");
    EXPECT_EQ(WireHeaderLines(r.headerBlock).size(), 3u);
}

TEST(ComposeRequest, AddressFlagsAndProxy) {
    struct Case {
        const char* url;
        WebVisitParams params;
        const char* host;
        int port;
        const char* object;
        bool secure;
        unsigned flags;
        const char* proxyList;
    };
    // The scheme is read without regard to case, and the host is lower-cased. An address without a
    // scheme is treated as plain http. The port defaults to 443 or 80 by scheme, and the object
    // name keeps the query and is "/" for an empty path. A proxy gets an "http=" prefix for plain
    // addresses and stays bare for https. noRedirect adds kFlagNoAutoRedirect to the word.
    const Case cases[] = {
        {"https://srv", {}, "srv", 443, "/", true, kSecureFlags, ""},
        {"http://srv:8080/x?y=1", {}, "srv", 8080, "/x?y=1", false, kGetFlags, ""},
        {"HTTPS://SRV/x", {}, "srv", 443, "/x", true, kSecureFlags, ""},
        {"srv/a", {}, "srv", 80, "/a", false, kGetFlags, ""},
        {"http://srv/", {.proxy = "px:8888"}, "srv", 80, "/", false, kGetFlags, "http=px:8888"},
        {"https://srv/", {.proxy = "px:8888"}, "srv", 443, "/", true, kSecureFlags, "px:8888"},
        {"http://srv/", {.noRedirect = true}, "srv", 80, "/", false, kGetFlags | kFlagNoAutoRedirect, ""},
        {"https://srv/", {.noRedirect = false}, "srv", 443, "/", true, kSecureFlags, ""},
    };
    for (const auto& c : cases) {
        TransportRequest r = ComposeRequest(c.url, c.params);
        EXPECT_EQ(r.host, c.host) << c.url;
        EXPECT_EQ(r.port, c.port) << c.url;
        EXPECT_EQ(r.objectName, c.object) << c.url;
        EXPECT_EQ(r.secure, c.secure) << c.url;
        EXPECT_EQ(RequestFlagWord(r), c.flags) << c.url;
        EXPECT_EQ(r.noAutoRedirect, (c.flags & kFlagNoAutoRedirect) != 0) << c.url;
        EXPECT_EQ(r.proxyList, c.proxyList) << c.url;
    }
}

// Answers every request with a scripted response, or throws.
class ScriptedTransport : public Transport {
public:
    // Keeps a copy of the last request so a test can inspect what WebVisit sent, then throws when
    // asked, or else returns the fixed response.
    TransportResponse Execute(const TransportRequest& request, const TransportLimits&, const StopToken*) override {
        last = request;
        if (throws) throw std::runtime_error("down");
        return response;
    }
    TransportResponse response;
    TransportRequest last;
    bool throws = false;
};

class WebVisitAnswer : public ::testing::Test {
protected:
    // The answer is sent, has a body with a zero byte in it, and has three Set-Cookie lines, one
    // of them a deletion. This lets the byte-exact body copy and the cookie merge rules both show.
    void SetUp() override {
        transport.response.sent = true;
        transport.response.body = Bytes(std::string("bo\0dy", 5));
        transport.response.rawHeaders =
            "HTTP/1.1 200 OK\r\nSet-Cookie: b=9; path=/\r\nSet-Cookie: c=deleted\r\nSet-Cookie: d=4\r\n\r\n";
    }
    ScriptedTransport transport;
    // Sends every WebVisit in these tests through the scripted transport. It points at the
    // fixture's own member, so it is only valid for the fixture's lifetime.
    const VisitRoute via{.transport = &transport};
};

TEST_F(WebVisitAnswer, BodyHeadersAndMergedCookies) {
    Text cookies = "a=1; b=2; c=3", returned = "stale", headers;
    Bytes body = WebVisit("http://srv/", {.cookies = &cookies,
                                          .returnedCookies = &returned,
                                          .returnedHeaders = &headers,
                                          .route = &via});
    EXPECT_EQ(body, transport.response.body);
    EXPECT_EQ(headers, transport.response.rawHeaders);
    // Merging puts the answer's cookies first, lets an answer's value replace the caller's, and
    // drops any cookie set to "deleted" along with the caller's cookie of that name. So "a=1; b=2;
    // c=3" with b=9, c=deleted and d=4 gives "b=9; d=4; a=1", written to both the returned text
    // and the caller's cookies.
    EXPECT_EQ(returned, "b=9; d=4; a=1");
    EXPECT_EQ(cookies, "b=9; d=4; a=1");
    // The request carried the caller's cookies as they were before the answer was merged.
    EXPECT_EQ(transport.last.headerBlock,
              "Accept: */*\r\nReferer: http://srv/\r\nAccept-Language: zh-cn\r\nCookie: a=1; b=2; c=3");
}

TEST_F(WebVisitAnswer, WithoutMergeOrCookiesTheAnswersCookiesComeBackAsSet) {
    Text cookies = "a=1", returned;
    WebVisit("http://srv/", {.cookies = &cookies, .returnedCookies = &returned, .mergeCookies = false, .route = &via});
    // With mergeCookies false, the Set-Cookie values come back in answer order with their
    // attributes cut off, the deleted one included, and the caller's cookies are left alone. With
    // no cookie text given at all, the same list is returned.
    EXPECT_EQ(returned, "b=9; c=deleted; d=4");
    EXPECT_EQ(cookies, "a=1");

    returned.clear();
    WebVisit("http://srv/", {.returnedCookies = &returned, .route = &via});
    EXPECT_EQ(returned, "b=9; c=deleted; d=4");
}

TEST_F(WebVisitAnswer, PostBytesWrittenBackOnlyForBodyMethods) {
    Bytes post;
    // For PUT, the bytes argument receives the post text that was sent.
    WebVisit("http://srv/", {.method = HttpMethod::Put, .postText = "a=1", .postBytes = &post, .route = &via});
    EXPECT_EQ(post, "a=1");
    EXPECT_EQ(transport.last.body, "a=1");

    Bytes untouched;
    // A GET sends no body and leaves the bytes argument untouched.
    WebVisit("http://srv/", {.method = HttpMethod::Get, .postText = "a=1", .postBytes = &untouched, .route = &via});
    EXPECT_TRUE(untouched.empty());
    EXPECT_FALSE(transport.last.hasBody);

    // Bytes that already hold data win over the post text for POST, are sent as the body, and are
    // left unchanged.
    Bytes kept("zz");
    WebVisit("http://srv/", {.method = HttpMethod::Post, .postText = "a=1", .postBytes = &kept, .route = &via});
    EXPECT_EQ(kept, "zz");
    EXPECT_EQ(transport.last.body, "zz");
}

TEST_F(WebVisitAnswer, FailedRequestGivesNothingButTheMergeWithNothing) {
    transport.response.sent = false;  // whatever a failing backend left behind is not passed on
    Text cookies = "a=1;", returned = "stale", headers = "stale";
    Bytes post;
    Bytes body = WebVisit("http://srv/", {.method = HttpMethod::Post, .postText = "p", .cookies = &cookies,
                                          .returnedCookies = &returned, .returnedHeaders = &headers, .postBytes = &post,
                                          .route = &via});
    // An unsent answer yields an empty body and empty headers, yet the cookie merge still runs
    // against no cookies. "a=1;" is tidied to "a=1" in both texts, and the post bytes still
    // receive the post text.
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, "");
    EXPECT_EQ(returned, "a=1");
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(post, "p");
}

TEST_F(WebVisitAnswer, HeaderTextEndsAtAZeroByte) {
    // The explicit length keeps the bytes after the zero inside the string, so the test shows
    // WebVisit itself cuts the header text at the zero. The returned headers end before it, and
    // the Set-Cookie after it is never seen.
    transport.response.rawHeaders = std::string("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Odd: a\0b\r\n"
                                                "Set-Cookie: hidden=1\r\n\r\n", 70);
    Text cookies, returned, headers;
    WebVisit("http://srv/",
             {.cookies = &cookies, .returnedCookies = &returned, .returnedHeaders = &headers, .route = &via});
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Odd: a");
    EXPECT_EQ(returned, "a=1");
    EXPECT_EQ(cookies, "a=1");
}

TEST_F(WebVisitAnswer, NothingThrowsOut) {
    transport.throws = true;
    Text headers = "kept";
    Bytes body;
    // An exception from the transport is caught inside WebVisit, which then returns an empty body
    // and leaves the returned headers as they were. An unsent answer, by contrast, clears them.
    EXPECT_NO_THROW(body = WebVisit("http://srv/", {.returnedHeaders = &headers, .route = &via}));
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, "kept");
}

}  // namespace
}  // namespace pelko
