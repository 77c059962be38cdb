// The real program, run without a window against loopback stand-ins for the
// list API, DingTalk and ServerChan.  PELKO_E2E_BINARY and PELKO_E2E_LAUNCHER
// (e.g. "wine") select another build of the program.
#include <gtest/gtest.h>

#include <regex>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "support/accepting_target.h"
#include "support/file_bytes.h"
#include "support/feed_answer.h"
#include "support/loopback_server.h"
#include "support/program.h"
#include "support/recording_server.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using testing::FeedAnswer;
using testing::RecordedRequest;
using testing::RecordingServer;
using testing::U8;

const std::string kFeedAgent =
    "Mozilla/5.0 (Linux; U; Android 8.0.0; zh-cn; Mi Note 2 Build/OPR1.170623.032) AppleWebKit/537.36 (KHTML, "
    "like Gecko) Version/4.0 Chrome/61.0.3163.128 Mobile Safari/537.36 XiaoMi/MiuiBrowser/10.1.1";
const std::string kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

using testing::ReadFile;
using testing::WriteFile;

// Header lines a transport adds by itself; everything else must be ours.
bool AddedByTransport(const std::string& line) {
    for (const char* name : {"Host:", "Content-Length:", "Connection:", "Cache-Control:", "Pragma:"})
        if (strncasecmp(line.c_str(), name, strlen(name)) == 0) return true;
    return false;
}

// WinINet keeps headers as name and value and writes them back as "Name: value";
// under it a missing space after the colon is not ours to keep.
std::string AsSent(std::string line) {
    size_t colon = line.find(':');
    if (!Env("PELKO_E2E_LAUNCHER", "").empty() && colon != std::string::npos && line[colon + 1] != ' ')
        line.insert(colon + 1, " ");
    return line;
}

std::vector<std::string> AsSent(std::vector<std::string> lines) {
    for (auto& line : lines) line = AsSent(line);
    return lines;
}

// Our header lines in the order sent, the User-Agent line aside: a transport
// may send the agent name where it likes, but exactly once.
std::vector<std::string> OwnLines(const RecordedRequest& r, const std::string& agent) {
    std::vector<std::string> own;
    int agents = 0;
    for (const auto& line : r.headerLines) {
        if (strncasecmp(line.c_str(), "User-Agent:", 11) == 0) {
            ++agents;
            EXPECT_EQ(line, "User-Agent: " + agent);
        } else if (!AddedByTransport(line)) {
            own.push_back(AsSent(line));
        }
    }
    EXPECT_EQ(agents, 1) << r.requestLine;
    return own;
}

