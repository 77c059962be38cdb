// More new reports than a page holds: a pass reads the list's pages back to
// the reports it has seen, against a loopback list API that pages with
// `offset` and `limit` as the site's does, through the platform's transport.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "http/transport.h"
#include "monitor/monitor.h"
#include "support/event_log.h"
#include "support/feed_answer.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::EventLog;
using testing::FeedAnswer;
using testing::LoopbackServer;
using testing::RawAnswer;
using testing::Row;
using testing::SeenRequest;
using Pages = std::vector<std::pair<int, int>>;  // (offset, limit) of each request

const long long kNow = static_cast<long long>(std::time(nullptr));
constexpr long long kDay = 24 * 60 * 60;

// The value of a key of a request's query.
std::string QueryValue(const std::string& target, const std::string& key) {
    const size_t at = target.find("&" + key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 2, end = target.find('&', from);
    return target.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Report `n` of the keyword tagged `tag`: its id, and its title in the messages.
std::string Id(char tag, int n) { return std::string(1, tag) + std::to_string(n); }

// The site's list, the newest report first, per keyword.  `beforeAnswer`
// runs before a list request is answered, under the list's lock: reports
// come meanwhile (AddLocked), or a text it gives is the whole answer.
class PagedList {
public:
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

    // Reports `from` to `to` of the keyword, the higher the newer, put on top.
    void Add(const Text& keyword, char tag, int from, int to, long long published = kNow) {
        std::lock_guard<std::mutex> lock(mutex_);
        AddLocked(keyword, tag, from, to, published);
    }
    void AddLocked(const Text& keyword, char tag, int from, int to, long long published = kNow) {
        std::vector<Row>& rows = lists_[Key(keyword)];
        for (int n = from; n <= to; ++n)
            rows.insert(rows.begin(), Row{.mall = "m", .id = Id(tag, n), .referrals = "r",
                                          .title = "title-" + Id(tag, n) + "-", .publish = published});
    }

    Pages Asked(const Text& keyword) const {
        Pages out;
        for (const SeenRequest& r : server_.requests())
            if (QueryValue(r.Target(), "keyword") == Key(keyword))
                out.emplace_back(std::stoi(QueryValue(r.Target(), "offset")), std::stoi(QueryValue(r.Target(), "limit")));
        return out;
    }
    size_t Requests() const { return server_.requests().size(); }

    // The keyword (as the query carries it) and the offset asked.
    std::function<std::string(const std::string& key, int offset)> beforeAnswer;

    static std::string Key(const Text& keyword) { return UrlEncode(keyword, {}, true); }

private:
    std::string Answer(const SeenRequest& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string key = QueryValue(r.Target(), "keyword");
        const int offset = std::stoi(QueryValue(r.Target(), "offset"));
        const int limit = std::stoi(QueryValue(r.Target(), "limit"));
        if (beforeAnswer)
            if (std::string other = beforeAnswer(key, offset); !other.empty()) return other;
        const std::vector<Row>& rows = lists_[key];
        std::vector<Row> page;
        for (int i = offset; i < offset + limit && i < static_cast<int>(rows.size()); ++i) page.push_back(rows[i]);
        return RawAnswer("200 OK", FeedAnswer(page), "Content-Type: application/json; charset=utf-8\r\n");
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<Row>> lists_;
    LoopbackServer server_{[this](const SeenRequest& r, int) { return Answer(r); }};
};

// A state folder, the list, a DingTalk robot that takes everything, and a
// run made anew after Restart (a stop, a later start: the folder stays).
struct Site {
    PassSummary Pass(const Text& keywords, const Text& scanCount = "10") {
        if (!run) {
            MonitorSettings settings;
            settings.push.dingTalkToken = "TOKEN";
            settings.push.services.feed = list.base();
            settings.push.services.bases["DingTalkBase"] = "http://127.0.0.1:" + std::to_string(robot.port());
            run.emplace(dir.folder(), *transport, std::move(settings), events);
        }
        run->settings().keywords = SplitKeywords(keywords, "#");
        run->settings().scanCount = scanCount;
        return run->RunMonitorPass();
    }
    void Restart() { run.reset(); }

    // The reports found new so far, each as often as it was found.
    std::multiset<std::string> Found() const {
        std::multiset<std::string> ids;
        for (const auto& e : events.Of<event::NewReport>()) ids.insert(e.item.article_id);
        return ids;
    }
    // How many times each report reached the robot, alone or in a digest.
    std::map<std::string, int> Pushed() const {
        std::map<std::string, int> seen;
        for (const SeenRequest& r : robot.requests())
            for (size_t at = r.body.find("title-"); at != std::string::npos; at = r.body.find("title-", at + 1))
                seen[r.body.substr(at + 6, r.body.find('-', at + 6) - at - 6)]++;
        return seen;
    }

    testing::TempDirectory dir;
    std::unique_ptr<Transport> transport = MakePlatformTransport();
    PagedList list;
    LoopbackServer robot{[](const SeenRequest&, int) { return RawAnswer("200 OK", "{\"errcode\":0,\"errmsg\":\"ok\"}"); }};
    EventLog events;
    std::optional<MonitorRun> run;
};

std::multiset<std::string> Ids(char tag, int from, int to) {
    std::multiset<std::string> ids;
    for (int n = from; n <= to; ++n) ids.insert(Id(tag, n));
    return ids;
}

// Each of `ids` reached the robot once; with `waiting`, all but that many
// did, those waiting out the robot's pace.
void ExpectPushedOnce(const Site& site, const std::multiset<std::string>& ids, int waiting = 0) {
    const auto pushed = site.Pushed();
    int missing = 0;
    for (const std::string& id : ids) {
        const auto it = pushed.find(id);
        const int times = it == pushed.end() ? 0 : it->second;
        missing += times == 0;
        EXPECT_LE(times, 1) << id;
    }
    EXPECT_EQ(missing, waiting);
}

// Five reports known, then 35 newer ones: all 35 are pushed by the pass, as
// digests (the robot's pace is 20 a minute), in four list requests.
TEST(ReadBackTest, ThirtyFiveNewReportsOnAScanCountOfTenAreAllPushed) {
    Site site;
    site.list.Add("显卡", 'a', 1, 5);
    site.Pass("显卡");
    const size_t messages = site.robot.requests().size();
    site.list.Add("显卡", 'a', 6, 40);
    const PassSummary burst = site.Pass("显卡");
    EXPECT_EQ(burst.newReports, 35);
    EXPECT_EQ(burst.waiting, 0);
    ExpectPushedOnce(site, Ids('a', 6, 40));
    EXPECT_LT(site.robot.requests().size() - messages, 15u) << "digests";
    EXPECT_EQ(site.list.Asked("显卡"), (Pages{{0, 10}, {0, 10}, {10, 10}, {20, 10}, {30, 10}}));
}

// Bursts on two keywords at once while a third gets none.  Everything new
// is found once and pushed once (what the robot's pace leaves waits in the
// outbox); each keyword reads back to the first page that holds a report
// seen before; the next pass asks one page a keyword again.
TEST(ReadBackTest, BurstsBeyondTheScanCountAreReadBackToTheLastReportSeen) {
    Site site;
    site.list.Add("显卡", 'a', 1, 5);
    site.list.Add("牛奶", 'b', 1, 5);
    site.list.Add("鼠标", 'c', 1, 5);
    site.Pass("显卡#牛奶#鼠标");
    EXPECT_EQ(site.Found().size(), 15u);

    site.list.Add("显卡", 'a', 6, 40);
    site.list.Add("牛奶", 'b', 6, 28);
    const PassSummary burst = site.Pass("显卡#牛奶#鼠标");
    std::multiset<std::string> fresh = Ids('a', 6, 40);
    fresh.merge(Ids('b', 6, 28));
    std::multiset<std::string> all = fresh;
    for (char tag : {'a', 'b', 'c'}) all.merge(Ids(tag, 1, 5));
    EXPECT_EQ(site.Found(), all) << "each report found once, none skipped";
    EXPECT_EQ(burst.newReports, 35 + 23);
    ExpectPushedOnce(site, fresh, burst.waiting);

    EXPECT_EQ(site.list.Asked("显卡"), (Pages{{0, 10}, {0, 10}, {10, 10}, {20, 10}, {30, 10}}));
    EXPECT_EQ(site.list.Asked("牛奶"), (Pages{{0, 10}, {0, 10}, {10, 10}, {20, 10}}));
    EXPECT_EQ(site.list.Asked("鼠标"), (Pages{{0, 10}, {0, 10}}));
    const auto told = site.events.Of<event::ReadBack>();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].keyword, "显卡");
    EXPECT_EQ(told[0].pages, 4);
    EXPECT_EQ(told[0].rows, 35);
    EXPECT_FALSE(told[0].cutShort);
    EXPECT_EQ(told[1].keyword, "牛奶");
    EXPECT_EQ(told[1].pages, 3);
    EXPECT_EQ(told[1].rows, 23);

    const size_t asked = site.list.Requests();
    EXPECT_EQ(site.Pass("显卡#牛奶#鼠标").newReports, 0);
    EXPECT_EQ(site.list.Requests(), asked + 3) << "an ordinary pass asks one page a keyword";
}

// Reports that come between two requests move the list on, so the next
// page repeats rows read already: none is pushed twice, and those that
// came are found by the next pass.
TEST(ReadBackTest, OverlappingPagesPushNothingTwiceAndSkipNothing) {
    Site site;
    site.list.Add("显卡", 'a', 1, 5);
    site.Pass("显卡");
    site.list.Add("显卡", 'a', 6, 40);
    site.list.beforeAnswer = [&](const std::string&, int offset) {
        if (offset == 10 || offset == 20) site.list.AddLocked("显卡", 'a', offset == 10 ? 41 : 44, offset == 10 ? 43 : 45);
        return std::string();
    };
    site.Pass("显卡");
    const auto told = site.events.Of<event::ReadBack>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rows, 35) << "rows read twice count once";
    EXPECT_EQ(told[0].pages, 5);
    site.list.beforeAnswer = nullptr;
    site.Pass("显卡");
    EXPECT_EQ(site.Found(), Ids('a', 1, 45));
    ExpectPushedOnce(site, Ids('a', 6, 45));
}

