// A failure explained for the user: the push kinds' own words first, then
// the words for any request by its cause, with the list API's own cases apart.
#include <gtest/gtest.h>

#include "app/hosts.h"
#include "app/words.h"
#include "support/kinds.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::KindOf;
using Cause = Failure::Cause;

TEST(FailureText, EachSourceGetsItsOwnWords) {
    struct Case {
        FailedService service;
        Failure reason;
        Text explanation;  // a piece of the explanation; empty: the detail alone
    } cases[] = {
        {TargetKind::ServerChan, StatusFailure(401), "Server酱不认这个 SendKey"},
        {TargetKind::ServerChan, StatusFailure(403), "Server酱不认这个 SendKey"},
        {TargetKind::ServerChan, ServiceRefusal("40001", "bad key", 200), "SendKey无效"},
        // Another kind's 401 is a refused request like any other.
        {TargetKind::DingTalk, StatusFailure(401), "h.test 拒绝了请求"},
        {TargetKind::DingTalk, FailureOf(Cause::Connect, "Couldn't connect to server"), "连不上 h.test"},
        {KindOf("bark"), FailureOf(Cause::Resolve, "Couldn't resolve host name"), "找不到服务器 h.test"},
        {KindOf("bark"), FailureOf(Cause::Tls, "SSL connect error"), "与 h.test 的安全连接失败"},
        {KindOf("bark"), FailureOf(Cause::Timeout, "Timeout was reached"), "h.test 回答太慢"},
        {KindOf("bark"), FailureOf(Cause::NoAnswer, "no answer"), "h.test 没有回答"},
        {kListApi, StatusFailure(401), "h.test 拒绝了请求"},
        {kListApi, StatusFailure(429), "h.test 嫌请求太多"},
        {kListApi, StatusFailure(503), "h.test 出错了"},
        {kListApi, FailureOf(Cause::Unexpected, "not JSON: <html>"), "h.test 的回答不是预期的内容"},
        {kListApi, FailureOf(Cause::ListError, "error_code 5"), "爆料列表报错"},
        {kListApi, FailureOf(Cause::NoRows, "no data.rows list in the answer"), "爆料列表的回答里没有列表"},
        // The list API's own cases are no push service's.
        {KindOf("bark"), FailureOf(Cause::ListError, "error_code 5"), ""},
        // A service's refusal is its own, whatever words its message holds.
        {KindOf("bark"), ServiceRefusal("500", "upstream connect timeout", 200), ""},
        {KindOf("gotify"), FailureOf(Cause::Cancelled, "cancelled"), "因停止而中断"},
        {kListApi, FailureOf(Cause::Other, "Failure when receiving data from the peer"), ""},
    };
    for (const Case& c : cases) {
        const Text shown = words::ExplainFailure(c.service, c.reason, "h.test");
        if (c.explanation.empty()) {
            EXPECT_EQ(shown, c.reason.detail);
            continue;
        }
        EXPECT_NE(FindText(shown, c.explanation), -1) << AnsiToUtf8(shown);
        // The detail as it came, in brackets; a stop is no failure to read about.
        if (!c.reason.cancelled())
            EXPECT_NE(FindText(shown, " (" + c.reason.detail + ")"), -1) << AnsiToUtf8(shown);
    }
}

TEST(FailureText, AServiceWithoutAHostOfItsOwnNamesNone) {
    Services services;
    services.bases["DingTalkBase"] = "https://ding.test:8443/x";
    services.feed = "http://feed.test";
    EXPECT_EQ(ServiceHost(KindOf("gotify"), services), "");
    EXPECT_EQ(ServiceHost(TargetKind::DingTalk, services), "ding.test");
    EXPECT_EQ(ServiceHost(kListApi, services), "feed.test");
}

}  // namespace
}  // namespace pelko