// The one request whose target or body holds `needle`, or nullptr (with a
// failure) when none or several do.  A pass asks its keywords at once and the
// servers see them in any order, so no test may take requests by position.
const RecordedRequest* Only(const std::vector<RecordedRequest>& requests, const std::string& needle) {
    const RecordedRequest* found = nullptr;
    int count = 0;
    for (const RecordedRequest& r : requests) {
        if (r.Target().find(needle) == std::string::npos && r.body.find(needle) == std::string::npos) continue;
        found = &r;
        ++count;
    }
    EXPECT_EQ(count, 1) << "requests with '" << needle << "'";
    return count == 1 ? found : nullptr;
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("pelko-e2e-" + std::to_string(rd()));
        fs::create_directories(dir);
        fs::path binary = Env("PELKO_E2E_BINARY", PELKO_BINARY);
        exe = dir / binary.filename();
        fs::copy_file(binary, exe);
        WriteConfig("Drumvel#绝对值", "TOKEN", "SCKEY");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // config.ini in code page 936, as the program writes it; without a
    // token and a key it names the target that takes everything.
    void WriteConfig(const std::string& keywords, const std::string& token, const std::string& key,
                     const std::string& interval = "1", const std::string& feedBase = "") {
        std::ofstream(dir / "config.ini", std::ios::binary)
            << "[Pelko]\r\n关键词=" << keywords << "\r\n扫描数量=5\r\n间隔时间=" << interval << "\r\n分割符号=#\r\n推送=" << token
            << "\r\nServer酱=" << key << "\r\n" << (token.empty() && key.empty() ? target.ConfigLine() : "") << "[Services]\r\nFeedBase=" << (feedBase.empty() ? feed.base() : feedBase)
            << "\r\nDingTalkBase=" << ding.base() << "\r\nServerChanBase=" << sc.base() << "/\r\n";
    }

    // `lang`: the locale the run is given (LANG, with LC_ALL and LC_MESSAGES
    // unset); empty: the test's own.
    // `as`: a command the program is started under (another user's).
    int Run(const std::string& args, std::string* output = nullptr, const std::string& lang = "",
            const std::string& as = "") {
        std::string launcher = Env("PELKO_E2E_LAUNCHER", "");
        std::string cmd = as + (lang.empty() ? "" : "env -u LC_ALL -u LC_MESSAGES LANG=" + lang + " ") +
                          (launcher.empty() ? "" : launcher + " ") + "'" + exe.string() + "' " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        int status = pclose(p);
        if (output) *output = out;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    RecordingServer feed{[](const RecordedRequest& r) {
        if (r.Target().find("keyword=%44%72%75%6D%76%65%6C&") != std::string::npos)
            return FeedAnswer({{.mall = U8(u8"京东"), .id = "1", .referrals = "alice", .title = U8(u8"好价 \"包邮\"")}});
        if (r.Target().find("keyword=%E7%BB%9D%E5%AF%B9%E5%80%BC&") != std::string::npos)
            return FeedAnswer({{.mall = U8(u8"天猫"), .id = "2", .referrals = "bob"}});
        return FeedAnswer({});
    }};
    RecordingServer ding{[](const RecordedRequest&) { return std::string("{\"errcode\":0}"); }};
    RecordingServer sc{[](const RecordedRequest&) { return std::string("{\"code\":0}"); }};
    testing::AcceptingTarget target;
    fs::path dir, exe;
};

TEST_F(HeadlessRun, OnePassQueriesPushesAndRemembers) {
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;

    auto feeds = feed.requests();
    ASSERT_EQ(feeds.size(), 2u) << out;
    const std::string list = "/v1/list?f=wxapp&wxapp=pelkoapp&order=time&keyword=";
    const std::string q1 = list + "%44%72%75%6D%76%65%6C&offset=0&limit=5&category_name=";
    const std::string q2 = list + "%E7%BB%9D%E5%AF%B9%E5%80%BC&offset=0&limit=5&category_name=";
    for (const std::string& q : {q1, q2}) {
        SCOPED_TRACE(q);
        const RecordedRequest* f = Only(feeds, q);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->requestLine, "GET " + q + " HTTP/1.1");
        EXPECT_EQ(OwnLines(*f, kFeedAgent), (std::vector<std::string>{"Accept: */*", "Referer: " + feed.base() + q,
                                                                     "Accept-Language: zh-cn"}));
        EXPECT_EQ(f->Header("Host"), "127.0.0.1:" + std::to_string(feed.port()));
        EXPECT_TRUE(f->body.empty());
    }

    auto pushes = ding.requests();
    ASSERT_EQ(pushes.size(), 2u);
    ASSERT_TRUE(Only(pushes, U8(u8"\"title\": \"天猫\"")));
    const RecordedRequest* jd = Only(pushes, U8(u8"\"title\": \"京东\""));
    ASSERT_TRUE(jd);
    const RecordedRequest& d = *jd;
    EXPECT_EQ(d.requestLine, "POST /robot/send?access_token=TOKEN HTTP/1.1");
    EXPECT_EQ(OwnLines(d, kDefaultAgent),
              AsSent({"Content-Type:application/json ;charset=utf-8", "Accept: */*",
                      "Referer: " + ding.base() + "/robot/send?access_token=TOKEN", "Accept-Language: zh-cn"}));
    EXPECT_EQ(d.Header("Content-Length"), std::to_string(d.body.size()));
    std::string card = U8(
        u8"{\r\n    \"actionCard\": {\r\n        \"title\": \"京东\", \r\n        \"text\": \"![screenshot]"
        u8"(https://img.example/1.jpg) \r\n- 爆料：alice\r\n- 内容：\r\n好价 \\\"包邮\\\"\r\n\", \r\n"
        u8"        \"btnOrientation\": \"0\", \r\n        \"btns\": [\r\n            {\r\n"
        u8"                \"title\": \"2020-09-13 TIME\", \r\n"
        u8"                \"actionURL\": \"https://deal.example/p/1\"\r\n            },\r\n            {\r\n"
        u8"                \"title\": \"9.9\", \r\n                \"actionURL\": \"https://deal.example/p/1\"\r\n"
        u8"            }\r\n        ]\r\n    }, \r\n    \"msgtype\": \"actionCard\"\r\n}");
    std::string at24 = card, at12 = card;
    at24.replace(at24.find("TIME"), 4, "20:26:40");
    at12.replace(at12.find("TIME"), 4, "08:26:40");
    EXPECT_TRUE(d.body == at24 || d.body == at12) << d.body;

    auto forms = sc.requests();
    ASSERT_EQ(forms.size(), 2u);
    for (const RecordedRequest& form : forms) {
        EXPECT_EQ(form.requestLine, "POST /SCKEY.send HTTP/1.1");
        EXPECT_EQ(OwnLines(form, kDefaultAgent),
                  (std::vector<std::string>{"Accept: */*", "Referer: " + sc.base() + "/SCKEY.send",
                                            "Accept-Language: zh-cn",
                                            "Content-Type: application/x-www-form-urlencoded"}));
    }
    // > 平台：京东
    const RecordedRequest* form = Only(forms, "%3E%20%E5%B9%B3%E5%8F%B0%EF%BC%9A%E4%BA%AC%E4%B8%9C");
    ASSERT_TRUE(form);
    const std::string title = "text=%E5%A5%BD%E4%BB%B7%20%22%E5%8C%85%E9%82%AE%22&desp=";
    EXPECT_EQ(form->body.substr(0, title.size()), title);

    std::string store = ReadFile(dir / u8"已爆料商品.ini");
    EXPECT_NE(store.find("[京东]\r\n1=alice\r\n"), std::string::npos) << store;
    EXPECT_NE(store.find("[天猫]\r\n2=bob\r\n"), std::string::npos) << store;
    EXPECT_NE(out.find("pass: keywords 2"), std::string::npos) << out;
    EXPECT_NE(out.find("new reports 2, accepted 4, waiting 0"), std::string::npos) << out;

    feed.clear();
    ding.clear();
    sc.clear();
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    EXPECT_EQ(feed.requests().size(), 2u);
    EXPECT_TRUE(ding.requests().empty()) << "nothing is pushed twice";
    EXPECT_TRUE(sc.requests().empty());
    EXPECT_NE(out.find("new reports 0, accepted 0, waiting 0"), std::string::npos) << out;
}

