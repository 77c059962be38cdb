// The real program's deliveries against loopback push services that refuse,
// throttle, time out or answer what is no JSON: what it says, what waits in
// its outbox, and that every report reaches every service once the service
// accepts again, also after a kill.  Times the program keeps in its outbox
// file (when a report was found, a service's hold, its sends of the last
// minute) are moved by editing that file, so hours and minutes need no wait.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "notify/target_kind.h"
#include "support/accepting_target.h"
#include "support/file_bytes.h"
#include "support/feed_answer.h"
#include "support/program.h"
#include "support/recording_server.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::Clock;
using testing::FeedAnswer;
using testing::Launcher;
using testing::Ms;
using testing::Program;
using testing::RecordedRequest;
using testing::RecordingServer;
using testing::Row;
using testing::U8;

using testing::ReadFile;
using testing::WriteFile;

long long UnixMs() {
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every byte as %XX, as the ServerChan form carries its fields.
std::string PercentForm(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) out += {'%', kHex[c >> 4], kHex[c & 15]};
    return out;
}

std::string Reply(const std::string& status, const std::string& body, const std::string& type = "text/html") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kDingOk = "{\"errcode\":0,\"errmsg\":\"ok\"}";
const std::string kScOk = "{\"code\":0,\"message\":\"\",\"data\":{}}";

// Reports whose link tells them apart: https://deal.example/p/<n>.
std::vector<Row> Reports(int from, int to) {
    std::vector<Row> rows;
    for (int n = from; n <= to; ++n)
        rows.push_back({.mall = "m", .id = std::to_string(n), .referrals = "r",
                        .title = "T" + std::to_string(n), .url = "https://deal.example/p/" + std::to_string(n)});
    return rows;
}

