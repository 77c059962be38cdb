/*
 * Follows a request's HTTP redirects over a Transport. ExecuteFollowingRedirects sends the
 * request, reads the status with StatusOf and the Location with HeaderValue, and lets Redirected
 * rewrite a copy of the request toward the new address. ResolveReference builds that address from
 * RequestUrl and the Location through Split, Merge and RemoveDotSegments. A move to another origin
 * drops the caller's own header lines, and all hops share one total time limit. An empty response
 * means time or hops ran out, or the Location led nowhere usable.
 */
#include "http/redirects.h"

#include <cctype>
#include <cstdlib>

#include "http/request.h"
#include "http/url.h"
#include "http/wire.h"

namespace pelko {

namespace {

using Clock = std::chrono::steady_clock;

bool StartsWithIgnoringCase(const Text& text, const char* prefix) {
    // Only the first strlen(prefix) characters are lowered and compared, so `prefix` must be
    // written in lower case.
    return ToLowerText(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

// The parts of a URI reference; each part that is not there stays unset.
struct Reference {
    Opt<Text> scheme, authority, query, fragment;
    Text path;
};

Reference Split(const Text& text) {
    Reference r;
    Text rest = text;
    if (size_t hash = rest.find('#'); hash != Text::npos) {
        r.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    if (size_t q = rest.find('?'); q != Text::npos) {
        r.query = rest.substr(q + 1);
        rest.erase(q);
    }
    // A scheme is letters, digits, "+", "-" and "." after a first letter.
    size_t colon = rest.find(':');
    // A colon after any other character, as in "a/b:c", is no scheme; the whole text stays the
    // path.
    if (colon != Text::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        bool scheme = true;
        for (size_t i = 1; i < colon && scheme; ++i) {
            unsigned char c = static_cast<unsigned char>(rest[i]);
            scheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
        }
        if (scheme) {
            r.scheme = ToLowerText(rest.substr(0, colon));
            rest.erase(0, colon + 1);
        }
    }
    // The query and fragment are already gone, so the authority runs to the next "/" or to the
    // end.
    if (rest.rfind("//", 0) == 0) {
        size_t end = rest.find('/', 2);
        if (end == Text::npos) end = rest.size();
        r.authority = rest.substr(2, end - 2);
        rest.erase(0, end);
    }
    r.path = rest;
    return r;
}

void DropLastSegment(Text& out) {
    size_t slash = out.rfind('/');
    // With no "/" left, the whole output is cleared.
    out.erase(slash == Text::npos ? 0 : slash);
}

// RFC 3986, section 5.2.4.
Text RemoveDotSegments(Text in) {
    Text out;
    while (!in.empty()) {
        // Example: "/a/b/../c" moves "/a" and then "/b" to the output; "/../c" then drops "/b",
        // and "/c" follows, giving "/a/c".
        if (in.rfind("../", 0) == 0) in.erase(0, 3);
        else if (in.rfind("./", 0) == 0) in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.rfind("/../", 0) == 0) { in.erase(0, 3); DropLastSegment(out); }
        else if (in == "/..") { in = "/"; DropLastSegment(out); }
        else if (in == "." || in == "..") in.clear();
        else {
            // The search starts at 1, so a segment's leading "/" moves with it.
            size_t end = in.find('/', 1);
            if (end == Text::npos) end = in.size();
            out += in.substr(0, end);
            in.erase(0, end);
        }
    }
    return out;
}

Text Merge(const Reference& base, const Text& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    size_t slash = base.path.rfind('/');
    return slash == Text::npos ? path : base.path.substr(0, slash + 1) + path;
}

// Ports are compared through WirePort, the same way RequestUrl decides whether to write one.
bool SameOrigin(const TransportRequest& a, const TransportRequest& b) {
    return a.secure == b.secure && a.host == b.host && WirePort(a.port, a.secure) == WirePort(b.port, b.secure);
}

// The header lines a request keeps when a redirect takes it to another
// origin: those that say what the client takes and sends.  Everything else a
// caller added (a Referer naming the first address, a cookie, a key in a
// header of its own) was meant for the first host alone.
bool TravelsAnywhere(const Text& line) {
    const size_t colon = line.find(':');
    if (colon == Text::npos) return false;
    const Text name = ToLowerText(TrimText(line.substr(0, colon)));
    // The name is matched without regard to case and with blanks around it trimmed. A line without
    // a colon is dropped.
    return name == "accept" || name == "accept-language" || name == "user-agent" || name == "content-type";
}

Text HeadersForAnotherOrigin(const Text& block) {
    Text kept;
    // The kept lines are joined again with CRLF; if none is kept, the block is empty.
    for (const Text& line : SplitText(block, Text("\r\n")))
        if (TravelsAnywhere(line)) kept += (kept.empty() ? "" : "\r\n") + line;
    return kept;
}

}  // namespace

// 300 and 304 are not among these, so they come back to the caller as answers.
bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

int StatusOf(const Text& rawHeaders) {
    // "HTTP/1.1 302 Found" gives atoi("302 Found") = 302. A first line with no space gives 0.
    if (rawHeaders.rfind("HTTP/", 0) != 0) return 0;
    size_t space = rawHeaders.find(' ');
    size_t eol = rawHeaders.find_first_of("\r\n");
    if (space == Text::npos || space > eol) return 0;
    return std::atoi(rawHeaders.c_str() + space + 1);
}

Text HeaderValue(const Text& rawHeaders, const Text& name) {
    const Text wanted = ToLowerText(name);
    // The first line with a matching name wins; later repeats are ignored.
    for (const Text& line : SplitText(rawHeaders, Text("\r\n"))) {
        size_t colon = line.find(':');
        if (colon == Text::npos || ToLowerText(TrimText(line.substr(0, colon))) != wanted) continue;
        return TrimText(line.substr(colon + 1));
    }
    return {};
}

Text RequestUrl(const TransportRequest& request) {
    Text url = request.secure ? "https://" : "http://";
    url += request.host;
    const int port = WirePort(request.port, request.secure);
    // The port is written only when it differs from what WirePort gives for 0 under the same
    // scheme.
    if (port != WirePort(0, request.secure)) {
        url += ':';
        url += std::to_string(port);
    }
    const Text& object = request.objectName;
    // An object name without a leading "/" gets one, so the host and path stay apart.
    if (object.empty() || object[0] != '/') url += '/';
    url += object;
    return url;
}

Text ResolveReference(const Text& base, const Text& reference) {
    const Reference b = Split(base);
    const Reference r = Split(reference);
    Reference t;
    // A reference with its own scheme is taken whole. Otherwise the base's scheme is kept, and the
    // host, path and query come from the reference as far as it has them. The fragment always
    // comes from the reference.
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(b, r.path));
                t.query = r.query;
            }
        }
    }
    t.fragment = r.fragment;

    Text out;
    if (t.scheme) out += *t.scheme + ":";
    if (t.authority) out += "//" + *t.authority;
    out += t.path;
    if (t.query) out += "?" + *t.query;
    if (t.fragment) out += "#" + *t.fragment;
    return out;
}

