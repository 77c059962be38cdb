// The Linux transport over libcurl.  It sends the composed header block as
// it is: curl's own default lines are switched off where the block has none.
// One exchange per call: redirects are left to the loop above.
//
// Connections are kept for later requests and later passes: every exchange
// runs in one multi handle for the process, driven by a thread of its own.
// A host gets at most kConnectionsPerHost connections; over HTTPS a server
// that offers HTTP/2 carries all requests to it as streams of one
// connection, and TLS sessions are resumed when a connection is opened
// again.  The caller waits for its exchange; a cancel wakes the driver,
// which drops the exchange at once.
#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "http/cancel.h"
#include "http/transport.h"
#include "http/wire.h"

namespace pelko {

namespace {

using Clock = std::chrono::steady_clock;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view NameOf(std::string_view line) {
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

// The proxy for this scheme out of a list of "scheme=host:port" and bare
// "host:port" entries; empty for a direct connection.
std::string ProxyFor(const Text& list, bool secure) {
    const std::string scheme = secure ? "https" : "http";
    std::string bare, matched;
    size_t i = 0;
    while (i < list.size()) {
        size_t end = list.find_first_of(" ;", i);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(i, end - i);
        i = end + 1;
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (bare.empty()) bare = entry;
        } else if (matched.empty() && SameNameIgnoringCase(entry.substr(0, eq), scheme)) {
            matched = entry.substr(eq + 1);
        }
    }
    std::string proxy = matched.empty() ? bare : matched;
    if (proxy.empty()) return {};
    if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    if (proxy.find(':', proxy.find("://") + 3) == std::string::npos) proxy += ":80";
    return proxy;
}

struct Exchange {
    TransportLimits limits;
    Bytes body;
    std::string headers;  // of the answer being read
    bool headersComplete = false;
    bool overCap = false;
    bool idleTimeout = false;
    // The idle clock runs from the moment the request goes out on its
    // connection: waiting for a connection of the host is no silence.
    bool sentOut = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastTransferred = 0;
    // An exception must not cross libcurl's C frames: a callback parks it
    // here, ends the transfer, and it is thrown again once curl has returned.
    std::exception_ptr thrown;
};

size_t TakeHeaderLine(Exchange* x, const char* data, size_t n) {
    x->lastActivity = Clock::now();
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // Each answer on the way (an interim one) starts afresh.
        x->headers = line + "\r\n";
        x->headersComplete = false;
    } else if (x->headersComplete) {
        // Trailers after a chunked body are no part of the header block.
    } else if (line.empty()) {
        x->headers += "\r\n";
        x->headersComplete = true;
    } else {
        x->headers += line + "\r\n";
    }
    return n;
}

size_t TakeBody(Exchange* x, const char* data, size_t n) {
    x->lastActivity = Clock::now();
    if (x->body.size() + n > x->limits.maxBody) {
        x->overCap = true;
        return 0;  // ends the transfer
    }
    x->body.append(data, n);
    return n;
}

template <class F> size_t Ferried(Exchange* x, F&& f) {
    try {
        return f();
    } catch (...) {
        x->thrown = std::current_exception();
        return 0;  // ends the transfer
    }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    return Ferried(x, [&] { return TakeHeaderLine(x, data, size * count); });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    return Ferried(x, [&] { return TakeBody(x, data, size * count); });
}

int OnRequestReady(void* user, char*, char*, int, int) {
    auto* x = static_cast<Exchange*>(user);
    x->sentOut = true;
    x->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* x = static_cast<Exchange*>(user);
    if (!x->sentOut) return 0;
    auto now = Clock::now();
    if (dlnow + ulnow != x->lastTransferred) {
        x->lastTransferred = dlnow + ulnow;
        x->lastActivity = now;
    }
    if (now - x->lastActivity > x->limits.idle) {
        x->idleTimeout = true;
        return 1;
    }
    return 0;
}

// At most this many connections to one host at once, whatever the callers
// ask: more requests wait for one of them, or share one over HTTP/2.
constexpr long kConnectionsPerHost = 4;
// Idle connections kept for later requests, over all hosts.
constexpr long kConnectionsKept = 16;
// Requests a caller may hand over at once: the rest of the limit is the
// connections per host.
constexpr std::size_t kRequestsAtOnce = 64;

// The multi handle of the process and the thread that drives it.  Only that
// thread calls curl on the multi handle (curl_multi_wakeup aside), so the
// exchanges of several callers share its connections safely.
class Driver {
public:
    Driver() {
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        if (!multi_ || !share_) {
            Release();
            throw std::bad_alloc();
        }
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, LockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, UnlockShare);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kConnectionsKept);
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            Release();
            throw;
        }
    }

    ~Driver() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        Release();
    }

    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    CURLSH* Share() const { return share_; }

    // Runs the transfer to its end, or until `stop` is stopped
    // (`cancelled` then says so).
    CURLcode Perform(CURL* curl, const StopToken* stop, bool& cancelled) {
        Job job{curl};
        CancelScope scope(stop, [this, &job] { Drop(job); });
        if (scope.Cancelled()) {
            cancelled = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return CURLE_FAILED_INIT;
            incoming_.push_back(&job);
        }
        curl_multi_wakeup(multi_);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return job.done; });
        cancelled = job.dropped;
        return job.result;
    }