// The report numbers each push carried (one, or several in a digest), in the
// order they arrived.
std::vector<std::vector<int>> DeliveredGroups(const std::vector<RecordedRequest>& requests) {
    std::vector<std::vector<int>> out;
    static const std::regex plain("deal\\.example/p/([0-9]+)");
    for (const RecordedRequest& r : requests) {
        std::string unescaped;
        for (size_t i = 0; i < r.body.size(); ++i) {
            if (r.body[i] == '%' && i + 2 < r.body.size()) {
                unescaped += static_cast<char>(std::stoi(r.body.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                unescaped += r.body[i];
            }
        }
        // A single message names its link twice (both buttons).
        std::vector<int> ids;
        for (std::sregex_iterator it(unescaped.begin(), unescaped.end(), plain), end; it != end; ++it)
            if (std::find(ids.begin(), ids.end(), std::stoi((*it)[1])) == ids.end()) ids.push_back(std::stoi((*it)[1]));
        out.push_back(ids);
    }
    return out;
}

// The report numbers of the pushes, in the order they arrived.
std::vector<int> Delivered(const std::vector<RecordedRequest>& requests) {
    std::vector<int> out;
    static const std::regex plain("deal\\.example/p/([0-9]+)");
    for (const RecordedRequest& r : requests) {
        std::smatch m;
        std::string body = r.body;
        // ServerChan's form has every byte of the link escaped.
        std::string unescaped;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '%' && i + 2 < body.size()) {
                unescaped += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                unescaped += body[i];
            }
        }
        if (std::regex_search(unescaped, m, plain)) out.push_back(std::stoi(m[1]));
        else out.push_back(-1);
    }
    return out;
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

class Deliveries : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("pelko-deliveries-" + std::to_string(rd()));
        fs::create_directories(dir);
        const char* other = std::getenv("PELKO_E2E_BINARY");
        fs::path binary = other && *other ? other : PELKO_BINARY;
        exe = dir / binary.filename();
        fs::copy_file(binary, exe);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Without a token and a key config.ini names the target that takes everything.
    void WriteConfig(const std::string& keywords, const std::string& token, const std::string& key,
                     const std::string& interval = "1", const std::string& scan = "30",
                     const std::string& services = "", const std::string& scBase = "") {
        WriteFile(dir / "config.ini",
                  "[Pelko]\r\n关键词=" + keywords + "\r\n扫描数量=" + scan + "\r\n间隔时间=" + interval +
                      "\r\n分割符号=#\r\n推送=" + token + "\r\nServer酱=" + key + "\r\n" +
                      (token.empty() && key.empty() ? target.ConfigLine() : "") + "[Services]\r\nFeedBase=" +
                      feed.base() + "\r\nDingTalkBase=" + ding.base() + "\r\nServerChanBase=" +
                      (scBase.empty() ? sc.base() : scBase) + "\r\n" + timeouts + services);
    }
    // Short, so that a service that does not answer fails a request soon;
    // a test that counts every message sets room for a busy machine instead.
    std::string timeouts = "ConnectTimeoutMs=1000\r\nIdleTimeoutMs=600\r\nTotalTimeoutMs=800\r\n";

    // One --once run with stdout and stderr apart; `env` as NAME=value.
    RunResult RunOnce(const std::string& env = "") {
        const std::string launcher = Launcher();
        const std::string cmd = "cd '" + dir.string() + "' && " + (env.empty() ? "" : "env " + env + " ") +
                                (launcher.empty() ? "" : launcher + " ") + "'" + exe.string() +
                                "' --headless --once >out.txt 2>err.txt";
        RunResult r;
        int status = std::system(cmd.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // A Windows program's text streams end lines in CR LF.
        r.out = std::regex_replace(ReadFile(dir / "out.txt"), std::regex("\r\n"), "\n");
        r.err = std::regex_replace(ReadFile(dir / "err.txt"), std::regex("\r\n"), "\n");
        // The program's own lines begin with the time (or its journal prefix);
        // a launcher may add notes of its own.
        std::string own;
        static const std::regex line("^(<[0-9]>)?[0-9]{4}-[0-9]{2}-[0-9]{2} .*");
        for (size_t at = 0, nl; at < r.err.size(); at = nl + 1) {
            nl = r.err.find('\n', at);
            if (nl == std::string::npos) nl = r.err.size();
            const std::string l = r.err.substr(at, nl - at);
            if (std::regex_match(l, line)) own += l + "\n";
        }
        r.err = own;
        return r;
    }

    fs::path Outbox() const { return dir / U8(u8"待推送.ini"); }

    // Rewrites every "key=<digits>" line of the outbox whose key matches.
    void EditOutbox(const std::string& keyPattern, const std::string& value) {
        std::string text = ReadFile(Outbox());
        text = std::regex_replace(text, std::regex("(^|\n)(" + keyPattern + ")=[0-9 ]*\r"), "$1$2=" + value + "\r");
        WriteFile(Outbox(), text);
    }

    std::atomic<int> dingMode{0}, scMode{0};
    std::string feedAnswer = FeedAnswer({});
    std::mutex feedMutex;
    RecordingServer feed{[this](const RecordedRequest&) {
        std::lock_guard lock(feedMutex);
        return feedAnswer;
    }};
    // What DingTalk and ServerChan answer in each mode.  A test changes them
    // while the servers' threads run (a slow answer may still be under way),
    // so they are swapped under a lock and each request calls its own copy.
    using Answer = std::function<std::string(int)>;
    std::mutex answerMutex;
    Answer dingAnswer = [](int) { return kDingOk; };
    Answer scAnswer = [](int) { return kScOk; };
    void SetDing(Answer answer) {
        std::lock_guard lock(answerMutex);
        dingAnswer = std::move(answer);
    }
    void SetSc(Answer answer) {
        std::lock_guard lock(answerMutex);
        scAnswer = std::move(answer);
    }
    std::string Ask(const Answer& which, int mode) {
        Answer answer;
        {
            std::lock_guard lock(answerMutex);
            answer = which;
        }
        return answer(mode);
    }
    // When set, answers DingTalk by what the message holds.
    using BodyAnswer = std::function<std::string(const std::string& body)>;
    BodyAnswer dingByBody;
    void SetDingByBody(BodyAnswer answer) {
        std::lock_guard lock(answerMutex);
        dingByBody = std::move(answer);
    }
    std::string AskDing(const RecordedRequest& r) {
        BodyAnswer byBody;
        {
            std::lock_guard lock(answerMutex);
            byBody = dingByBody;
        }
        return byBody ? byBody(r.body) : Ask(dingAnswer, dingMode);
    }
    RecordingServer ding{[this](const RecordedRequest& r) { return AskDing(r); }};
    RecordingServer sc{[this](const RecordedRequest&) { return Ask(scAnswer, scMode); }};
    testing::AcceptingTarget target;
    fs::path dir, exe;

    void SetFeed(const std::string& answer) {
        std::lock_guard lock(feedMutex);
        feedAnswer = answer;
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A service that fails keeps the reports in the outbox, says why, and gets
// them, once and unchanged, when it accepts again.
TEST_F(Deliveries, FailedPushesWaitAndLeaveWhenTheServiceAccepts) {
    struct Fault {
        const char* name;
        std::function<std::string(int)> ding, sc;
        bool scUnreachable;
        int settleMs;  // until a slow handler has answered and been recorded
        const char* dingSays;
        const char* scSays;
    } faults[] = {
        {"DingTalk refuses, ServerChan unreachable",
         [](int mode) { return mode ? kDingOk : "{\"errcode\":310000,\"errmsg\":\"keywords not in content\"}"; },
         [](int) { return kScOk; }, true, 0, "310000 keywords not in content", ""},
        {"HTML error pages",
         [](int mode) { return mode ? kDingOk : Reply("502 Bad Gateway", "<html>bad gateway</html>"); },
         [](int mode) { return mode ? kScOk : Reply("502 Bad Gateway", "<html>bad gateway</html>"); }, false, 0,
         "HTTP 502", "HTTP 502"},
        {"status 200 without JSON",
         [](int mode) { return mode ? kDingOk : Reply("200 OK", "<html>oops</html>"); },
         [](int mode) { return mode ? kScOk : "{\"code\":40001,\"message\":\"bad key\"}"; }, false, 0,
         "unreadable answer: <html>oops</html>", "40001 bad key"},
        {"no answer within the time limit",
         [](int mode) {
             if (!mode) std::this_thread::sleep_for(milliseconds(1200));
             return kDingOk;
         },
         [](int) { return kScOk; }, true, 1000, "", ""},
    };
    SetFeed(FeedAnswer(Reports(1, 2)));
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        fs::remove(dir / U8(u8"已爆料商品.ini"));
        fs::remove(Outbox());
        dingMode = scMode = 0;
        ding.clear();
        sc.clear();
        SetDing(f.ding);
        SetSc(f.sc);
        WriteConfig("k", "TOKEN", "SCKEY", "1", "30", "", f.scUnreachable ? "http://127.0.0.1:1" : "");

        RunResult first = RunOnce();
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        std::this_thread::sleep_for(milliseconds(f.settleMs));
        // The first failure holds the service's later deliveries back.
        EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1}));
        EXPECT_EQ(Count(first.err, U8(u8"delivery failed: DingTalk [m] T1: ") + f.dingSays), 1u) << first.err;
        EXPECT_EQ(Count(first.err, U8(u8"delivery failed: ServerChan [m] T1: ") + f.scSays), 1u) << first.err;
        EXPECT_NE(first.err.find("; retry at the next pass"), std::string::npos) << first.err;
        // A server's error says whose trouble it is, whatever the service.
        if (std::string(f.dingSays) == "HTTP 502") {
            EXPECT_EQ(Count(first.err, "had trouble on its side; it is tried again later)"), 2u) << first.err;
        }
        EXPECT_NE(first.out.find("new reports 2, accepted 0, waiting 4"), std::string::npos) << first.out;
        EXPECT_EQ(first.out.find("delivery failed"), std::string::npos) << "failures go to stderr";
        EXPECT_NE(ReadFile(dir / U8(u8"已爆料商品.ini")).find("[m]\r\n1=r\r\n2=r\r\n"), std::string::npos);
        const std::string firstBody = ding.requests().at(0).body;

        dingMode = scMode = 1;
        WriteConfig("k", "TOKEN", "SCKEY");
        RunResult second = RunOnce();
        ASSERT_EQ(second.status, 0);
        EXPECT_NE(second.out.find("new reports 0, accepted 4, waiting 0"), std::string::npos) << second.out;
        EXPECT_EQ(Count(second.out, "late delivery: "), 4u) << second.out;
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1, 1, 2}));
        EXPECT_EQ(Delivered(sc.requests()), f.scUnreachable ? std::vector<int>({1, 2}) : std::vector<int>({1, 1, 2}));
        EXPECT_EQ(ding.requests().at(1).body, firstBody) << "the retry sends the same message";
        EXPECT_EQ(ReadFile(Outbox()).find("target="), std::string::npos) << ReadFile(Outbox());

        RunResult third = RunOnce();
        EXPECT_NE(third.out.find("accepted 0, waiting 0"), std::string::npos) << third.out;
        EXPECT_EQ(ding.requests().size(), 3u) << "nothing twice";
    }
}

