#include "monitor/test_push.h"

#include <cstdio>

#include "notify/addressing.h"
#include "notify/push.h"
#include "textutil/clock_os.h"

namespace pelko {

namespace {

Text DateTimeText(int64_t unixMs) {
    CivilTime t;
    if (!os::LocalTimeOf(unixMs / 1000, t)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

TestPushAnswer AnswerOf(PushTarget target, const Text& key, const PushAnswer& answer) {
    return {target, Text(TargetName(target)) + " " + MaskSecret(key), answer.kind == PushAnswer::Kind::Accepted,
            answer.reason};
}

}  // namespace

FeedItem TestPushReport(int64_t nowMs) {
    return {.article_mall = "Pelko爆料监控",
            .article_url = "",
            .article_subtitle = "测试",
            .article_title = "测试推送: 收到这条消息, 推送就设好了",
            .article_referrals = "Pelko爆料监控",
            .publish_date_lt = DateTimeText(nowMs),
            .article_pic = "",
            .article_price = "",
            .article_id = ""};
}

std::vector<TestPushAnswer> SendTestPush(const PushSettings& settings, int64_t nowMs, const TransportLimits& limits) {
    std::vector<TestPushAnswer> answers;
    const FeedItem report = TestPushReport(nowMs);
    if (!TrimText(settings.dingTalkToken).empty())
        answers.push_back(
            AnswerOf(PushTarget::DingTalk, DingTalkToken(settings.dingTalkToken),
                     PushDingTalk(report, settings.dingTalkToken, settings.dingTalkSecret, nowMs, limits)));
    if (!TrimText(settings.serverChanKey).empty())
        answers.push_back(AnswerOf(PushTarget::ServerChan, TrimText(settings.serverChanKey),
                                   PushServerChan(report, settings.serverChanKey, limits)));
    return answers;
}

}  // namespace pelko