private:
    struct Job {
        CURL* curl;
        bool drop = false;     // asked for by a cancel
        bool done = false;     // the caller may go
        bool dropped = false;  // ended by the cancel, not by curl
        CURLcode result = CURLE_OK;
    };

    void Drop(Job& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job.done) return;
            job.drop = true;
        }
        curl_multi_wakeup(multi_);
    }

    // Under mutex_.
    void Finish(Job* job, CURLcode result, bool dropped) {
        job->result = result;
        job->dropped = dropped;
        job->done = true;
    }

    void Run() {
        std::vector<Job*> active, adding, dropping;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) break;
                adding.swap(incoming_);
                for (Job* job : active)
                    if (job->drop) dropping.push_back(job);
            }
            // Jobs stay alive until marked done: their callers wait for it.
            std::vector<std::pair<Job*, CURLcode>> ended;
            std::vector<Job*> dropped;
            for (Job* job : adding) {
                if (job->drop) {
                    dropped.push_back(job);
                } else if (curl_multi_add_handle(multi_, job->curl) != CURLM_OK) {
                    ended.emplace_back(job, CURLE_FAILED_INIT);
                } else {
                    curl_easy_setopt(job->curl, CURLOPT_PRIVATE, job);
                    active.push_back(job);
                }
            }
            adding.clear();
            for (Job* job : dropping) {
                curl_multi_remove_handle(multi_, job->curl);
                std::erase(active, job);
                dropped.push_back(job);
            }
            dropping.clear();

            int running = 0;
            const bool performed = curl_multi_perform(multi_, &running) == CURLM_OK;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                void* data = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &data);
                Job* job = static_cast<Job*>(data);
                const CURLcode result = msg->data.result;
                curl_multi_remove_handle(multi_, job->curl);
                std::erase(active, job);
                ended.emplace_back(job, result);
            }
            if (!performed) {
                // The multi handle itself failed: nothing in it can finish.
                for (Job* job : active) {
                    curl_multi_remove_handle(multi_, job->curl);
                    ended.emplace_back(job, CURLE_FAILED_INIT);
                }
                active.clear();
            }
            if (!ended.empty() || !dropped.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto [job, result] : ended) Finish(job, result, false);
                for (Job* job : dropped) Finish(job, CURLE_ABORTED_BY_CALLBACK, true);
                finished_.notify_all();
            }
            // The time limits are curl's own; this only bounds one wait.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        // Going away: whatever still runs ends as broken off.
        std::lock_guard<std::mutex> lock(mutex_);
        for (Job* job : active) {
            curl_multi_remove_handle(multi_, job->curl);
            Finish(job, CURLE_ABORTED_BY_CALLBACK, true);
        }
        for (Job* job : incoming_) Finish(job, CURLE_ABORTED_BY_CALLBACK, true);
        incoming_.clear();
        finished_.notify_all();
    }

    void Release() {
        if (multi_) curl_multi_cleanup(multi_);
        if (share_) curl_share_cleanup(share_);
        multi_ = nullptr;
        share_ = nullptr;
    }

    static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Driver*>(user)->shareLocks_[data % CURL_LOCK_DATA_LAST].lock();
    }
    static void UnlockShare(CURL*, curl_lock_data data, void* user) {
        static_cast<Driver*>(user)->shareLocks_[data % CURL_LOCK_DATA_LAST].unlock();
    }

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::mutex shareLocks_[CURL_LOCK_DATA_LAST];
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<Job*> incoming_;  // handed over, not yet in the multi handle
    bool stopping_ = false;
    std::thread thread_;
};

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The request's header lines as curl takes them; curl's own lines the
// request does not name are taken out.  `hasAgent`: it names its agent.
HeaderList HeaderListOf(const TransportRequest& request, bool& hasAgent) {
    HeaderList list(nullptr, curl_slist_free_all);
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) throw std::bad_alloc();
        list.release();
        list.reset(grown);
    };
    bool hasAccept = false, hasExpect = false, hasType = false, hasProxyConn = false;
    for (const std::string& line : WireHeaderLines(request.headerBlock)) {
        std::string_view name = NameOf(line);
        hasAgent |= SameNameIgnoringCase(name, "User-Agent");
        hasAccept |= SameNameIgnoringCase(name, "Accept");
        hasExpect |= SameNameIgnoringCase(name, "Expect");
        hasType |= SameNameIgnoringCase(name, "Content-Type");
        hasProxyConn |= SameNameIgnoringCase(name, "Proxy-Connection");
        std::string value = line.substr(line.find(':') + 1);
        if (value.find_first_not_of(" \t") == std::string::npos)
            append(std::string(name) + ";");  // an empty value, sent
        else
            append(line);
    }
    if (!hasAccept) append("Accept:");
    if (!hasExpect) append("Expect:");
    if (!hasType) append("Content-Type:");
    if (!hasProxyConn) append("Proxy-Connection:");
    return list;
}