// DingTalk takes 20 messages a minute per robot and blocks one that sends
// more (130101); the program keeps under the pace, honours a block, and the
// held reports leave in the order they were found.
TEST_F(Deliveries, DingTalkIsPacedAndHeldReportsLeaveInOrder) {
    // The pushes DingTalk has seen, kept alive by the answer for as long as
    // the server may call it.
    struct Seen {
        std::mutex m;
        std::vector<long long> times;
    };
    auto seen = std::make_shared<Seen>();
    SetDing([seen](int mode) {
        std::lock_guard lock(seen->m);
        const long long now = UnixMs();
        seen->times.push_back(now);
        int lastMinute = 0;
        for (long long t : seen->times) lastMinute += t > now - 60000;
        if (mode == 1 || lastMinute > 20) return std::string("{\"errcode\":130101,\"errmsg\":\"send too fast\"}");
        return kDingOk;
    });
    auto order = [](int from, int to) {
        std::vector<int> v;
        for (int n = from; n <= to; ++n) v.push_back(n);
        return v;
    };
    auto sinceLast = [&](size_t& mark) {
        auto all = Delivered(ding.requests());
        std::vector<int> fresh(all.begin() + static_cast<long>(mark), all.end());
        mark = all.size();
        return fresh;
    };
    size_t mark = 0;
    // Every message counts here: one request cut off by a time limit on a
    // busy machine reaches the robot all the same, and is sent again.
    timeouts = "ConnectTimeoutMs=30000\r\nIdleTimeoutMs=30000\r\nTotalTimeoutMs=60000\r\n";
    WriteConfig("k", "TOKEN", "");
    SetFeed(FeedAnswer(Reports(1, 20)));

    // Twenty fit the minute one by one; the next ones wait for it to turn.
    RunResult r = RunOnce();
    EXPECT_EQ(sinceLast(mark), order(1, 20));
    EXPECT_NE(r.out.find("new reports 20, accepted 20, waiting 0"), std::string::npos) << r.out;
    SetFeed(FeedAnswer(Reports(1, 25)));
    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), std::vector<int>{});
    EXPECT_NE(r.out.find(U8(u8"holding DingTalk until ")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new reports 5, accepted 0, waiting 5"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "the pace is no failure";

    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), std::vector<int>{}) << "a restart keeps the pace of the last minute";
    EXPECT_NE(r.out.find("accepted 0, waiting 5"), std::string::npos) << r.out;

    // A minute later, as far as the program can tell.
    EditOutbox("dingtalk\\.[0-9a-f]+\\.sent", "");
    EditOutbox("dingtalk\\.[0-9a-f]+\\.held", "1");
    {
        std::lock_guard lock(seen->m);
        seen->times.clear();
    }
    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), order(21, 25));
    EXPECT_EQ(Count(r.out, U8(u8"late delivery: DingTalk")), 5u) << r.out;
    EXPECT_NE(r.out.find("accepted 5, waiting 0"), std::string::npos) << r.out;

    // The robot blocks: ten minutes without a try, then in order.
    dingMode = 1;
    SetFeed(FeedAnswer(Reports(26, 28)));
    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), std::vector<int>({26}));
    std::smatch at;
    ASSERT_TRUE(std::regex_search(r.err, at, std::regex(U8(u8"delivery failed: DingTalk \\[m\\] T26: 130101 send too fast; "
                                                           u8"retry at ([0-9]{2}):([0-9]{2}):[0-9]{2}"))))
        << r.err;
    EXPECT_NE(r.out.find("accepted 0, waiting 3"), std::string::npos) << r.out;
    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), std::vector<int>{}) << "held for ten minutes";
    const std::string held = ReadFile(Outbox());
    std::smatch until;
    ASSERT_TRUE(std::regex_search(held, until, std::regex("dingtalk\\.[0-9a-f]+\\.held=([0-9]+)")));
    const long long heldFor = std::stoll(until[1]) - UnixMs();
    EXPECT_GT(heldFor, 9 * 60000);
    EXPECT_LE(heldFor, 10 * 60000);

    EditOutbox("dingtalk\\.[0-9a-f]+\\.held", "1");
    dingMode = 0;
    r = RunOnce();
    EXPECT_EQ(sinceLast(mark), order(26, 28));
    EXPECT_NE(r.out.find("accepted 3, waiting 0"), std::string::npos) << r.out;
}

// DingTalk refuses one message (a link it will not carry) and not the
// others: that report waits on its own, the rest go on in order; a refusal
// of the robot itself holds everything behind it.
TEST_F(Deliveries, ARefusedMessageWaitsAloneWhileTheOthersGoOn) {
    std::atomic<bool> unsafe{true};
    SetDingByBody([&](const std::string& body) {
        if (body.find("deal.example/p/2") != std::string::npos && unsafe)
            return std::string("{\"errcode\":430102,\"errmsg\":\"unsafe link\"}");
        return kDingOk;
    });
    WriteConfig("k", "TOKEN", "");
    SetFeed(FeedAnswer(Reports(1, 4)));
    RunResult r = RunOnce();
    EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1, 2, 3, 4}));
    EXPECT_NE(r.out.find("new reports 4, accepted 3, waiting 1"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(U8(u8"T2: 430102 unsafe link; retry at ")), std::string::npos) << r.err;

    // Report 2 waits on its own back-off; the next new report does not wait for it.
    SetFeed(FeedAnswer(Reports(1, 5)));
    r = RunOnce();
    EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_NE(r.out.find("new reports 1, accepted 1, waiting 1"), std::string::npos) << r.out;

    // Its time comes and the robot takes it now.
    unsafe = false;
    EditOutbox("next", "1");
    r = RunOnce();
    EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1, 2, 3, 4, 5, 2}));
    EXPECT_NE(r.out.find("accepted 1, waiting 0"), std::string::npos) << r.out;

    // The robot itself refused (a wrong token): nothing goes past the first.
    SetDingByBody([](const std::string&) { return std::string("{\"errcode\":300001,\"errmsg\":\"token is not exist\"}"); });
    SetFeed(FeedAnswer(Reports(1, 8)));
    r = RunOnce();
    EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({1, 2, 3, 4, 5, 2, 6}));
    EXPECT_NE(r.out.find("new reports 3, accepted 0, waiting 3"), std::string::npos) << r.out;
}