// What a run found, with where its pushes stand, newest first; a filter
// set in config.ini keeps its report back, and says so.
TEST_F(HeadlessRun, HistoryPrintsTheReportsFoundNewestFirst) {
    WriteConfig("Drumvel#绝对值", "TOKEN", "");
    // The second keyword's report has the default title.
    std::ofstream(dir / "config.ini", std::ios::binary | std::ios::app) << "[Pelko]\r\n排除词=标题\r\n";
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    EXPECT_EQ(ding.requests().size(), 1u) << out;
    EXPECT_NE(out.find(U8(u8"new: [天猫] 标题 9.9 https://deal.example/p/1 (not pushed: left-out)")), std::string::npos)
        << out;

    ASSERT_EQ(Run("--history 1", &out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(U8(u8" 绝对值 [天猫] 标题 1 | DingTalk filtered (left-out), ServerChan - | "
                          u8"https://deal.example/p/1")),
              std::string::npos)
        << out;
    ASSERT_EQ(Run("--history", &out), 0) << out;
    const size_t second = out.find(U8(u8" 绝对值 ")), first = out.find(" Drumvel ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(second, first) << "newest first: " << out;
    EXPECT_NE(out.find(U8(u8"DingTalk accepted, ServerChan - |")), std::string::npos) << out;
}

// The lines of `out` that hold `needle`.
std::vector<std::string> LinesWith(const std::string& out, const std::string& needle) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.find(needle) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A title and a subtitle holding line breaks and a tab: the report's `new:`
// line and its `--history` row are one line each, the breaks shown as blanks.
TEST_F(HeadlessRun, AReportsLineBreaksStayOnItsLine) {
    RecordingServer titled{[](const RecordedRequest& r) {
        if (r.Target().find("keyword=%44%72%75%6D%76%65%6C&") == std::string::npos) return FeedAnswer({});
        return FeedAnswer({{.mall = U8(u8"京东"), .id = "1", .referrals = "alice",
                            .title = U8(u8"好价\r\n包邮\t到手"), .subtitle = U8(u8"9.9元\r\n券后")}});
    }};
    WriteConfig("Drumvel#绝对值", "TOKEN", "", "1", titled.base());
    std::string out;
    // A Windows program's text streams end each line in CR LF: those are its
    // line ends, and no other CR may be left.
    auto lineEnds = [](std::string text) { return std::regex_replace(text, std::regex("\r\n"), "\n"); };
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    out = lineEnds(out);
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    const auto news = LinesWith(out, " new: ");
    ASSERT_EQ(news.size(), 1u) << out;
    EXPECT_TRUE(news[0].ends_with(U8(u8" new: [京东] 好价 包邮 到手 9.9元 券后 https://deal.example/p/1"))) << out;
    EXPECT_TRUE(LinesWith(out, U8(u8"包邮")) == news) << out;

    ASSERT_EQ(Run("--history", &out), 0) << out;
    out = lineEnds(out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_NE(out.find(U8(
                  u8" Drumvel [京东] 好价 包邮 到手 1 | DingTalk accepted, ServerChan - | https://deal.example/p/1\n")),
              std::string::npos)
        << out;
}

// The list API gives a keyword's rows newest first: `--history` shows the
// newest first inside one pass's answer too.
TEST_F(HeadlessRun, HistoryShowsAnAnswersNewestReportFirst) {
    RecordingServer twoRows{[](const RecordedRequest& r) {
        if (r.Target().find("keyword=%44%72%75%6D%76%65%6C&") == std::string::npos) return FeedAnswer({});
        return FeedAnswer({{.mall = U8(u8"京东"), .id = "3", .referrals = "carol", .title = U8(u8"最新")},
                           {.mall = U8(u8"京东"), .id = "2", .referrals = "bob", .title = U8(u8"较新")},
                           {.mall = U8(u8"京东"), .id = "1", .referrals = "alice", .title = U8(u8"最旧")}});
    }};
    WriteConfig("Drumvel#绝对值", "", "", "1", twoRows.base());
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    ASSERT_EQ(Run("--history", &out), 0) << out;
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    const size_t newest = out.find(U8(u8"最新")), newer = out.find(U8(u8"较新")), oldest = out.find(U8(u8"最旧"));
    ASSERT_NE(oldest, std::string::npos) << out;
    EXPECT_LT(newest, newer) << out;
    EXPECT_LT(newer, oldest) << out;
    ASSERT_EQ(Run("--history 1", &out), 0) << out;
    EXPECT_NE(out.find(U8(u8"最新")), std::string::npos) << out;
}

TEST_F(HeadlessRun, MissingSettingsAreTheDefaults) {
    const std::string services = "[Pelko]\r\n" + target.ConfigLine() + "[Services]\r\nFeedBase=" + feed.base() + "\r\n";
    std::ofstream(dir / "config.ini", std::ios::binary) << services;
    std::string out;
    EXPECT_EQ(Run("--headless --once", &out), 0) << out;
    EXPECT_NE(out.find("keywords 2 (Drumvel, "), std::string::npos) << out;
    auto feeds = feed.requests();
    ASSERT_EQ(feeds.size(), 2u);
    for (const RecordedRequest& f : feeds)
        EXPECT_NE(f.Target().find("&limit=1&"), std::string::npos) << "the default scan count";
    EXPECT_TRUE(ding.requests().empty() && sc.requests().empty()) << "no token, no key: no push";
    EXPECT_EQ(ReadFile(dir / "config.ini"), services) << "a windowless run writes no settings";
}

// config.ini as Notepad (UTF-8, with or without its mark) and Linux editors
// (UTF-8, LF) save it: the keywords in it are the ones asked.
TEST_F(HeadlessRun, Utf8ConfigIsUsed) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string prefix, eol;
    } cases[] = {{"UTF-8, LF", "", "\n"}, {"UTF-8 with the mark, CR LF", mark, "\r\n"}};
    for (const auto& c : cases) {
        feed.clear();
        WriteFile(dir / "config.ini", c.prefix + "[Pelko]" + c.eol + U8(u8"关键词=显卡#内存") + c.eol +
                                          U8(u8"更多推送=") + target.Line() + c.eol +
                                          U8(u8"; 我的设置 🎮") + c.eol + "[Services]" + c.eol +
                                          "FeedBase=" + feed.base() + c.eol);
        std::string out;
        EXPECT_EQ(Run("--headless --once", &out), 0) << c.what << "\n" << out;
        EXPECT_NE(out.find(U8(u8"pass: keywords 2 (显卡, 内存)")), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(feed.requests().size(), 2u) << c.what;
        EXPECT_TRUE(Only(feed.requests(), "keyword=%E6%98%BE%E5%8D%A1&")) << c.what;
    }
}

// A keyword's options never reach the list: it is asked for alone, and its
// own filters keep back what it finds.  A full-width ＃ parts keywords as #
// does; a comma that parts nothing is said on stderr, and the run goes on.
// The last keyword's answer has no rows: what the one before kept back does
// not go out through it.
TEST_F(HeadlessRun, AKeywordsOwnFiltersAndTheSeparatorAsTyped) {
    // Drumvel finds "好价 \"包邮\"", 绝对值 a report with the default title.
    WriteConfig("Drumvel|必含=好价,包邮＃绝对值|排除词=二手,标题＃显卡,牛奶|最低价格=1", "TOKEN", "");
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    const auto feeds = feed.requests();
    ASSERT_EQ(feeds.size(), 3u) << out;
    ASSERT_TRUE(Only(feeds, "keyword=%44%72%75%6D%76%65%6C&"));
    ASSERT_TRUE(Only(feeds, "keyword=%E7%BB%9D%E5%AF%B9%E5%80%BC&"));
    ASSERT_TRUE(Only(feeds, "keyword=%E6%98%BE%E5%8D%A1%2C%E7%89%9B%E5%A5%B6&"));  // 显卡,牛奶
    const auto pushes = ding.requests();
    ASSERT_EQ(pushes.size(), 1u) << out;
    EXPECT_NE(pushes[0].body.find(U8(u8"京东")), std::string::npos);
    EXPECT_NE(out.find("(not pushed: keyword-left-out)"), std::string::npos) << out;
    EXPECT_NE(out.find(U8(u8"config.ini: keyword \"显卡,牛奶\" holds \",\", but the separator is \"#\"")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(U8(u8"config.ini: keyword \"显卡,牛奶\": an option after \"|\" cannot be used")),
              std::string::npos)
        << out;
}

// A scan count that is no number is said, and sent as written: the list
// makes of it what it will, as it always did.
TEST_F(HeadlessRun, AScanCountThatIsNoNumberIsSaid) {
    WriteConfig("Drumvel", "TOKEN", "");
    std::string config = ReadFile(dir / "config.ini");
    config.replace(config.find("扫描数量=5"), std::string("扫描数量=5").size(), "扫描数量=abc");
    WriteFile(dir / "config.ini", config);
    std::string out;
    EXPECT_EQ(Run("--headless --once", &out), 0) << out;
    EXPECT_NE(out.find(U8(u8"config.ini: 扫描数量 \"abc\" is no whole number from 1 up")), std::string::npos) << out;
    ASSERT_EQ(feed.requests().size(), 1u) << out;
    EXPECT_NE(feed.requests()[0].Target().find("&limit=abc&"), std::string::npos) << feed.requests()[0].Target();
}

// Options written after the token's bar are read as the window reads
// them: DingTalk gets the keyword they name alone.  Where the options' key
// holds others, those are read and the ones after the bar are said unread.
TEST_F(HeadlessRun, OptionsAfterTheTokensBarAreReadAsTheWindowReadsThem) {
    WriteConfig("Drumvel#绝对值", "TOKEN|关键词=Drumvel", "");
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    ASSERT_EQ(ding.requests().size(), 1u) << out;
    EXPECT_NE(ding.requests()[0].body.find(U8(u8"京东")), std::string::npos) << "not the Drumvel report";
    EXPECT_EQ(out.find("not read"), std::string::npos) << out;

    fs::remove(dir / U8(u8"已爆料商品.ini"));
    fs::remove(dir / U8(u8"待推送.ini"));
    ding.clear();
    std::string config = ReadFile(dir / "config.ini");
    config.insert(config.find("[Services]"), "钉钉推送选项=关键词=绝对值\r\n");
    WriteFile(dir / "config.ini", config);
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    ASSERT_EQ(ding.requests().size(), 1u) << out;
    EXPECT_NE(ding.requests()[0].body.find(U8(u8"天猫")), std::string::npos) << "not the 绝对值 report";
    EXPECT_NE(out.find(U8(u8"config.ini: 推送: the options after its \"|\" (关键词=Drumvel) are not read: those of "
                          u8"钉钉推送选项 are (关键词=绝对值)")),
              std::string::npos)
        << out;
}

// A pause that is none (empty, 0, no number) is said with the pause taken
// instead: never a request a second to the site without a word.
TEST_F(HeadlessRun, APauseThatIsNoneIsSaidWithThePauseTaken) {
    const struct {
        const char* value;
        const char8_t* says;
    } cases[] = {{"", u8"config.ini: 间隔时间 is empty: waiting 3 s between passes (the default)"},
                 {"0", u8"config.ini: 间隔时间 \"0\" is no number of seconds from 1 up: waiting 3 s"}};
    for (const auto& c : cases) {
        WriteConfig("Drumvel", "TOKEN", "", c.value);
        std::string out;
        EXPECT_EQ(Run("--headless --once", &out), 0) << out;
        EXPECT_NE(out.find(U8(c.says)), std::string::npos) << out;
    }
}

// A file that is neither encoding, or mixes them, is no file of defaults:
// the run does not start, and says which line to look at.
TEST_F(HeadlessRun, RefusedConfigStopsTheStartNamingTheLine) {
    WriteFile(dir / "config.ini", "[Pelko]\r\n关键词=显卡\r\n" + U8(u8"排除词=二手") + "\r\n[Services]\r\nFeedBase=" +
                                      feed.base() + "\r\n");
    std::string out;
    EXPECT_EQ(Run("--headless --once", &out), 5) << out;
    // The folder as the program names it (under wine with a drive letter).
    EXPECT_NE(out.find("config.ini line 3 is UTF-8 while the rest of the file is GBK"), std::string::npos) << out;
    EXPECT_NE(out.find(dir.filename().string()), std::string::npos) << out;
    EXPECT_NE(out.find("not started"), std::string::npos) << out;
    EXPECT_TRUE(feed.requests().empty()) << "nothing asked, not even with the built-in keywords";
}

// An editor or a deploy tool replacing config.ini leaves it missing or
// empty for a moment, and a file saved wrongly is refused: the run goes on
// with the settings read before, says so once, and takes a whole file again.
TEST_F(HeadlessRun, ReloadKeepsTheLastGoodSettingsWhileTheFileIsGoneEmptyOrRefused) {
    const fs::path config = dir / "config.ini";
    // Each state in one rename, so that no pass reads a file half written.
    auto put = [&](const std::string& bytes) {
        WriteFile(dir / "config.next", bytes);
        fs::rename(dir / "config.next", config);
    };
    WriteConfig("显卡", "", "");
    testing::Program p(exe, {"--headless"});
    const std::string keeping = "keeping the settings read before";
    auto waitFor = [&](const std::string& what, size_t count) {
        for (auto due = testing::Clock::now() + std::chrono::seconds(15); testing::Clock::now() < due;) {
            if (p.Times(what).size() >= count) return true;
            usleep(20000);
        }
        return false;
    };
    const std::string gpu = U8(u8"pass: keywords 1 (显卡)");
    ASSERT_TRUE(waitFor(gpu, 1)) << p.Output();

    put("");
    ASSERT_TRUE(waitFor(keeping, 1)) << p.Output();
    EXPECT_NE(p.Output().find("config.ini has no section [Pelko]: " + keeping), std::string::npos) << p.Output();
    size_t passes = p.Passes();
    ASSERT_TRUE(p.WaitForPasses(passes + 2, std::chrono::seconds(15))) << p.Output();
    fs::remove(config);
    passes = p.Passes();
    ASSERT_TRUE(p.WaitForPasses(passes + 2, std::chrono::seconds(15))) << p.Output();
    EXPECT_EQ(p.Times(keeping).size(), 1u) << "said once until a good read: " << p.Output();
    EXPECT_EQ(p.Times(" pass: ").size(), p.Times(gpu).size()) << p.Output();

    put(U8(u8"[Pelko]\n关键词=内存\n间隔时间=1\n[Services]\nFeedBase=") + feed.base() + "\n");
    const std::string memory = U8(u8"pass: keywords 1 (内存)");
    ASSERT_TRUE(waitFor(memory, 1)) << p.Output();

    put("[Pelko]\r\n关键词=显卡\r\n" + U8(u8"排除词=二手") + "\r\n");
    ASSERT_TRUE(waitFor(keeping, 2)) << p.Output();
    EXPECT_NE(p.Output().find("config.ini line 3 is UTF-8"), std::string::npos) << p.Output();
    passes = p.Passes();
    ASSERT_TRUE(p.WaitForPasses(passes + 1, std::chrono::seconds(15))) << p.Output();
    const int status = p.Stop(SIGTERM, std::chrono::milliseconds(5000));
    // Under a launcher the signal ends the launcher, not the program's own way.
    if (Env("PELKO_E2E_LAUNCHER", "").empty()) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << p.Output();
    }

    EXPECT_EQ(p.Times(" pass: ").size(), p.Times(gpu).size() + p.Times(memory).size()) << p.Output();
    EXPECT_EQ(p.Output().find("Drumvel"), std::string::npos) << "the built-in keywords were used: " << p.Output();
    for (const RecordedRequest& r : feed.requests())
        EXPECT_EQ(r.Target().find("keyword=%44%72%75%6D%76%65%6C&"), std::string::npos) << r.Target();
}

// A single pass that reached the list for no keyword says so in its status,
// for a caller (a timer, a script) to see; one keyword answered is enough.
TEST_F(HeadlessRun, OnceExitsWithFourWhenEveryKeywordFailed) {
    struct Case {
        const char* keywords;
        int status;
    } cases[] = {{"gone#missing", 4}, {"Drumvel#gone", 0}};
    RecordingServer patchy{[](const RecordedRequest& r) {
        if (r.Target().find("keyword=%44%72%75%6D%76%65%6C&") != std::string::npos) return FeedAnswer({});
        return std::string("<html>502 Bad Gateway</html>");
    }};
    for (const Case& c : cases) {
        WriteConfig(c.keywords, "", "");
        std::string config = ReadFile(dir / "config.ini");
        config.replace(config.find(feed.base()), feed.base().size(), patchy.base());
        WriteFile(dir / "config.ini", config);
        std::string out;
        EXPECT_EQ(Run("--headless --once", &out), c.status) << c.keywords << "\n" << out;
    }
}

// A run that would ask for nothing or push nowhere (the file a first install
// leaves names no target) does not start: its first line says what to fill
// in, and its status is one a service manager is told not to restart on.
// A run as root leaves the files it made to root; the service's own user
// then may not write them.  Its run says so as a permission (not as a full
// disk), with the owner and the command that gives the folder back, and
// does not start: pushing what it could not keep, it would push the same
// reports again at every start.  As root the second run is another user's
// (nobody's); otherwise the files are made read-only.
TEST_F(HeadlessRun, FilesOfAnotherUserStopTheStartWithTheFix) {
    if (!Env("PELKO_E2E_LAUNCHER", "").empty()) GTEST_SKIP() << "POSIX permissions";
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    const size_t pushed = ding.requests().size() + sc.requests().size();
    ASSERT_GT(pushed, 0u);
    std::string as, owner;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);  // the service's folder is its own
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        owner = "root";
    } else {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "config.ini" && entry.is_regular_file())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
        owner = ::getpwuid(::geteuid())->pw_name;
    }
    // Two starts: neither pushes.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(Run("--headless --once", &out, "C", as), 1) << out;
        EXPECT_NE(out.find("permission denied (it belongs to " + owner + ")"), std::string::npos) << out;
        EXPECT_NE(out.find("chown -R "), std::string::npos) << out;
        EXPECT_NE(out.find(dir.string()), std::string::npos) << out;
        EXPECT_NE(out.find("monitoring did not start"), std::string::npos) << out;
        EXPECT_EQ(out.find("free some space"), std::string::npos) << out;
    }
    EXPECT_EQ(ding.requests().size() + sc.requests().size(), pushed) << "nothing pushed again";
}

