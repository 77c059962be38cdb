// WebVisit over the real libcurl transport against loopback servers: the
// composed request on the wire, cookies, and what only this platform's stack
// can show here (proxies, certificate checks).  What every transport must do
// is in the contract suite (tests/contract), run on each platform.
#include <gtest/gtest.h>
#include <httplib.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "http/request.h"
#include "http/visit_pool.h"
#include "http/web_visit.h"
#include "support/loopback_server.h"
#include "support/recording_server.h"

namespace pelko {
namespace {

using testing::RecordedRequest;
using testing::RecordingServer;

// An httplib server on a free loopback port, stopped when it goes.
template <class ServerType = httplib::Server>
class Loopback {
public:
    // Forwards its arguments to the server's constructor, so `Loopback<httplib::SSLServer>` can
    // take the certificate and key paths that the plain server has no use for.
    template <class... Args>
    explicit Loopback(Args&&... args) : server(std::forward<Args>(args)...) {}
    // Each answer closes its connection unless `keep`: the program keeps
    // connections, and a server that keeps them too waits for its clients
    // before it stops.
    void Start(bool keep = false) {
        if (!keep) server.set_keep_alive_max_count(1);
        // Binding before listening fixes the port before the thread starts, so `Url` can be built
        // at once; the port is any free one on loopback only.
        port = server.bind_to_any_port("127.0.0.1");
        // `listen_after_bind` blocks until `stop`, so it runs on its own thread; the wait below
        // keeps a test's first request from reaching a socket that is not yet accepting.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // `stop` must come before `join`: it is what makes `listen_after_bind` return, and joining
    // first would hang.
    ~Loopback() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    Text Url(const Text& path, const char* scheme = "http") const {
        return Text(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
    ServerType server;
    int port = 0;
    std::thread thread;
};

// Every request of a test goes through one platform transport of the test's own.
class NetTest : public ::testing::Test {
protected:
    // A route is filled in only when the caller gave none, so every request of a test goes through
    // `platform` unless a case picks its own.
    Bytes Visit(const Text& url, WebVisitParams params = {}) {
        if (!params.route) params.route = &via;
        return WebVisit(url, params);
    }
    // `platform` is declared before `via`, so it is built first and outlives the raw pointer that
    // `via` keeps to it.
    const std::unique_ptr<Transport> platform = MakePlatformTransport();
    const VisitRoute via{.transport = platform.get()};
};

// Splits on CRLF and drops empty pieces, so a trailing CRLF or a blank line never counts as a
// header line.
std::vector<std::string> Lines(const Text& block) {
    std::vector<std::string> lines;
    for (const Text& line : SplitText(block, Text("\r\n")))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Case-insensitive match that needs the colon right after the name: "host: x" matches "Host", but
// "Hostname: x" does not (its fifth character is 'n'), and a bare "Host" fails the length check.
bool IsName(const std::string& line, const char* name) {
    size_t n = strlen(name);
    return line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0;
}

using HeaderTest = NetTest;

TEST_F(HeaderTest, TheComposedBlockArrivesAsItIs) {
    RecordingServer server([](const RecordedRequest&) { return std::string("ok"); });
    struct Case {
        const char* name;
        WebVisitParams params;
    };
    Text cookies = "a=1; b=2";
    const Case cases[] = {
        {"plain GET", {}},
        {"form POST", {.method = HttpMethod::Post, .postText = "text=a&desp=b"}},
        {"json POST", {.method = HttpMethod::Post, .postText = "{\"k\":1}", .extraHeaders = "Content-Type:application/json ;charset=utf-8"}},
        {"own agent", {.extraHeaders = "User-Agent: Mozilla/5.0 (iPhone) Mobile"}},
        {"agent in lower case", {.extraHeaders = "user-agent: lower", .normaliseHeaderNames = false}},
        {"cookies alone", {.cookies = &cookies, .completeHeaders = false}},
        {"nothing at all", {.completeHeaders = false}},
        {"empty value and repeats", {.extraHeaders = "X-Empty:\r\nX-Twice: 1\r\nX-Twice: 2"}},
        {"put without a type", {.method = HttpMethod::Put, .postText = "a=1"}},
        {"large body", {.method = HttpMethod::Post, .postText = Text(1100000, 'z')}},
        {"own accept and host", {.extraHeaders = "Accept: text/plain\r\nHost: elsewhere.test"}},
    };
    for (const auto& c : cases) {
        server.clear();
        const Text url = server.base() + "/p?q=1";
        // The test's own composition gives the expected verb, header block, agent name and body,
        // so the wire is checked against what `ComposeRequest` made, not against fixed text.
        TransportRequest composed = ComposeRequest(url, c.params);
        EXPECT_EQ(Visit(url, c.params), "ok") << c.name;
        auto got = server.requests();
        ASSERT_EQ(got.size(), 1u) << c.name;
        const RecordedRequest& r = got[0];
        EXPECT_EQ(r.requestLine, composed.verb + " /p?q=1 HTTP/1.1") << c.name;

        // A Host line of the block takes the place of the stack's own, first
        // of all; every other line keeps its place.
        std::vector<std::string> expected;
        // A Host line in the block is set apart, since it may take the stack's place;
        // `blockHasAgent` decides whether a User-Agent on the wire must be the block's line or the
        // composed agent name.
        std::string blockHost;
        bool blockHasAgent = false;
        for (const auto& line : Lines(composed.headerBlock)) {
            blockHasAgent |= IsName(line, "User-Agent");
            if (IsName(line, "Host")) blockHost = line;
            else expected.push_back(line);
        }
        std::vector<std::string> arrived;
        int agents = 0, hosts = 0;
        for (const auto& line : r.headerLines) {
            if (IsName(line, "User-Agent")) ++agents;
            if (IsName(line, "Host")) ++hosts;
            // The stack adds Content-Length itself; the body comparison at the end covers the
            // length instead.
            if (IsName(line, "Content-Length")) continue;
            if (IsName(line, "Host")) {
                // With no Host in the block, the stack's own Host line is accepted whatever its
                // value.
                if (!blockHost.empty()) {
                    EXPECT_EQ(line, blockHost) << c.name;
                }
                continue;
            }
            // An agent the block did not give must be the one the stack adds from
            // `composed.agentName`.
            if (IsName(line, "User-Agent") && !blockHasAgent) {
                EXPECT_EQ(line, "User-Agent: " + composed.agentName) << c.name;
                continue;
            }
            arrived.push_back(line);
        }
        // The remaining lines must match in content and in order, repeats and empty values
        // included.
        EXPECT_EQ(arrived, expected) << c.name;
        // Exactly one User-Agent and one Host: a line from the block must never arrive beside the
        // stack's own.
        EXPECT_EQ(agents, 1) << c.name;
        EXPECT_EQ(hosts, 1) << c.name;
        EXPECT_EQ(r.body, composed.body) << c.name;
    }
}

// Each case sends "a=1" as body; GET and HEAD are expected to drop it, HEAD also returns no body,
// and method value 9 is expected to go out as a plain GET.
TEST_F(HeaderTest, EveryMethodSendsItsVerbAndBody) {
    RecordingServer server([](const RecordedRequest&) { return std::string("answer"); });
    struct Case {
        int method;
        const char* line;
        const char* body;
        const char* result;
    };
    const Case cases[] = {
        {0, "GET /m HTTP/1.1", "", "answer"},
        {1, "POST /m HTTP/1.1", "a=1", "answer"},
        {2, "HEAD /m HTTP/1.1", "", ""},
        {3, "PUT /m HTTP/1.1", "a=1", "answer"},
        {4, "OPTIONS /m HTTP/1.1", "a=1", "answer"},
        {5, "DELETE /m HTTP/1.1", "a=1", "answer"},
        {6, "TRACE /m HTTP/1.1", "a=1", "answer"},
        {7, "CONNECT /m HTTP/1.1", "a=1", "answer"},
        {9, "GET /m HTTP/1.1", "", "answer"},
    };
    for (const auto& c : cases) {
        server.clear();
        Bytes body = Visit(server.base() + "/m", {.method = static_cast<HttpMethod>(c.method), .postText = "a=1"});
        EXPECT_EQ(body, c.result) << c.method;
        auto got = server.requests();
        ASSERT_EQ(got.size(), 1u) << c.method;
        EXPECT_EQ(got[0].requestLine, c.line);
        EXPECT_EQ(got[0].body, c.body) << c.method;
    }
}

class AnswerTest : public NetTest {
protected:
    // Routes are registered before `Start`; the handler echoes the request's Cookie header as its
    // body, so each visit's result shows the cookies that were sent.
    void SetUp() override {
        auto& s = site.server;
        s.Get("/cookies", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "a=1; path=/; HttpOnly");
            // An expiry in the past: this Set-Cookie deletes `b` rather than setting it.
            res.set_header("Set-Cookie", "b=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
            res.set_header("Set-Cookie", "c=3");
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        site.Start();
    }
    Loopback<> site;
};

TEST_F(AnswerTest, SetCookieLinesComeBackAndMerge) {
    Text returned;
    // No cookies go out, so the body is empty; the three Set-Cookie lines come back as name=value
    // pairs in order, attributes dropped, the expired `b` still listed.
    EXPECT_EQ(Visit(site.Url("/cookies"), {.returnedCookies = &returned}), "");
    EXPECT_EQ(returned, "a=1; b=deleted; c=3");

    Text cookies = "b=2; x=9", merged;
    // The body is the cookie text as it was sent, before the answer merges into it.
    EXPECT_EQ(Visit(site.Url("/cookies"), {.cookies = &cookies, .returnedCookies = &merged}), "b=2; x=9");
    // In the merge, the expired `b` removes b=2, `a` and `c` are added, and x=9, which the server
    // never touched, stays.
    EXPECT_EQ(merged, "a=1; c=3; x=9");
    // The cookie text given is itself replaced by the merged text.
    EXPECT_EQ(cookies, merged);

    // The merged text is what the next request sends.
    EXPECT_EQ(Visit(site.Url("/cookies"), {.cookies = &cookies}), "a=1; c=3; x=9");
}

using FailureTest = NetTest;

TEST_F(FailureTest, RefusedConnectionLeavesTheFailureOutputs) {
    Text cookies = "a=1;", returned = "stale", headers = "stale";
    Bytes post;
    // A closed port refuses at once; the expectations below show the outputs left behind: "stale"
    // text cleared, the trailing ';' gone from the cookies, and the posted bytes reported.
    Bytes body = Visit("http://127.0.0.1:" + std::to_string(testing::sockets::ClosedPort()) + "/",
                          {.method = HttpMethod::Post, .postText = "p", .cookies = &cookies, .returnedCookies = &returned,
                           .returnedHeaders = &headers, .postBytes = &post});
    EXPECT_EQ(body, "");
    EXPECT_EQ(headers, "");
    EXPECT_EQ(returned, "a=1");
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(post, "p");
}

class ProxyTest : public NetTest {};

TEST_F(ProxyTest, PlainRequestGoesToTheProxyWithTheFullAddress) {
    RecordingServer proxy([](const RecordedRequest&) { return std::string("from proxy"); });
    const Text address = "127.0.0.1:" + std::to_string(proxy.port());
    // origin.test is never looked up: the proxy receives the whole address and answers for it.
    EXPECT_EQ(Visit("http://origin.test:8080/x?y=1", {.proxy = address}), "from proxy");
    auto got = proxy.requests();
    ASSERT_EQ(got.size(), 1u);
    // A proxied plain request carries the absolute address, port and query included, in its
    // request line.
    EXPECT_EQ(got[0].requestLine, "GET http://origin.test:8080/x?y=1 HTTP/1.1");
    EXPECT_EQ(got[0].Header("Host"), "origin.test:8080");
    for (const auto& line : got[0].headerLines) EXPECT_FALSE(IsName(line, "Proxy-Connection")) << line;
}

// An https address with no port asks the proxy for a tunnel to port 443.
TEST_F(ProxyTest, SecureRequestAsksTheProxyForATunnel) {
    RecordingServer proxy([](const RecordedRequest&) { return std::string(); });
    const Text address = "127.0.0.1:" + std::to_string(proxy.port());
    // The recording proxy cannot tunnel, so the request fails after asking.
    EXPECT_EQ(Visit("https://origin.test/x", {.proxy = address}), "");
    auto got = proxy.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].requestLine, "CONNECT origin.test:443 HTTP/1.1");
}

TEST_F(ProxyTest, WithoutProxyTheEnvironmentsIsNotUsed) {
    RecordingServer proxy([](const RecordedRequest&) { return std::string("from proxy"); });
    RecordingServer origin([](const RecordedRequest&) { return std::string("direct"); });
    const Text address = "http://127.0.0.1:" + std::to_string(proxy.port());
    // `http_proxy` is set only for this one visit and removed before any expectation, so a failure
    // cannot leave it in place for later tests.
    setenv("http_proxy", address.c_str(), 1);
    Bytes body = Visit(origin.base() + "/");
    unsetenv("http_proxy");
    EXPECT_EQ(body, "direct");
    EXPECT_TRUE(proxy.requests().empty());
}

// A fresh self-signed certificate for 127.0.0.1 in a temporary folder.  The
// address is named twice: as an address, and as a host name for a TLS library
// that matches host names only.
class SelfSigned {
public:
    // A random folder name keeps runs that overlap apart; the certificate is valid for one day and
    // written without a passphrase.
    SelfSigned() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("pelko-tls-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                    "-addext subjectAltName=IP:127.0.0.1,DNS:127.0.0.1 -keyout " + key() + " -out " + cert() +
                                    " >/dev/null 2>&1";
        // `ok` records whether openssl exited with 0; tests assert on it before using the files.
        ok = std::system(command.c_str()) == 0;
    }
    // The error_code form of `remove_all` reports failure instead of throwing from a destructor.
    ~SelfSigned() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string cert() const { return (dir / "cert.pem").string(); }
    std::string key() const { return (dir / "key.pem").string(); }
    std::filesystem::path dir;
    bool ok = false;
};

TEST_F(FailureTest, UntrustedCertificateFailsTheRequest) {
    SelfSigned tls;
    ASSERT_TRUE(tls.ok) << "openssl could not make a certificate";
    Loopback<httplib::SSLServer> site(tls.cert().c_str(), tls.key().c_str());
    ASSERT_TRUE(site.server.is_valid());
    site.server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    site.Start();

    // The server itself answers a client that does not check.
    httplib::SSLClient check("127.0.0.1", site.port);
    check.enable_server_certificate_verification(false);
    auto answer = check.Get("/");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->body, "secret");

    Text headers = "stale";
    // The returned headers are cleared as well as the body.
    EXPECT_EQ(Visit(site.Url("/", "https"), {.returnedHeaders = &headers}), "");
    EXPECT_EQ(headers, "");
}

// The connections a server saw (by the client's port) and how many of its
// requests were under way at once.
struct SeenConnections {
    // Distinct client ports stand for distinct connections; `most` keeps the peak of `now`, so two
    // overlapping handlers take `now` to 2 and leave `most` at 2 after both leave.
    void Enter(int port) {
        std::lock_guard<std::mutex> lock(mutex);
        ports.insert(port);
        ++requests;
        most = std::max(most, ++now);
    }
    void Leave() {
        std::lock_guard<std::mutex> lock(mutex);
        --now;
    }
    // httplib runs handlers on its worker threads, so every count is changed under this lock.
    std::mutex mutex;
    std::set<int> ports;
    int requests = 0, now = 0, most = 0;
};

// Keeps PELKO_CA_FILE as the process had it.
class KeptConnectionTest : public NetTest {
protected:
    // Unsets the variable after each test so a later one never trusts a certificate from a folder
    // already removed.
    void TearDown() override {
        unsetenv("PELKO_CA_FILE");
        NetTest::TearDown();
    }
};

TEST_F(KeptConnectionTest, LaterRequestsTakeTheOpenConnection) {
    SelfSigned tls, other;
    ASSERT_TRUE(tls.ok && other.ok) << "openssl could not make a certificate";
    SeenConnections seen;
    auto answer = [&](const httplib::Request& req, httplib::Response& res) {
        seen.Enter(req.remote_port);
        seen.Leave();
        res.set_content("ok", "text/plain");
    };
    Loopback<> plain;
    Loopback<httplib::SSLServer> secure(tls.cert().c_str(), tls.key().c_str());
    ASSERT_TRUE(secure.server.is_valid());
    for (httplib::Server* server : {static_cast<httplib::Server*>(&plain.server), static_cast<httplib::Server*>(&secure.server)}) {
        server->Get("/", answer);
        // A keep-alive timeout of one second holds each connection open across the three quick
        // requests of a case.
        server->set_keep_alive_timeout(1);
    }
    // `true` keeps connections open, so a second request can use the first one's connection.
    plain.Start(true);
    secure.Start(true);

    struct Case {
        const char* name;
        Text url;
        std::string trusted;  // PELKO_CA_FILE; empty: unset
        Text answer;
        size_t connections;
    };
    // `connections` counts client ports seen: one for three requests on a kept connection, none
    // when the TLS check fails before any request reaches the handler.
    const Case cases[] = {
        {"plain HTTP", plain.Url("/"), "", "ok", 1},
        {"TLS trusted through the test setting", secure.Url("/", "https"), tls.cert(), "ok", 1},
        {"TLS with another certificate trusted: still checked", secure.Url("/", "https"), other.cert(), "", 0},
        {"TLS with the system's store alone", secure.Url("/", "https"), "", "", 0},
    };
    for (const Case& c : cases) {
        // The trusted file is set per case before its requests and unset for cases that rely on
        // the system store.
        if (c.trusted.empty()) unsetenv("PELKO_CA_FILE");
        else setenv("PELKO_CA_FILE", c.trusted.c_str(), 1);
        seen.ports.clear();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Visit(c.url, {}), c.answer) << c.name << ", request " << i;
        EXPECT_EQ(seen.ports.size(), c.connections) << c.name;
    }
}

TEST_F(KeptConnectionTest, RequestsBeyondTheConnectionsWaitForOneWithinTheLimits) {
    // Sixteen requests handed over at once, four connections to the host:
    // the last ones wait longer for a connection than the connect and idle
    // limits allow, which must not count against them.
    SeenConnections seen;
    Loopback<> site;
    site.server.Get("/slow", [&](const httplib::Request& req, httplib::Response& res) {
        seen.Enter(req.remote_port);
        // Each connection serves one request at a time, so sixteen requests over four connections
        // take four rounds of 200 ms; the last wait about 600 ms, beyond both the 300 ms connect
        // and the 500 ms idle limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seen.Leave();
        // Each answer echoes its `i`, so every result can be matched to the visit that asked for
        // it.
        res.set_content(req.get_param_value("i"), "text/plain");
    });
    site.server.set_keep_alive_timeout(1);
    site.Start(true);
    TransportLimits limits;
    limits.connect = std::chrono::milliseconds(300);
    limits.idle = std::chrono::milliseconds(500);
    const VisitRoute route{.transport = platform.get()};

    std::vector<PreparedVisit> visits;
    for (int i = 0; i < 16; ++i)
        visits.push_back(PrepareVisit(site.Url("/slow?i=" + std::to_string(i)), {.limits = &limits, .route = &route}));
    VisitPool pool(std::move(visits), 4);
    for (int i = 0; i < 16; ++i) {
        Failure failure;
        // Results are taken in order 0 to 15 and each must equal its own index; on a mismatch the
        // failure detail is printed.
        EXPECT_EQ(FinishVisit(pool.Visit(i), pool.TakeNext(), {.failure = &failure}), std::to_string(i))
            << failure.detail;
    }
    EXPECT_EQ(seen.requests, 16);
    // `most` shows how many requests the server had in hand at once, which must never exceed four.
    EXPECT_LE(seen.most, 4) << "more requests at once than connections";
    // Four ports at most: requests beyond the fourth waited for a connection instead of opening
    // another.
    EXPECT_LE(seen.ports.size(), 4u) << "more connections than allowed to one host";
}

}  // namespace
}  // namespace pelko