// A first pass that finds a hundred reports: DingTalk would take them over
// five minutes one by one and a free ServerChan key over twenty days; as
// digests each service has them all, in order, at once.
TEST_F(Deliveries, ABurstGoesAsDigestsEachReportWithItsOwnLink) {
    WriteConfig("k", "TOKEN", "SCKEY", "1", "200");
    SetFeed(FeedAnswer(Reports(1, 100)));
    RunResult r = RunOnce();
    EXPECT_NE(r.out.find("new reports 100, accepted 200, waiting 0"), std::string::npos) << r.out;
    for (auto* service : {&ding, &sc}) {
        const auto groups = DeliveredGroups(service->requests());
        std::vector<int> all;
        for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
        std::vector<int> expected(100);
        for (int n = 0; n < 100; ++n) expected[n] = n + 1;
        EXPECT_EQ(all, expected) << "each report once, in the order found";
        EXPECT_LE(groups.size(), service == &ding ? 20u : 5u);
        std::printf("%s: 100 reports in %zu messages\n", service == &ding ? "DingTalk" : "ServerChan",
                    groups.size());
    }
    // A digest names each report's title, price and shop.
    const std::string first = ding.requests().at(0).body;
    EXPECT_NE(first.find("\"msgtype\":\"markdown\""), std::string::npos) << first;
    EXPECT_NE(first.find(U8(u8"[T1](https://deal.example/p/1) **9.9** · m")), std::string::npos) << first;

    // A report found alone keeps the single message.
    SetFeed(FeedAnswer(Reports(1, 101)));
    RunOnce();
    EXPECT_NE(ding.requests().back().body.find("actionCard"), std::string::npos);
    EXPECT_EQ(DeliveredGroups(ding.requests()).back(), std::vector<int>({101}));
}

