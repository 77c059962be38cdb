#include "notify/addressing.h"

#include <cstdio>

#include "notify/hmac_os.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using target_parts::StartsWithNoCase;
using target_parts::Trimmed;

Text WithoutTrailingSlashes(Text base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

Text DingTalkToken(const Text& boxText) {
    const Text text = Trimmed(boxText);
    size_t rest;
    if (StartsWithNoCase(text, "https://")) rest = 8;
    else if (StartsWithNoCase(text, "http://")) rest = 7;
    else return text;
    const size_t slash = text.find('/', rest);
    const size_t question = text.find('?', rest);
    if (slash == Text::npos || question == Text::npos || slash > question || slash == rest) return text;
    const std::string_view path = std::string_view(text).substr(slash, question - slash);
    if (path != "/robot/send" && path != "/robot/send/") return text;
    const Text token = target_parts::QueryValue(std::string_view(text).substr(question + 1), "access_token");
    if (!token.empty()) return token;
    // An address without a token is passed on whole: the robot's refusal then
    // says what is wrong, where an empty token would silently skip the push.
    return text;
}

Text DingTalkSignQuery(int64_t timestampMs, const Text& secret) {
    const Text key = AnsiToUtf8(Trimmed(secret));
    if (key.empty()) return {};
    const Text ms = ToText(timestampMs);
    const Bytes digest = os::HmacSha256(key, ms + "\n" + key);
    if (digest.empty()) return {};
    return "&timestamp=" + ms + "&sign=" + UrlEncode(target_parts::Base64(digest), true);
}

Text ServerChanHome(const Text& boxKey, const Text& serverChanBase, const Text& serverChan3Base) {
    const Text key = Trimmed(boxKey);
    size_t end = 4;
    if (key.compare(0, 4, "sctp") == 0) {
        while (end < key.size() && key[end] >= '0' && key[end] <= '9') ++end;
        if (end > 4 && end < key.size() && key[end] == 't') {
            const Text uid = key.substr(4, end - 4);
            return WithoutTrailingSlashes(ReplaceText(serverChan3Base, "{uid}", uid)) + "/send";
        }
    }
    return WithoutTrailingSlashes(serverChanBase);
}

Text KeyPrint(const Text& secret) {
    // FNV-1a, 64 bits: enough to tell the user's few tokens apart.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : secret) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

Text MaskSecret(const Text& secret) {
    const Text text = Trimmed(secret);
    if (text.empty()) return {};
    // Never more than half of its bytes: a short or malformed token (one
    // that even ends in "…") must not be shown whole by its masked form.
    size_t shown = 0;
    for (int characters = 0; characters < 4 && shown < text.size(); ++characters) {
        const size_t next = shown + CharWidthAt(text, shown);
        if (next * 2 > text.size()) break;
        shown = next;
    }
    for (const Text& masked : {text.substr(0, shown) + "…", Text("…"), Text("*")})
        if (masked.find(text) == Text::npos && masked.find(secret) == Text::npos) return masked;
    return "?";
}

}  // namespace pelko
