// A failure explained for the user: the push kinds' own words first, then
// the words for any request, with the list API's own cases apart.
#include <gtest/gtest.h>

#include "app/hosts.h"
#include "app/words.h"
#include "support/kinds.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::KindOf;

TEST(FailureText, EachSourceGetsItsOwnWords) {
    struct Case {
        FailedService service;
        Text reason, explanation;  // a piece of the explanation; empty: the reason alone
    } cases[] = {
        {TargetKind::ServerChan, "HTTP 401", "Server酱不认这个 SendKey"},
        {TargetKind::ServerChan, "HTTP 403", "Server酱不认这个 SendKey"},
        {TargetKind::ServerChan, "40001 bad key", "SendKey无效"},
        // Another kind's 401 is a refused request like any other.
        {TargetKind::DingTalk, "HTTP 401", "h.test 拒绝了请求"},
        {TargetKind::DingTalk, "Couldn't connect to server", "连不上 h.test"},
        {kListApi, "HTTP 401", "h.test 拒绝了请求"},
        {kListApi, "error_code 5", "爆料列表报错"},
        // The list API's own cases are no push service's.
        {KindOf("bark"), "error_code 5", ""},
        {KindOf("gotify"), "cancelled", "因停止而中断"},
    };
    for (const Case& c : cases) {
        const Text shown = words::ExplainFailure(c.service, c.reason, "h.test");
        if (c.explanation.empty()) EXPECT_EQ(shown, c.reason);
        else EXPECT_NE(FindText(shown, c.explanation), -1) << AnsiToUtf8(shown);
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