// A delivery not accepted within a day is dropped and said so, as an error
// under the system journal.
TEST_F(Deliveries, ADayOldDeliveryIsGivenUpOnce) {
    SetDing([](int) { return std::string("{\"errcode\":300001,\"errmsg\":\"token is not exist\"}"); });
    WriteConfig("k", "TOKEN", "");
    SetFeed(FeedAnswer(Reports(1, 1)));
    RunResult r = RunOnce();
    // The line ends with what to do about it.
    EXPECT_NE(r.err.find(U8(u8"delivery failed: DingTalk [m] T1: 300001 token is not exist; retry at the next pass "
                            u8"(no such token: check the access_token in 钉钉推送)\n")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("<4>"), std::string::npos) << "no journal: no priority prefix";
    EXPECT_EQ(ding.requests().size(), 1u);

    EditOutbox("queued", std::to_string(UnixMs() - 25LL * 3600 * 1000));
    r = RunOnce("JOURNAL_STREAM=8:12345");
    EXPECT_EQ(ding.requests().size(), 1u) << "not tried again";
    EXPECT_NE(r.err.find("<3>"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(U8(u8"given up: DingTalk [m] T1 not delivered within 24 h (tries: 1; last: 300001 token is not exist)")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("accepted 0, waiting 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("<"), std::string::npos) << "normal lines carry no prefix: " << r.out;

    r = RunOnce();
    EXPECT_EQ(r.err, "") << "said once";
    EXPECT_EQ(ding.requests().size(), 1u);
}

// Killed at any moment of a first pass and started again: every report
// reaches both services, and at most the one delivery in flight twice.
TEST_F(Deliveries, KilledDuringPushesLosesNothingAndRepeatsAtMostOne) {
    if (!Launcher().empty()) GTEST_SKIP() << "SIGKILL at chosen moments is a POSIX matter";
    SetDing([](int) {
        std::this_thread::sleep_for(milliseconds(3));
        return kDingOk;
    });
    SetSc([](int) {
        std::this_thread::sleep_for(milliseconds(3));
        return kScOk;
    });
    // Three keywords of six reports: 18 per service, under DingTalk's pace.
    std::map<std::string, std::string> answers;
    for (int k = 0; k < 3; ++k) answers["%6B%" + std::to_string(30 + k)] = FeedAnswer(Reports(k * 6 + 1, k * 6 + 6));
    RecordingServer keyed{[&](const RecordedRequest& r) {
        for (auto& [query, answer] : answers)
            if (r.Target().find("keyword=" + query + "&") != std::string::npos) return answer;
        return FeedAnswer({});
    }};
    auto configure = [&] {
        WriteConfig("k0#k1#k2", "TOKEN", "SCKEY");
        std::string config = ReadFile(dir / "config.ini");
        config = std::regex_replace(config, std::regex("FeedBase=[^\r]*"), "FeedBase=" + keyed.base());
        WriteFile(dir / "config.ini", config);
    };
    configure();
    auto start = Clock::now();
    ASSERT_EQ(RunOnce().status, 0);
    const long long fullMs = Ms(Clock::now() - start);
    ASSERT_EQ(ding.requests().size(), 18u);

    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<long long> delay(0, fullMs * 1000);
    int kills = 0, repeats = 0, killedWithWork = 0;
    for (auto due = Clock::now() + std::chrono::seconds(15); kills < 8 || (Clock::now() < due && kills < 40);) {
        fs::remove(dir / U8(u8"已爆料商品.ini"));
        fs::remove(Outbox());
        ding.clear();
        sc.clear();
        {
            Program p(exe, {"--headless", "--once"});
            usleep(static_cast<useconds_t>(delay(rng)));
            p.Kill();
        }
        ++kills;
        const size_t before = ding.requests().size() + sc.requests().size();
        killedWithWork += before > 0 && before < 36;
        RunResult r = RunOnce();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const RecordingServer* service : {&ding, &sc}) {
            // A message (one report, or a digest of several) counts as repeated
            // when it carries a report that came before.
            std::map<int, int> times;
            for (const auto& group : DeliveredGroups(service->requests())) {
                bool again = false;
                for (int n : group) again |= times[n]++ > 0;
                repeats += again;
            }
            for (int n = 1; n <= 18; ++n)
                ASSERT_GE(times[n], 1) << "after kill " << kills << " report " << n << " never arrived";
        }
        ASSERT_LE(repeats, 2 * kills) << "more than the one message in flight per service came twice";
        EXPECT_NE(r.out.find("waiting 0"), std::string::npos) << r.out;
    }
    std::printf("%d kills within %lld ms, %d of them during the pushes; %d deliveries repeated\n", kills, fullMs,
                killedWithWork, repeats);
}

// A pause of 0, below 1 or not a number is one second: the site is asked
// about once a second, not a thousand times.
TEST_F(Deliveries, ThePauseIsAtLeastOneSecond) {
    for (const char* interval : {"0", "-3", "x"}) {
        SCOPED_TRACE(interval);
        feed.clear();
        WriteConfig("k", "", "", interval);
        Program p(exe, {"--headless"});
        // A run does not start without a target; one whose target goes
        // from config.ini is told once, not every pass.
        for (auto due = Clock::now() + std::chrono::seconds(10);
             p.Times("running without a window").empty() && Clock::now() < due;)
            usleep(5000);
        WriteFile(dir / "config.ini", target.LeftOut(ReadFile(dir / "config.ini")));
        EXPECT_TRUE(p.WaitForPasses(3, milliseconds(10000))) << p.Output();
        const auto passes = p.Times(" pass: ");
        ASSERT_GE(passes.size(), 3u);
        EXPECT_GE(Ms(passes[2] - passes[1]), 900) << p.Output();
        if (Launcher().empty()) p.Stop(SIGTERM, milliseconds(5000));
        else p.Kill();
        EXPECT_LE(feed.requests().size(), 4u);
        EXPECT_EQ(Count(p.Output(), "no push target set: new reports are only remembered"), 1u) << p.Output();
    }
}

// A delivery whose retry time comes during the pause goes then, not at the
// next pass.
TEST_F(Deliveries, ThePauseEndsEarlyForADueDelivery) {
    // The fingerprint the program keeps of the token "TOKEN".
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : std::string("TOKEN")) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char print[17];
    std::snprintf(print, sizeof print, "%016llx", static_cast<unsigned long long>(h));
    const long long now = UnixMs();
    WriteFile(Outbox(), "[Outbox]\r\nNext=2\r\n[1]\r\ntarget=dingtalk\r\narticle_mall=m\r\narticle_url="
                        "https://deal.example/p/7\r\narticle_title=T7\r\narticle_referrals=r\r\narticle_id=7\r\nqueued=" +
                            std::to_string(now - 600000) + "\r\ntries=2\r\nnext=" + std::to_string(now + 2000) +
                            "\r\nreason=HTTP 502\r\nkey=" + print + "\r\n");
    WriteConfig("k", "TOKEN", "", "600");
    Program p(exe, {"--headless"});
    for (auto due = Clock::now() + std::chrono::seconds(8); ding.requests().empty() && Clock::now() < due;)
        usleep(20000);
    const long long after = Ms(Clock::now() - p.started());
    EXPECT_EQ(Delivered(ding.requests()), std::vector<int>({7})) << p.Output();
    EXPECT_GE(after, 1500) << "not before its time";
    for (auto due = Clock::now() + std::chrono::seconds(2); p.Times("late delivery").empty() && Clock::now() < due;)
        usleep(20000);
    EXPECT_EQ(p.Times(U8(u8"late delivery: DingTalk [m] T7")).size(), 1u) << p.Output();
    EXPECT_EQ(p.Passes(), 1u) << "still inside the first pause";
    if (Launcher().empty()) p.Stop(SIGTERM, milliseconds(5000));
    else p.Kill();
}

// A stop says that the run stopped and what the next start owes.
TEST_F(Deliveries, AStopSaysWhatWaits) {
    if (!Launcher().empty()) GTEST_SKIP() << "signals are a POSIX matter";
    SetFeed(FeedAnswer(Reports(1, 2)));
    SetDing([](int) { return Reply("502 Bad Gateway", "busy"); });
    WriteConfig("k", "TOKEN", "", "600");
    Program p(exe, {"--headless"});
    ASSERT_TRUE(p.WaitForPasses(1, milliseconds(10000))) << p.Output();
    const int status = p.Stop(SIGINT, milliseconds(5000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p.Output();
    EXPECT_NE(p.Output().find(U8(u8"stopped on request; 2 deliveries wait in 待推送.ini for the next start")),
              std::string::npos)
        << p.Output();
}

// A keyword whose query fails says why (a server error with what it means),
// and the pass line counts it.
TEST_F(Deliveries, FailedKeywordsSayWhy) {
    RecordingServer keyed{[](const RecordedRequest& r) -> std::string {
        const std::string t = r.Target();
        if (t.find("keyword=%61&") != std::string::npos) return Reply("502 Bad Gateway", "<html>\r\n502</html>");
        if (t.find("keyword=%62&") != std::string::npos) return "{\"error_code\":1,\"error_msg\":\"busy\"}";
        if (t.find("keyword=%63&") != std::string::npos) return Reply("200 OK", "<html>oops</html>");
        if (t.find("keyword=%64&") != std::string::npos) return "{\"error_code\":0,\"data\":{\"rows\":7}}";
        return FeedAnswer(Reports(1, 1));
    }};
    WriteConfig("a#b#c#d#e", "", "");
    std::string config = ReadFile(dir / "config.ini");
    WriteFile(dir / "config.ini", std::regex_replace(config, std::regex("FeedBase=[^\r]*"), "FeedBase=" + keyed.base()));
    RunResult r = RunOnce();
    // The times at the start of each line aside.
    const std::string lines = std::regex_replace(r.err, std::regex("(^|\n)[0-9-]+ [0-9:]+ "), "$1");
    EXPECT_EQ(lines,
              "keyword failed: a: HTTP 502 (the list's server had trouble on its side; it is asked again at the "
              "next pass)\n"
              "keyword failed: b: error_code 1 busy (the list reported an error: check this keyword; it is asked "
              "again later)\n"
              "keyword failed: c: not JSON: <html>oops</html> (the answer of 127.0.0.1 is not what was expected: "
              "the network may have blocked it, or the service is being mended; it is tried again later)\n"
              "keyword failed: d: no data.rows list in the answer (the list's answer holds no list: the service "
              "may have changed its format)\n");
    // The one new report reaches the target that takes everything.
    EXPECT_NE(r.out.find("pass: keywords 5 (a, b, c, d, e), failed 4, rows 1, new reports 1, accepted 1, waiting 0"),
              std::string::npos)
        << r.out;
}

// A stand-in's row: the service as a kind's row names it (its key), its
// success answer, the line of 更多推送 that names its target ("{base}": the
// stand-in's own address, for a kind every line names its server for), the
// credentials in that line, how output labels the line, and a refusal.
struct StandInRow {
    const char* name;
    std::string ok;
    std::string line;
    std::vector<std::string> secrets;
    std::string label;
    std::string refusal;
};

// One row for every kind of push service but the boxes' (the fixture's own
// servers): the tests below check the table against the kinds.
const StandInRow kStandIns[] = {
    {"WeCom", "{\"errcode\":0,\"errmsg\":\"ok\"}",
     "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=wecomKEY0123456789", {"wecomKEY0123456789"},
     U8(u8"WeCom weco…"), "{\"errcode\":45009,\"errmsg\":\"api freq out of limit\"}"},
    {"Feishu", "{\"code\":0,\"msg\":\"success\",\"data\":{}}",
     "https://open.feishu.cn/open-apis/bot/v2/hook/feishuTOKEN0123456789#feishuSECRET0123456789",
     {"feishuTOKEN0123456789", "feishuSECRET0123456789"}, U8(u8"Feishu feis…"),
     "{\"code\":19021,\"msg\":\"sign match fail or timestamp is not within one hour from current time\"}"},
    {"PushPlus", U8(u8"{\"code\":200,\"msg\":\"请求成功\",\"data\":\"s1\"}"), "pushplus:pushplusTOKEN0123456789",
     {"pushplusTOKEN0123456789"}, U8(u8"PushPlus push…"), U8(u8"{\"code\":900,\"msg\":\"用户账号使用受限\"}")},
    {"Bark", "{\"code\":200,\"message\":\"success\",\"timestamp\":1}", "https://api.day.app/barkKEY0123456789/anything",
     {"barkKEY0123456789"}, U8(u8"Bark bark…"),
     Reply("400 Bad Request", "{\"code\":400,\"message\":\"failed to get device token\"}", "application/json")},
    {"Telegram", "{\"ok\":true,\"result\":{\"message_id\":1}}", "telegram:123456789:telegramTOKEN0123456789/-100123",
     {"telegramTOKEN0123456789"}, U8(u8"Telegram 1234…"),
     Reply("429 Too Many Requests",
           "{\"ok\":false,\"error_code\":429,\"description\":\"Too Many Requests: retry after 30\","
           "\"parameters\":{\"retry_after\":30}}", "application/json")},
    {"Ntfy", "{\"id\":\"m1\",\"time\":1,\"event\":\"message\",\"topic\":\"t\"}", "ntfy:ntfyTOPIC0123456789",
     {"ntfyTOPIC0123456789"}, U8(u8"ntfy ntfy…"),
     Reply("413 Payload Too Large", "{\"code\":41301,\"http\":413,\"error\":\"too large\"}", "application/json")},
    {"Gotify", "{\"id\":1,\"appid\":1,\"message\":\"m\",\"title\":\"t\",\"priority\":5}",
     "gotify:{base}/gotifyTOKEN0123456789", {"gotifyTOKEN0123456789"}, U8(u8"Gotify goti…"),
     Reply("400 Bad Request", "{\"error\":\"Bad Request\",\"errorCode\":400}", "application/json")},
    {"PushDeer", "{\"code\":0,\"content\":{\"result\":[\"{\\\"counts\\\":1}\"]}}", "pushdeer:PDUpushdeerKEY0123456789",
     {"PDUpushdeerKEY0123456789"}, U8(u8"PushDeer PDUp…"), "{\"code\":80403,\"error\":\"pushkey invalid\"}"},
    {"Webhook", "{\"received\":true}", "webhook:{base}/hooks/webhookTOKEN0123456789?secret=webhookQUERY0123456789",
     {"webhookTOKEN0123456789", "webhookQUERY0123456789"}, U8(u8"Webhook http…"),
     Reply("503 Service Unavailable", "busy", "text/plain")},
};

// Stand-ins for the services of 更多推送, one server each, answering as the
// service does: its success answer unless a test sets another.
class PushTargets : public Deliveries {
protected:
    struct StandIn {
        const char* name;
        const StandInRow* row;
        std::string ok;  // the service's success answer
        std::function<std::string(const RecordedRequest&)> next;  // what it answers now; empty: ok
        // Last: its thread reads `next`, so it stops before `next` goes.
        std::unique_ptr<RecordingServer> server;
    };

    void SetUp() override {
        Deliveries::SetUp();
        // Every kind has its stand-in: a new kind is tested here by its row.
        for (const TargetKindInfo* kind : TargetKinds()) {
            if (kind->box) continue;
            bool has = false;
            for (const StandInRow& row : kStandIns) has = has || KindOfKey(ToLowerText(row.name)) == kind->kind;
            if (!has) ADD_FAILURE() << "no stand-in for " << kind->key << " in kStandIns";
        }
        for (const StandInRow& row : kStandIns) {
            auto standIn = std::make_unique<StandIn>();
            standIn->name = row.name;
            standIn->row = &row;
            standIn->ok = row.ok;
            StandIn* self = standIn.get();
            standIn->server = std::make_unique<RecordingServer>([this, self](const RecordedRequest& request) {
                std::function<std::string(const RecordedRequest&)> next;
                {
                    std::lock_guard lock(answerMutex);
                    next = self->next;
                }
                return next ? next(request) : self->ok;
            });
            standIns.push_back(std::move(standIn));
        }
    }

    StandIn& Of(const std::string& name) {
        for (auto& s : standIns)
            if (name == s->name) return *s;
        throw std::runtime_error("no stand-in " + name);
    }
    void AnswerBy(const std::string& name, std::function<std::string(const RecordedRequest&)> next) {
        std::lock_guard lock(answerMutex);
        Of(name).next = std::move(next);
    }
    void Answer(const std::string& name, std::function<std::string()> next) {
        AnswerBy(name, next ? [next](const RecordedRequest&) { return next(); }
                            : std::function<std::string(const RecordedRequest&)>());
    }

    // The box holds one robot; the lines name a second one and one target
    // of every other kind, each service's bases in section "Services" under
    // its row's keys.
    void WriteTargets() {
        std::string lines, bases;
        for (const auto& s : standIns) {
            lines += std::regex_replace(s->row->line, std::regex("\\{base\\}"), s->server->base()) + " ";
            for (const ServiceBase& base : KindInfo(*KindOfKey(ToLowerText(s->name))).bases)
                bases += std::string(base.setting) + "=" + s->server->base() + "\r\n";
        }
        lines += "dingtalk:ROBOT2token0123456789";
        WriteFile(dir / "config.ini",
                  "[Pelko]\r\n关键词=k\r\n扫描数量=30\r\n间隔时间=1\r\n分割符号=#\r\n推送=ROBOT1token0123456789\r\n"
                  "Server酱=\r\n更多推送=" + lines + "\r\n[Services]\r\nFeedBase=" + feed.base() +
                  "\r\nDingTalkBase=" + ding.base() + "\r\n" + bases +
                  "ConnectTimeoutMs=1000\r\nIdleTimeoutMs=600\r\nTotalTimeoutMs=800\r\n");
    }
    // Every target of WriteTargets: the stand-ins and the two robots.
    size_t Targets() const { return standIns.size() + 2; }
    std::vector<std::string> Secrets() const {
        std::vector<std::string> all = {"ROBOT2token0123456789", "ROBOT1token0123456789"};
        for (const StandInRow& row : kStandIns) all.insert(all.end(), row.secrets.begin(), row.secrets.end());
        return all;
    }

    std::vector<std::unique_ptr<StandIn>> standIns;
};

// Each report reaches every target once, each in its service's own form,
// and no output or file but config.ini holds a token, a key or a secret.
TEST_F(PushTargets, EveryTargetGetsEachReportOnceAndNoSecretLeaks) {
    WriteTargets();
    SetFeed(FeedAnswer(Reports(1, 2)));
    RunResult r = RunOnce();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("new reports 2, accepted " + std::to_string(2 * Targets()) + ", waiting 0"), std::string::npos)
        << r.out << r.err;
    for (auto& s : standIns) EXPECT_EQ(Delivered(s->server->requests()), std::vector<int>({1, 2})) << s->name;
    // Both robots, each by its own token.
    const auto robots = ding.requests();
    ASSERT_EQ(robots.size(), 4u);
    EXPECT_EQ(std::count_if(robots.begin(), robots.end(),
                            [](const RecordedRequest& q) { return q.Target().find("ROBOT2token") != std::string::npos; }),
              2);

    const RecordedRequest wecom = Of("WeCom").server->requests().at(0);
    EXPECT_EQ(wecom.Target(), "/cgi-bin/webhook/send?key=wecomKEY0123456789");
    const RecordedRequest feishu = Of("Feishu").server->requests().at(0);
    EXPECT_EQ(feishu.Target(), "/open-apis/bot/v2/hook/feishuTOKEN0123456789");
    const auto signedBody = nlohmann::json::parse(feishu.body);
    EXPECT_NEAR(std::stoll(signedBody.value("timestamp", "0")), UnixMs() / 1000, 120);
    EXPECT_EQ(signedBody.value("sign", "").size(), 44u);
    EXPECT_EQ(nlohmann::json::parse(Of("PushPlus").server->requests().at(0).body).value("token", ""),
              "pushplusTOKEN0123456789");
    EXPECT_EQ(nlohmann::json::parse(Of("Bark").server->requests().at(0).body).value("device_key", ""), "barkKEY0123456789");
    EXPECT_EQ(Of("Telegram").server->requests().at(0).Target(), "/bot123456789:telegramTOKEN0123456789/sendMessage");
    EXPECT_EQ(nlohmann::json::parse(Of("Telegram").server->requests().at(0).body).value("chat_id", ""), "-100123");
    EXPECT_EQ(Of("Ntfy").server->requests().at(0).Target(), "/ntfyTOPIC0123456789");
    EXPECT_EQ(Of("Ntfy").server->requests().at(0).Header("Click"), "https://deal.example/p/1");
    const RecordedRequest gotify = Of("Gotify").server->requests().at(0);
    EXPECT_EQ(gotify.Target(), "/message");
    EXPECT_EQ(gotify.Header("X-Gotify-Key"), "gotifyTOKEN0123456789");

    // Found again: nothing goes twice.
    r = RunOnce();
    EXPECT_NE(r.out.find("new reports 0, accepted 0, waiting 0"), std::string::npos) << r.out;
    for (auto& s : standIns) EXPECT_EQ(s->server->requests().size(), 2u) << s->name;

    std::string written = r.out + r.err + ReadFile(dir / U8(u8"爆料记录.txt"));
    if (fs::exists(Outbox())) written += ReadFile(Outbox());
    for (const std::string& secret : Secrets()) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
}

// The README's own example: 100 new reports over five keywords.  Each
// target's messages are planned over the whole pass, so every target takes
// them as digests within its first minute; none spends its pace on the
// first keywords' singles while the rest wait.
TEST_F(PushTargets, ABurstOverManyKeywordsGoesAsDigestsToEveryTarget) {
    WriteTargets();
    std::string config = ReadFile(dir / "config.ini");
    config = std::regex_replace(config, std::regex("关键词=k"), "关键词=k1#k2#k3#k4#k5");
    WriteFile(dir / "config.ini", config);
    // Every keyword gets 20 reports of its own.
    std::map<std::string, std::string> answers;
    for (int k = 1; k <= 5; ++k) answers["k" + std::to_string(k)] = FeedAnswer(Reports(k * 100 + 1, k * 100 + 20));
    RecordingServer byKeyword{[&](const RecordedRequest& q) {
        for (const auto& [keyword, answer] : answers)
            if (q.Target().find("keyword=" + PercentForm(keyword) + "&") != std::string::npos) return answer;
        return FeedAnswer({});
    }};
    config = std::regex_replace(config, std::regex("FeedBase=[^\r]*"), "FeedBase=" + byKeyword.base());
    WriteFile(dir / "config.ini", config);

    const RunResult r = RunOnce();
    EXPECT_NE(r.out.find("new reports 100, accepted " + std::to_string(100 * Targets()) + ", waiting 0"),
              std::string::npos)
        << r.out << r.err;
    std::map<std::string, size_t> messages;
    for (auto& s : standIns) messages[s->name] = s->server->requests().size();
    messages["DingTalk (both robots)"] = ding.requests().size();
    std::string figures;
    for (const auto& [name, count] : messages) figures += " " + name + "=" + std::to_string(count);
    RecordProperty("messages", figures);
    EXPECT_LE(messages["DingTalk (both robots)"], 20u) << figures;
    for (const auto& [name, count] : messages) EXPECT_LE(count, 20u) << name << ":" << figures;
    // Inside the digests, the keywords' reports in the order they were found.
    std::vector<int> order;
    for (const auto& group : DeliveredGroups(Of("WeCom").server->requests()))
        order.insert(order.end(), group.begin(), group.end());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << figures;
    EXPECT_EQ(order.size(), 100u);
}

// A service that redirects a push elsewhere (302, or 307 that would repeat
// the body) is refused as a channel, naming where it pointed; the other
// host never hears of the push, so no token, key or secret reaches it in an
// address, a Referer, a header or a body.  A service that echoes a key in
// its refusal (Bark names an unknown device key, a misconfigured one may
// echo another target's) has it masked in every output and file.  The list
// API's own redirect still works, without the header lines meant for the
// first host.
TEST_F(PushTargets, NoCredentialLeavesItsHostOrComesBackInAnAnswer) {
    RecordingServer elsewhere{[](const RecordedRequest&) { return std::string("{\"errcode\":0,\"errmsg\":\"ok\"}"); }};
    const std::string away = "http://localhost:" + std::to_string(elsewhere.port());
    int n = 0;
    for (auto& s : standIns) {
        if (std::string(s->name) == "Bark") continue;
        const bool temporary = ++n % 2 == 0;
        const std::string status = temporary ? "307 Temporary Redirect" : "302 Found";
        AnswerBy(s->name, [status, away](const RecordedRequest& q) {
            return "HTTP/1.1 " + status + "\r\nLocation: " + away + q.Target() + "\r\nContent-Length: 0\r\n\r\n";
        });
    }
    AnswerBy("Bark", [](const RecordedRequest&) {
        return Reply("400 Bad Request",
                     "{\"code\":400,\"message\":\"failed to get [barkKEY0123456789] device token: "
                     "also not wecomKEY0123456789 nor ntfyTOPIC0123456789\"}",
                     "application/json");
    });
    // By value: the robot's server outlives this test's locals.
    SetDing([to = elsewhere.base()](int) {
        return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + to + "/robot/send\r\n"
               "Content-Length: 0\r\n\r\n";
    });
    // The list moved to another host: it is followed there.
    RecordingServer movedFeed{[](const RecordedRequest&) { return FeedAnswer(Reports(1, 1)); }};
    SetFeed("HTTP/1.1 302 Found\r\nLocation: " + movedFeed.base() + "/v1/list?moved=1\r\nContent-Length: 0\r\n\r\n");
    WriteTargets();
    RunResult r = RunOnce();
    EXPECT_NE(r.out.find("new reports 1, accepted 0, waiting " + std::to_string(Targets())), std::string::npos)
        << r.out << r.err;
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().size() << " pushes reached the other host: "
                                              << elsewhere.requests().at(0).requestLine;
    EXPECT_NE(r.err.find("redirect to localhost:" + std::to_string(elsewhere.port())), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("redirect to 127.0.0.1:" + std::to_string(elsewhere.port())), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("failed to get [bark"), std::string::npos) << "the echo is shown, masked:\n" << r.err;
    ASSERT_EQ(movedFeed.requests().size(), 1u);
    EXPECT_EQ(movedFeed.requests()[0].Header("Referer"), "");
    EXPECT_NE(movedFeed.requests()[0].Header("User-Agent"), "");

    std::string written = r.out + r.err + ReadFile(dir / U8(u8"爆料记录.txt"));
    if (fs::exists(Outbox())) written += ReadFile(Outbox());
    for (const std::string& secret : Secrets()) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
}

// A refusal of each kind, by each service in its own words: the delivery
// waits (held, refused alone, or failed) and arrives once the service takes it.
TEST_F(PushTargets, ARefusedDeliveryWaitsAndArrives) {
    for (const StandInRow& row : kStandIns) Answer(row.name, [answer = row.refusal] { return answer; });
    WriteTargets();
    SetFeed(FeedAnswer(Reports(1, 1)));
    RunResult r = RunOnce();
    // The two robots take it; every other service refused.
    const std::string refused = std::to_string(std::size(kStandIns));
    EXPECT_NE(r.out.find("new reports 1, accepted 2, waiting " + refused), std::string::npos) << r.out << r.err;
    for (const StandInRow& row : kStandIns) {
        EXPECT_NE((r.out + r.err).find(row.label), std::string::npos) << row.label << " not named in\n" << r.out << r.err;
    }

    // Their times come, and each service takes it now: once each.
    for (const StandInRow& row : kStandIns) Answer(row.name, {});
    EditOutbox("next", "1");
    EditOutbox("[a-z]+\\.[0-9a-f]+\\.held", "1");
    r = RunOnce();
    EXPECT_NE(r.out.find("accepted " + refused + ", waiting 0"), std::string::npos) << r.out << r.err;
    for (auto& s : standIns) EXPECT_EQ(Delivered(s->server->requests()), std::vector<int>({1, 1})) << s->name;
    EXPECT_EQ(ding.requests().size(), 2u);
}

// A line pasted with a wrong key fails; once it is mended, what waited for
// the wrong one goes to the mended line, once.  A line that was in use
// before is another robot, and gets nothing of it.
TEST_F(PushTargets, AMendedLineTakesWhatWaitedForTheWrongOne) {
    Answer("WeCom", [] { return std::string("{\"errcode\":93000,\"errmsg\":\"invalid webhook url\"}"); });
    auto config = [&](const std::string& lines) {
        WriteFile(dir / "config.ini", "[Pelko]\r\n关键词=k\r\n扫描数量=30\r\n间隔时间=1\r\n分割符号=#\r\n更多推送=" + lines +
                                          "\r\n[Services]\r\nFeedBase=" + feed.base() + "\r\nWeComBase=" +
                                          Of("WeCom").server->base() + "\r\nTotalTimeoutMs=800\r\n");
    };
    config("wecom:WRONGkey");
    SetFeed(FeedAnswer(Reports(1, 2)));
    RunResult r = RunOnce();
    EXPECT_NE(r.out.find("new reports 2, accepted 0, waiting 2"), std::string::npos) << r.out << r.err;

    Answer("WeCom", {});
    config("wecom:RIGHTkey");
    SetFeed(FeedAnswer(Reports(1, 3)));
    r = RunOnce();
    EXPECT_NE(r.out.find("new reports 1, accepted 3, waiting 0"), std::string::npos) << r.out << r.err;
    std::vector<int> right;
    for (const RecordedRequest& q : Of("WeCom").server->requests())
        if (q.Target().find("RIGHTkey") != std::string::npos) right.push_back(Delivered({q}).at(0));
    std::sort(right.begin(), right.end());
    EXPECT_EQ(right, std::vector<int>({1, 2, 3}));
    // The list and --history follow the deliveries to the mended line: none
    // is left waiting under the wrong one.
    const std::string history = ReadFile(dir / U8(u8"爆料记录.txt"));
    EXPECT_EQ(history.find("WRON"), std::string::npos) << history;
    const std::string launcher = Launcher();
    const std::string listed = dir.string() + "/history.txt";
    std::system(("cd '" + dir.string() + "' && " + (launcher.empty() ? "" : launcher + " ") + "'" + exe.string() +
                 "' --history > '" + listed + "' 2>&1").c_str());
    const std::string rows = ReadFile(listed);
    EXPECT_EQ(Count(rows, "accepted"), 3u) << rows;
    EXPECT_EQ(rows.find("waiting"), std::string::npos) << rows;

    // Two robots, the second refusing; then the second is removed.  What
    // waited for it stays away from the first, which had the report already.
    const std::string okAnswer = Of("WeCom").ok;
    AnswerBy("WeCom", [okAnswer](const RecordedRequest& q) {
        return q.Target().find("OTHERkey") != std::string::npos
                   ? std::string("{\"errcode\":93000,\"errmsg\":\"invalid webhook url\"}")
                   : okAnswer;
    });
    config("wecom:RIGHTkey wecom:OTHERkey");
    SetFeed(FeedAnswer(Reports(1, 4)));
    r = RunOnce();
    EXPECT_NE(r.out.find("new reports 1, accepted 1, waiting 1"), std::string::npos) << r.out << r.err;
    config("wecom:RIGHTkey");
    Of("WeCom").server->clear();
    r = RunOnce();
    EXPECT_TRUE(Of("WeCom").server->requests().empty()) << "report 4 went to the first robot twice";
    EXPECT_NE(r.out.find("waiting 1"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pelko