TEST_F(HeadlessRun, NothingToDoIsSaidFirstAndEndsTheRunWithSeven) {
    struct Case {
        const char* what;
        std::string pelko;  // section Pelko; "-": no config.ini at all
        const char8_t* says;
    } cases[] = {
        {"no keyword", "关键词=\r\n" + target.ConfigLine(), u8"sets no keyword; fill in 关键词="},
        {"separators alone", "关键词=#\r\n" + target.ConfigLine(), u8"sets no keyword;"},
        {"no target", "关键词=Drumvel\r\n推送=\r\nServer酱=\r\n", u8"sets no push target; fill in a push target"},
        // Targets filled in that cannot be used: each named, with what is wrong.
        {"a line that names none", "关键词=Drumvel\r\n更多推送=not-a-target\r\n",
         u8"sets no push target that can be used: 更多推送 has 1 line that cannot be used: line 1 not-…: no push "
         u8"address known"},
        {"a line of no known kind", "关键词=Drumvel\r\n更多推送=foo:bar\r\n", u8"line 1 foo…: no push address known"},
        {"a line whose options cannot be read", "关键词=Drumvel\r\n更多推送=pushplus:TTTTTTTT|颜色=红\r\n",
         u8"sets no push target that can be used: 更多推送 has 1 line that cannot be used: line 1 push…: \"颜色\" is "
         u8"no option"},
        {"a token whose options cannot be read", "关键词=Drumvel\r\n推送=TOKEN\r\n钉钉推送选项=颜色=红\r\n",
         u8"sets no push target that can be used: 钉钉推送: the options after \"|\" cannot be used: \"颜色\" is no "
         u8"option"},
        {"no keyword, and a line that cannot be used", "关键词=\r\n更多推送=foo:bar\r\n",
         u8"sets no keyword, and no push target that can be used: "},
        {"neither", "关键词=\r\n", u8"sets no keyword and no push target; fill in 关键词= and a push target"},
        {"no file", "-", u8"there is no config.ini at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "config.ini");
        if (c.pelko != "-")
            WriteFile(dir / "config.ini", "[Pelko]\r\n" + c.pelko + "[Services]\r\nFeedBase=" + feed.base() + "\r\n");
        for (const char* args : {"--headless --once", "--headless"}) {
            std::string out;
            EXPECT_EQ(Run(args, &out), 7) << args << "\n" << out;
            EXPECT_EQ(out.rfind("pelko-monitor: not started: ", 0), 0u) << out;
            EXPECT_NE(out.find(U8(c.says)), std::string::npos) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        }
    }
    EXPECT_TRUE(feed.requests().empty());
}

TEST_F(HeadlessRun, CommandLine) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "--headless"},
        {"--version", 0, "pelko-monitor "},
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--once", 2, "--once needs --headless"},
        {"--history 0", 2, "--history takes a number of reports from 1 to 100000, not '0'"},
        {"--history x2", 2, "not 'x2'"},
        {"--headless --history", 2, "--history runs on its own"},
        {"--history", 0, "no reports found yet"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.args, &out), c.status) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}