// A keyword that could not be asked for a while (the site down, the keyword
// resting), a run stopped and started again later, a stop in the middle of
// reading back: what came meanwhile is read back once it is asked again.
TEST(ReadBackTest, WhatCameDuringARestAStopOrAnAbsenceIsReadBack) {
    struct Case {
        const char* name;
        std::function<void(Site&)> meanwhile;
    } cases[] = {
        {"the site down, the keyword resting",
         [](Site& site) {
             site.list.beforeAnswer = [](const std::string&, int) { return RawAnswer("502 Bad Gateway", "busy"); };
             for (int failed = 0; failed < 3;) failed += site.Pass("显卡").failedKeywords;
             site.list.Add("显卡", 'a', 6, 40);
             site.list.beforeAnswer = nullptr;
             // After three failures the keyword rests a second: passes go by without it.
             while (site.Pass("显卡").keywords == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }},
        {"a stop, and a start later",
         [](Site& site) {
             site.Restart();
             site.list.Add("显卡", 'a', 6, 40);
         }},
        {"a stop while reading back",
         [](Site& site) {
             site.list.Add("显卡", 'a', 6, 40);
             site.list.beforeAnswer = [&site](const std::string&, int offset) {
                 if (offset == 20) site.run->stop().Stop();
                 return std::string();
             };
             site.Pass("显卡");
             EXPECT_EQ(site.Found().size(), 5u) << "nothing of a read broken off is taken";
             site.list.beforeAnswer = nullptr;
             site.Restart();
         }},
        {"a page that fails once",
         [](Site& site) {
             site.list.Add("显卡", 'a', 6, 40);
             site.list.beforeAnswer = [](const std::string&, int offset) {
                 return offset == 20 ? RawAnswer("502 Bad Gateway", "busy") : std::string();
             };
             site.Pass("显卡");
             EXPECT_EQ(site.Found().size(), 5u) << "what was read is read again at the next pass";
             EXPECT_EQ(site.events.Count<event::KeywordFailed>(), 1u);
             site.list.beforeAnswer = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.list.Add("显卡", 'a', 1, 5);
        site.Pass("显卡");
        c.meanwhile(site);
        site.Pass("显卡");
        EXPECT_EQ(site.Found(), Ids('a', 1, 40));
        ExpectPushedOnce(site, Ids('a', 6, 40));
    }
}

// Where reading back ends short of the reports seen: the most pages a pass
// reads for a keyword (said, and the older ones are not read), a page that
// fails a second time running (what was read is taken, the failure said),
// and reports older than a day after a long absence (taken as seen, and no
// older page is asked).  A keyword's first pass reads one page whatever it holds.
TEST(ReadBackTest, ReadingBackEndsAtItsBoundAFailureOrReportsADayOld) {
    {
        SCOPED_TRACE("the bound");
        Site site;
        site.list.Add("显卡", 'a', 1, 5);
        site.Pass("显卡");
        site.list.Add("显卡", 'a', 6, 155);
        site.Pass("显卡");
        EXPECT_EQ(site.Found(), [] { auto ids = Ids('a', 1, 5); ids.merge(Ids('a', 56, 155)); return ids; }());
        EXPECT_EQ(site.list.Asked("显卡").size(), 1u + 10u);
        const auto told = site.events.Of<event::ReadBack>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].cutShort);
        EXPECT_EQ(told[0].rows, 100);
        EXPECT_EQ(told[0].pages, 10);
        EXPECT_EQ(site.Pass("显卡").newReports, 0) << "the older ones stay unread";
    }
    {
        SCOPED_TRACE("a page that fails twice running");
        Site site;
        site.list.Add("显卡", 'a', 1, 5);
        site.Pass("显卡");
        site.list.Add("显卡", 'a', 6, 40);
        site.list.beforeAnswer = [](const std::string&, int offset) {
            return offset == 20 ? RawAnswer("502 Bad Gateway", "busy") : std::string();
        };
        site.Pass("显卡");
        site.Pass("显卡");
        EXPECT_EQ(site.Found(), [] { auto ids = Ids('a', 1, 5); ids.merge(Ids('a', 21, 40)); return ids; }());
        const auto told = site.events.Of<event::ReadBack>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].cutShort);
        EXPECT_EQ(told[0].failure.detail, "HTTP 502");
    }
    {
        SCOPED_TRACE("a day old");
        Site site;
        site.list.Add("显卡", 'a', 1, 5, kNow - 9 * kDay);
        site.Pass("显卡");
        site.list.Add("显卡", 'a', 6, 20, kNow - 3 * kDay);
        site.list.Add("显卡", 'a', 21, 35, kNow - kDay + 3600);
        site.Pass("显卡");
        EXPECT_EQ(site.Found(), [] { auto ids = Ids('a', 1, 5); ids.merge(Ids('a', 21, 35)); return ids; }());
        EXPECT_EQ(site.list.Asked("显卡"), (Pages{{0, 10}, {0, 10}, {10, 10}}));
        const auto told = site.events.Of<event::ReadBack>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].older, 5);
        EXPECT_FALSE(told[0].cutShort);
    }
    {
        SCOPED_TRACE("a first pass");
        Site site;
        site.list.Add("显卡", 'a', 1, 40);
        site.Pass("显卡");
        EXPECT_EQ(site.list.Asked("显卡"), (Pages{{0, 10}}));
        EXPECT_EQ(site.Found(), Ids('a', 31, 40));
    }
}

}  // namespace
}  // namespace pelko
