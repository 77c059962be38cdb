// DingTalk group robots: the 钉钉推送 box, and lines of 更多推送 holding a
// robot's webhook address or "dingtalk:<token>", either with "#<secret>"
// after it for a robot created with signing.
#include "config/services.h"
#include "notify/addressing.h"
#include "notify/target_kind.h"
#include "textutil/codepage.h"

namespace pelko {

namespace {

using namespace target_parts;

bool Read(const Text& line, TargetAddress& out, Text& problem) {
    Text rest, origin, path;
    const bool secretOk = SplitSecret(line, rest, out.secret);
    if (StartsWithNoCase(rest, "dingtalk:")) {
        out.token = rest.substr(9);
    } else if (SplitUrl(rest, origin, path) && (path.starts_with("/robot/send?") || path.starts_with("/robot/send/?"))) {
        out.token = QueryValue(std::string_view(path).substr(path.find('?') + 1), "access_token");
        out.base = BaseFor(origin, PELKO_DINGTALK_BASE, {});
    } else {
        return false;
    }
    if (out.token.empty()) problem = "钉钉机器人的地址里没有 access_token";
    else if (!secretOk) problem = "\"#\" 后面应是钉钉加签的密钥";
    return true;
}

Text UrlOf(const TargetAddress& to, int64_t nowMs) {
    const Text base = to.base.empty() ? DingTalkBase() : to.base;
    return base + "/robot/send?access_token=" + to.token + DingTalkSignQuery(nowMs, to.secret);
}

const char kJson[] = "Content-Type:application/json ;charset=utf-8";

PushRequest Single(const TargetAddress& to, const FeedItem& report, int64_t nowMs) {
    return {UrlOf(to, nowMs), AnsiToUtf8(DingTalkMessage(report)), kJson};
}

PushRequest Digest(const TargetAddress& to, const std::vector<FeedItem>& reports, int64_t nowMs) {
    return {UrlOf(to, nowMs), AnsiToUtf8(DingTalkDigest(reports)), kJson};
}

Text Advice(const Text& reason) { return DingTalkAdvice(reason); }

}  // namespace

// The robot takes 20,000 bytes of body; the digest keeps room to spare.
extern const TargetKindInfo kDingTalkKind{TargetKind::DingTalk, "钉钉", "dingtalk", 20, 0, 10, 19000, nullptr,
                                          Read, Single, Digest, ReadDingTalkAnswer, Advice};

}  // namespace pelko