// A test push from the command line: every target's answer, failures
// first and masked, and a status a script can test.  The messages count in
// the targets' paces, which the outbox keeps for the run of the folder.
TEST_F(HeadlessRun, TestPushSaysEachTargetsAnswer) {
    RecordingServer refusing{[](const RecordedRequest&) {
        return std::string("{\"code\":40001,\"message\":\"bad key SCKEY\"}");
    }};
    WriteConfig("Drumvel", "TOKEN", "SCKEY");
    std::string config = ReadFile(dir / "config.ini");
    config.replace(config.find(sc.base()), sc.base().size(), refusing.base());
    WriteFile(dir / "config.ini", config);
    std::string out;
    EXPECT_EQ(Run("--test-push", &out), 6) << out;
    EXPECT_TRUE(feed.requests().empty()) << "a test asks no keyword";
    ASSERT_EQ(ding.requests().size(), 1u) << out;
    EXPECT_EQ(refusing.requests().size(), 1u) << out;
    const size_t refused = out.find(U8(u8"test push: ServerChan SC…: 40001 bad key SC…"));
    const size_t accepted = out.find(U8(u8"test push: DingTalk TO… accepted"));
    EXPECT_NE(refused, std::string::npos) << out;
    EXPECT_NE(out.find(U8(u8"(the SendKey is not valid: check the SendKey in Server酱)")), std::string::npos) << out;
    EXPECT_LT(refused, accepted) << "failures first: " << out;
    EXPECT_EQ(out.find("SCKEY"), std::string::npos) << "masked: " << out;
    const std::string outbox = ReadFile(dir / U8(u8"待推送.ini"));
    EXPECT_NE(outbox.find("[Pace]"), std::string::npos) << outbox;
    EXPECT_NE(outbox.find("dingtalk."), std::string::npos) << "the robot's minute counts it: " << outbox;

    WriteConfig("Drumvel", "TOKEN", "");
    EXPECT_EQ(Run("--test-push", &out), 0) << out;
    EXPECT_NE(out.find(U8(u8"test push: DingTalk TO… accepted")), std::string::npos) << out;
    // Refused on its own, the test message was not taken all the same.
    RecordingServer tooLong{[](const RecordedRequest&) {
        return std::string("{\"errcode\":460101,\"errmsg\":\"message too long, exceed 20000 bytes\"}");
    }};
    config = ReadFile(dir / "config.ini");
    config.replace(config.find(ding.base()), ding.base().size(), tooLong.base());
    WriteFile(dir / "config.ini", config);
    EXPECT_EQ(Run("--test-push", &out), 6) << out;
    EXPECT_NE(out.find("the test message was refused"), std::string::npos) << out;
    EXPECT_EQ(tooLong.requests().size(), 1u) << out;
    WriteConfig("Drumvel", "", "");
    WriteFile(dir / "config.ini", target.LeftOut(ReadFile(dir / "config.ini")));
    EXPECT_EQ(Run("--test-push", &out), 6) << out;
    EXPECT_NE(out.find("test push: no push target set"), std::string::npos) << out;
    EXPECT_EQ(Run("--headless --test-push", &out), 2) << out;
}