// Where the request goes and how: its address, headers, proxy and TLS.
void SetAddress(CURL* curl, const TransportRequest& request, curl_slist* headers, bool hasAgent, CURLSH* share) {
    const std::string url = std::string(request.secure ? "https://" : "http://") + request.host + ":" +
                            std::to_string(WirePort(request.port, request.secure)) +
                            WireObjectName(request.objectName);
    const std::string agent = WireAgentName(request.agentName);
    std::string proxy = ProxyFor(request.proxyList, request.secure);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // HTTP/2 where a TLS server offers it; plain HTTP stays HTTP/1.1.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Over TLS a request waits for a connection being opened to the host
    // rather than open one of its own, in case the two can share it: the
    // handshake tells.  Plain HTTP/1.1 would tell only with the first
    // answer, so a slow one would hold every other request back.
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, request.secure ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!hasAgent && !agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // Set even when empty: an empty proxy keeps the environment's out.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Tests and benchmarks trust a certificate of their own this way;
    // without it the system's store decides.
    if (const char* caFile = std::getenv("PELKO_CA_FILE"); caFile && *caFile)
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
}

// The limits, and the callbacks that keep them and take the answer into `x`.
void SetLimits(CURL* curl, const TransportLimits& limits, Exchange& x) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnRequestReady);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &x);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
}

// The verb and the body; the body stays the request's (curl does not copy it).
void SetVerb(CURL* curl, const TransportRequest& request) {
    if (request.verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.verb == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (request.verb != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    }
    if (request.hasBody || request.verb == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
}

// What a curl result says of the connection.
Failure::Cause CauseOf(CURLcode result) {
    using Cause = Failure::Cause;
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return Cause::Resolve;
        case CURLE_COULDNT_CONNECT: return Cause::Connect;
        case CURLE_OPERATION_TIMEDOUT: return Cause::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE: return Cause::Tls;
        case CURLE_FILESIZE_EXCEEDED: return Cause::TooLong;
        default: return Cause::Other;
    }
}

// Why the exchange gave no answer; no failure: it did.
Failure WhyNotSent(const Exchange& x, const TransportLimits& limits, bool cancelled, CURLcode result) {
    using Cause = Failure::Cause;
    if (cancelled) return FailureOf(Cause::Cancelled, "cancelled");
    if (x.overCap) return FailureOf(Cause::TooLong, "answer longer than " + std::to_string(limits.maxBody) + " bytes");
    if (x.idleTimeout) return FailureOf(Cause::Timeout, "no data for " + std::to_string(limits.idle.count()) + " ms");
    if (result != CURLE_OK) return FailureOf(CauseOf(result), curl_easy_strerror(result));
    if (!x.headersComplete) return FailureOf(Cause::NoAnswer, "no complete answer");
    return {};
}

class CurlTransport : public Transport {
public:
    CurlTransport() {
        // curl's own setup is the process's, not a transport's: made once,
        // before the first transport, and never undone.
        static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)started;
    }

    std::size_t RequestsAtOnce(std::size_t connections) const override {
        return connections >= static_cast<std::size_t>(kConnectionsPerHost) ? kRequestsAtOnce : connections;
    }

    TransportResponse Execute(const TransportRequest& request, const TransportLimits& limits,
                              const StopToken* stop) override {
        TransportResponse response;
        // Released on every way out, an exception's too.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
        CURL* curl = handle.get();
        if (!curl) return response;

        bool hasAgent = false;
        const HeaderList list = HeaderListOf(request, hasAgent);
        Exchange x;
        x.limits = limits;
        SetAddress(curl, request, list.get(), hasAgent, Connections().Share());
        SetLimits(curl, limits, x);
        SetVerb(curl, request);

        x.lastActivity = Clock::now();
        bool cancelled = false;
        CURLcode result = Connections().Perform(curl, stop, cancelled);
        if (x.thrown) std::rethrow_exception(x.thrown);

        response.failure = WhyNotSent(x, limits, cancelled, result);
        if (response.failure.failed()) return response;
        response.sent = true;
        response.body = std::move(x.body);
        response.rawHeaders = std::move(x.headers);
        return response;
    }

private:
    // Made with the first request, and kept as long as the transport.
    Driver& Connections() {
        std::call_once(started_, [this] { driver_ = std::make_unique<Driver>(); });
        return *driver_;
    }

    std::once_flag started_;
    std::unique_ptr<Driver> driver_;
};

}  // namespace

std::unique_ptr<Transport> MakePlatformTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace pelko