bool Redirected(TransportRequest& request, int status, const Text& location) {
    if (location.empty()) return false;
    const Text url = ResolveReference(RequestUrl(request), location);
    // Anything that does not resolve to http or https, such as "mailto:x", is not followed.
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://")) return false;
    const Text host = UrlHost(url);
    if (host.empty()) return false;

    // The request as it was, kept so that the origin can be compared after the rewrite.
    const TransportRequest before = request;
    const bool wasSecure = request.secure;
    request.secure = StartsWithIgnoringCase(url, "https://");
    request.host = host;
    request.port = UrlPort(url);
    request.objectName = UrlPath(url);
    // The proxy list names the scheme it serves; it follows the new one.
    if (request.secure != wasSecure && !request.proxyList.empty()) {
        // A "http=" prefix is taken off before ProxyListFor builds the list for the new scheme.
        Text proxy = request.proxyList.rfind("http=", 0) == 0 ? request.proxyList.substr(5) : request.proxyList;
        request.proxyList = ProxyListFor(proxy, request.secure);
    }
    if (!SameOrigin(before, request)) request.headerBlock = HeadersForAnotherOrigin(request.headerBlock);
    // 303, and 301/302 after a POST, go on as GET without the body, as
    // browsers do; 307 and 308 repeat the request as it was.
    if (status == 303 || ((status == 301 || status == 302) && request.verb == "POST")) {
        // HEAD stays HEAD even after a 303; only its body is dropped.
        if (request.verb != "HEAD") request.verb = "GET";
        request.body.clear();
        request.hasBody = false;
    }
    return true;
}

TransportResponse ExecuteFollowingRedirects(Transport& transport, const TransportRequest& request,
                                            const TransportLimits& limits, const StopToken* stop) {
    // Taken once, before the first hop. Example: with a total of 120000 ms, a first exchange that
    // takes 50000 ms leaves 70000 ms for the second.
    const auto started = Clock::now();
    TransportRequest current = request;
    for (int hop = 0;; ++hop) {
        // Each exchange gets what is left of the one total limit.
        TransportLimits left = limits;
        left.total = limits.total - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        // When no time is left, the result is an empty response rather than a last request.
        if (left.total.count() <= 0) return {};
        TransportResponse response = transport.Execute(current, left, stop);
        // An exchange that was not sent, or a request that asks not to follow redirects, comes
        // back as it is.
        if (!response.sent || request.noAutoRedirect) return response;
        const int status = StatusOf(response.rawHeaders);
        if (!IsRedirect(status)) return response;
        // A redirect that names no place to go is the answer itself.
        const Text location = HeaderValue(response.rawHeaders, "Location");
        if (location.empty()) return response;
        // The rewrite works on a copy, so `current` is still the old request for the origin check
        // below.
        TransportRequest next = current;
        // `hop` counts the redirects already followed, so at most kMaxRedirects are followed. One
        // more redirect, or one that cannot be followed, gives an empty response.
        if (hop == kMaxRedirects || !Redirected(next, status, location)) return {};
        // Under `stayOnOrigin`, a redirect to another origin is handed back as the answer instead
        // of being followed.
        if (request.stayOnOrigin && !SameOrigin(current, next)) return response;
        current = std::move(next);
    }
}

}  // namespace pelko