// A test push while a service runs the folder: the service keeps the
// paces, so the test's messages are left for it and count there, whatever
// the answer (here the message DingTalk took is in the robot's minute, and
// the answer that the day's quota is spent holds ServerChan).
TEST_F(HeadlessRun, TestPushWhileAServiceRunsCountsInTheServicesPace) {
    if (!Env("PELKO_E2E_LAUNCHER", "").empty()) GTEST_SKIP() << "the service is stopped by a signal, a POSIX matter";
    RecordingServer quota{[](const RecordedRequest&) {
        return U8(u8"{\"code\":40001,\"message\":\"[AUTH]超过当天的发送次数限制[5]\"}");
    }};
    WriteConfig("Quietword", "TOKEN", "SCKEY");
    std::string config = ReadFile(dir / "config.ini");
    config.replace(config.find(sc.base()), sc.base().size(), quota.base());
    WriteFile(dir / "config.ini", config);
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execl(exe.c_str(), exe.c_str(), "--headless", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 250 && feed.requests().empty(); ++i) usleep(20000);
    ASSERT_FALSE(feed.requests().empty());
    std::string out;
    EXPECT_EQ(Run("--test-push", &out), 6) << out;
    EXPECT_EQ(quota.requests().size(), 1u) << out;
    const fs::path mailbox = dir / U8(u8"待推送.ini-pace");
    ASSERT_TRUE(fs::exists(mailbox)) << "the note was not left for the service";
    // Taken at the service's next round: a pass a second.
    for (int i = 0; i < 250 && fs::file_size(mailbox) > 0; ++i) usleep(20000);
    EXPECT_EQ(fs::file_size(mailbox), 0u) << "the service did not take the note";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string outbox = ReadFile(dir / U8(u8"待推送.ini"));
    std::smatch held;
    ASSERT_TRUE(std::regex_search(outbox, held, std::regex("serverchan\\.[^.\r\n]+\\.held=([0-9]+)"))) << outbox;
    EXPECT_GT(std::stoll(held[1]), 0) << "the service does not hold ServerChan: " << outbox;
    EXPECT_TRUE(std::regex_search(outbox, std::regex("dingtalk\\.[^.\r\n]+\\.sent=[0-9]+")))
        << "the message DingTalk took is not in its minute: " << outbox;
    EXPECT_EQ(quota.requests().size(), 1u);
    EXPECT_EQ(ding.requests().size(), 1u);
}

