// ServerChan: the Server酱 box, and lines of 更多推送 holding
// "serverchan:<SendKey>" or the key's send address.
#include "config/services.h"
#include "notify/addressing.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

bool Read(const Text& line, TargetAddress& out, Text& problem) {
    Text origin, path;
    if (StartsWithNoCase(line, "serverchan:")) {
        out.token = line.substr(11);
    } else if (SplitUrl(line, origin, path) && path.ends_with(".send") && path.size() > 6) {
        // https://sctapi.ftqq.com/<key>.send, https://<uid>.push.ft07.com/send/<key>.send
        const Text file = path.substr(path.rfind('/') + 1);
        out.token = file.substr(0, file.size() - 5);
        Text own, ownPath;
        const bool turbo = SplitUrl(PELKO_SERVERCHAN_BASE, own, ownPath) && own == origin;
        const bool three = origin.ends_with(".push.ft07.com");
        if (!turbo && !three) out.base = origin + path.substr(0, path.rfind('/'));
    } else {
        return false;
    }
    if (out.token.empty()) problem = "Server酱的 SendKey 是空的";
    return true;
}

Text UrlOf(const TargetAddress& to) {
    if (!to.base.empty()) return to.base + "/" + to.token + ".send";
    return ServerChanUrl(to.token, ServerChanBase(), ServerChan3Base());
}

PushRequest Single(const TargetAddress& to, const FeedItem& report, int64_t) {
    return {UrlOf(to), ServerChanBody(report), {}};
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t) {
    return {UrlOf(to), ServerChanDigestBody(reports), {}};
}

size_t Measure(const std::vector<FeedItem>& reports) { return AnsiToUtf8(ServerChanDigestDesp(reports)).size(); }

Text Advice(const Text& reason) { return ServerChanAdvice(reason); }

}  // namespace

// The free key takes five messages a day: past two, a burst goes as digests.
// desp takes 32 KB; the digest keeps room to spare.
extern const TargetKindInfo kServerChanKind{TargetKind::ServerChan, "Server酱", "serverchan", 0, 2, 25, 30000,
                                            Measure, Read, Single, Digest, ReadServerChanAnswer, Advice};

}  // namespace pelko