// Quiet hours around this minute: the phone's ServerChan keeps the report
// in the outbox, through a second run inside them, while the group's robot
// gets it at once; a run after they ended sends it.
TEST_F(HeadlessRun, QuietHoursHoldThePhoneAcrossRunsAndItGetsWhatWaitedAfter) {
    auto range = [](int fromMinutes, int toMinutes) {
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        auto at = [&](int shift) {
            const int m = ((local.tm_hour * 60 + local.tm_min + shift) % 1440 + 1440) % 1440;
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02d:%02d", m / 60, m % 60);
            return std::string(buf);
        };
        return at(fromMinutes) + "-" + at(toMinutes);
    };
    auto configure = [&](const std::string& quiet) {
        WriteConfig("Drumvel", "TOKEN", "SCKEY");
        std::string config = ReadFile(dir / "config.ini");
        config.replace(config.find("[Services]"), 0, "免打扰=" + quiet + "\r\n");
        WriteFile(dir / "config.ini", config);
    };
    const std::string outbox = U8(u8"待推送.ini");
    configure(range(-2, 3));
    for (int run = 0; run < 2; ++run) {
        std::string out;
        ASSERT_EQ(Run("--headless --once", &out), 0) << out;
        EXPECT_EQ(ding.requests().size(), 1u) << "the group's robot keeps no quiet hours: " << out;
        EXPECT_EQ(sc.requests().size(), 0u) << "run " << run << ": " << out;
        if (run == 0) {
            EXPECT_NE(out.find("quiet hours: holding ServerChan until "), std::string::npos) << out;
        }
        EXPECT_NE(ReadFile(dir / outbox).find("target=serverchan"), std::string::npos) << ReadFile(dir / outbox);
    }
    configure(range(-10, -5));
    std::string out;
    ASSERT_EQ(Run("--headless --once", &out), 0) << out;
    ASSERT_EQ(sc.requests().size(), 1u) << out;
    EXPECT_NE(sc.requests()[0].body.find("%E4%BA%AC%E4%B8%9C"), std::string::npos) << "the shop is not in: " << sc.requests()[0].body;
    EXPECT_EQ(ReadFile(dir / outbox).find("target=serverchan"), std::string::npos) << ReadFile(dir / outbox);
    EXPECT_EQ(ding.requests().size(), 1u);
}

TEST_F(HeadlessRun, TerminationEndsAWaitingRunPromptly) {
    std::string launcher = Env("PELKO_E2E_LAUNCHER", "");
    if (!launcher.empty()) GTEST_SKIP() << "signals are a POSIX matter";
    WriteConfig("Drumvel", "", "", "600");
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execl(exe.c_str(), exe.c_str(), "--headless", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 200 && feed.requests().empty(); ++i) usleep(20000);
    ASSERT_FALSE(feed.requests().empty());
    usleep(200000);
    auto start = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(feed.requests().size(), 1u) << "the 600 s wait was not sat out";
}

TEST_F(HeadlessRun, InterruptBreaksOffAHungRequest) {
    // The list API takes the request and never answers; only the stop can
    // end the pass before the transport's 30 s idle limit.
    std::string launcher = Env("PELKO_E2E_LAUNCHER", "");
    if (!launcher.empty()) GTEST_SKIP() << "signals are a POSIX matter";
    RecordingServer silent{[](const RecordedRequest&) { return testing::LoopbackServer::kHold; }};
    std::ofstream(dir / "config.ini", std::ios::binary)
        << "[Pelko]\r\n关键词=Drumvel#绝对值\r\n扫描数量=5\r\n间隔时间=600\r\n分割符号=#\r\n推送=\r\nServer酱=\r\n"
        << target.ConfigLine() << "[Services]\r\nFeedBase=" << silent.base() << "\r\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        execl(exe.c_str(), exe.c_str(), "--headless", nullptr);
        _exit(127);
    }
    close(out[1]);
    // Both keywords are asked at once.
    for (int i = 0; i < 250 && silent.requests().size() < 2; ++i) usleep(20000);
    ASSERT_EQ(silent.requests().size(), 2u);
    usleep(300000);  // well inside the request
    auto start = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    auto took = std::chrono::steady_clock::now() - start;
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
    // Far below the idle limit, whatever the machine's load.
    EXPECT_LT(took, std::chrono::seconds(15)) << said;
    EXPECT_EQ(silent.requests().size(), 2u) << "something was asked after the stop";
    // A stop is no failure of the site's: the keyword broken off is not counted.
    EXPECT_EQ(said.find("keyword failed"), std::string::npos) << said;
    EXPECT_EQ(said.find("cancelled"), std::string::npos) << said;
    EXPECT_NE(said.find("pass: keywords 0 ()"), std::string::npos) << said;
    EXPECT_NE(said.find("stopped on request; no delivery waits"), std::string::npos) << said;
    std::printf("stop during a hung request: ended after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// One language a run: English under the C locale, Chinese under a Chinese
// one, the user's own words (keywords, titles, file names, config keys and a
// service's answer) left as they are in both.
TEST_F(HeadlessRun, EachRunSpeaksOneLanguage) {
    RecordingServer refusing{
        [](const RecordedRequest&) { return std::string("{\"code\":40001,\"message\":\"bad key SCKEY\"}"); }};
    auto refusingKey = [&] {
        WriteConfig("Drumvel#绝对值", "TOKEN", "SCKEY");
        std::string config = ReadFile(dir / "config.ini");
        config.replace(config.find(sc.base()), sc.base().size(), refusing.base());
        WriteFile(dir / "config.ini", config);
    };
    auto badLines = [&] {
        WriteConfig("Drumvel", "TOKEN", "");
        std::string config = ReadFile(dir / "config.ini");
        config.insert(config.find("[Services]"), "更多推送=bark: zzz\r\n");
        WriteFile(dir / "config.ini", config);
    };
    auto noKeyword = [&] { WriteConfig("", "TOKEN", ""); };
    struct Case {
        const char* what;
        std::function<void()> config;
        const char* args;
        int status;
        const char8_t* english;  // a line each language must say
        const char8_t* chinese;
    } cases[] = {
        {"a pass with a refusing target", refusingKey, "--headless --once", 0, u8"delivery failed: ServerChan",
         u8"推送失败: Server酱"},
        {"advice", refusingKey, "--headless --once", 0, u8"(the SendKey is not valid", u8"(SendKey无效"},
        // config.ini holds them on one line: each is named by itself, not by a line.
        {"bad push lines", badLines, "--headless --once", 0, u8"that cannot be used: ba…: the Bark key is empty",
         u8"不能用, 不会推送: ba…: Bark 的 key 是空的"},
        {"nothing to do", noKeyword, "--headless --once", 7, u8"not started: ", u8"没有开始: "},
        {"test push", refusingKey, "--test-push", 6, u8"test push: ServerChan", u8"测试推送: Server酱"},
        // A line that cannot be read did not take the message either.
        {"test push with bad lines", badLines, "--test-push", 6, u8"ba…: the Bark key is empty",
         u8"ba…: Bark 的 key 是空的"},
        {"test push without config.ini", [] {}, "--test-push", 6, u8"test push: there is no config.ini at",
         u8"config.ini 不存在"},
        {"help", [] {}, "--help", 0, u8"Usage: pelko-monitor", u8"用法: pelko-monitor"},
        {"a command line that cannot be run", [] {}, "--bogus", 2, u8"unknown option '--bogus'",
         u8"没有这个选项: '--bogus'"},
    };
    // What a run may hold in Chinese whatever its language, longest first.
    const char8_t* userWords[] = {u8"登录系统时自动启动", u8"已爆料商品.ini", u8"开始监控", u8"待推送.ini", u8"更多推送", u8"Server酱", u8"关键词", u8"扫描数量", u8"推送",
                                  u8"绝对值",     u8"京东",     u8"天猫",     u8"好价",   u8"包邮",     u8"标题"};
    const std::regex englishWords(
        R"(\b(the|is|not|no|and|of|failed|delivery|pass|keyword|keywords|accepted|running|started|retry|waits|cannot|line|lines|test)\b)");
    for (const Case& c : cases) {
        for (const char* lang : {"C", "zh_CN.UTF-8"}) {
            const bool chinese = lang[0] == 'z';
            // The Windows program takes its language from the user's Windows
            // language, which no variable of the shell sets for it.
            if (chinese && !testing::Launcher().empty()) continue;
            SCOPED_TRACE(std::string(c.what) + " under LANG=" + lang);
            for (const auto& file : fs::directory_iterator(dir))
                if (file.path() != exe) fs::remove_all(file.path());
            c.config();
            std::string out;
            EXPECT_EQ(Run(c.args, &out, lang), c.status) << out;
            EXPECT_NE(out.find(U8(chinese ? c.chinese : c.english)), std::string::npos) << out;
            if (chinese) {
                // Option names (--test-push) are no words of a language.
                const std::string said = std::regex_replace(out, std::regex("--[a-z-]+"), "");
                std::smatch m;
                EXPECT_FALSE(std::regex_search(said, m, englishWords)) << "\"" << m.str() << "\" in\n" << out;
                continue;
            }
            std::string rest = out;
            for (const char8_t* w : userWords)
                for (size_t at; (at = rest.find(U8(w))) != std::string::npos;) rest.erase(at, U8(w).size());
            // U+3000 to U+9FFF and the full-width forms; "…" is no Chinese.
            bool cjk = false;
            for (size_t i = 0; i + 1 < rest.size(); ++i) {
                const auto lead = static_cast<unsigned char>(rest[i]), next = static_cast<unsigned char>(rest[i + 1]);
                cjk = cjk || (lead >= 0xE3 && lead <= 0xE9) || (lead == 0xEF && (next == 0xBC || next == 0xBD));
            }
            EXPECT_FALSE(cjk) << "Chinese outside the user's words:\n" << out;
        }
    }
}

}  // namespace
}  // namespace pelko
