#include "app/words.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// Each file's trouble is said as the user has always read it: which file,
// what went wrong, and what is kept meanwhile.
TEST(Words, TroubleNamesTheFileAndWhatIsKeptMeanwhile) {
    using Problem = event::Trouble::Problem;
    struct Case {
        event::Trouble trouble;
        Text said;
    };
    const Case cases[] = {
        {{Problem::None, RunFile::Outbox, {}}, ""},
        {{Problem::Unwritable, RunFile::Outbox, {}},
         "待推送.ini 写不进去 (磁盘满或不可写): 新爆料的推送和标记暂存在内存里, 请腾出空间, 别关掉程序"},
        {{Problem::Unwritable, RunFile::Store, {}},
         "已爆料商品.ini 写不进去 (磁盘满或不可写): 新爆料的标记暂存在内存里, 请腾出空间"},
        {{Problem::UnreadableEntries, RunFile::Outbox, {"12", "ab"}},
         "待推送.ini 里有读不懂的条目, 原样留在文件里没有发送: [12, ab]"},
    };
    for (const Case& c : cases) EXPECT_EQ(words::Trouble(c.trouble), c.said) << c.said;
}

// An option after a bar that cannot be read is told with what was typed and
// the options its place takes, a keyword's and a push target's each their own.
TEST(Words, AnUnreadOptionSaysWhatWasTypedAndWhatCanBe) {
    struct Case {
        Text keywords;  // read as the keyword box; empty: `target` is read as a line of 更多推送
        Text target;
        Text chinese, english;
    };
    const Case cases[] = {
        {"显卡|4090", "", "\"4090\" 应写成 名称=值, 如 最高价格=3000", "\"4090\" is written name=value, as in 最高价格=3000"},
        {"显卡|最高价格=三千", "", "最高价格 \"三千\" 不是数字", "最高价格 \"三千\" is no number"},
        {"显卡|排除词=", "", "排除词= 后面没有词", "排除词= names no word"},
        {"显卡|最低价格=1", "", "不认得 \"最低价格\": 可写 最高价格、必含、排除词",
         "\"最低价格\" is no option: 最高价格, 必含 or 排除词"},
        {"|必含=4090", "", "选项前面没有关键词", "options without a keyword before them"},
        {"", "bark:b|关键词", "\"关键词\" 应写成 名称=值, 如 关键词=奶粉,纸尿裤",
         "\"关键词\" is written name=value, as in 关键词=奶粉,纸尿裤"},
        {"", "bark:b|关键词=", "关键词= 后面没有关键词", "关键词= names no keyword"},
        {"", "bark:b|最高价格=三百", "最高价格 \"三百\" 不是数字", "最高价格 \"三百\" is no number"},
        {"", "bark:b|免打扰=也许", "免打扰 应写成 是 或 否", "免打扰 is written 是 (yes) or 否 (no)"},
        {"", "bark:b|价格=3", "不认得 \"价格\": 可写 关键词、最高价格、免打扰", "\"价格\" is no option: 关键词, 最高价格 or 免打扰"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        OptionProblem problem;
        if (c.target.empty()) {
            const KeywordList list = ReadKeywords(c.keywords, "#");
            ASSERT_EQ(list.doubts.size(), 1u);
            problem = list.doubts[0].problem;
        } else {
            const TargetLines lines = ReadTargetLines(c.target);
            ASSERT_EQ(lines.problems.size(), 1u);
            problem = lines.problems[0].options;
        }
        EXPECT_EQ(words::OptionProblemText(problem), c.chinese);
        EXPECT_EQ(words::OptionProblemText(problem, Language::English), c.english);
    }
    // Where it stands comes first, the address masked.
    EXPECT_EQ(words::TargetLinesProblem(ReadTargetLines("bark:b|免打扰=也许").problems),
              "更多推送里有1行不能用, 不会推送:\n第1行 bar…: 免打扰 应写成 是 或 否");
}

TEST(Words, RefusedNamesTheFolderOnALineOfItsOwn) {
    EXPECT_EQ(words::Refused({"D:\\数据"}), "这个文件夹已有另一个监控在运行，请先停止它：\nD:\\数据");
}

// A keyword that read back says so in a headless run's log; older reports
// left unread are a warning, in either language.
TEST(Words, ReadingBackIsLoggedAndWhatWasLeftUnreadIsAWarning) {
    using Tone = words::Line::Tone;
    struct Case {
        event::ReadBack told;
        Language language;
        Text said;
        Tone tone;
    };
    const Case cases[] = {
        {{.keyword = "显卡", .pages = 4, .rows = 35}, Language::Chinese, "显卡: 往回读了 4 页, 新爆料 35 条", Tone::Plain},
        {{.keyword = "显卡", .pages = 2, .rows = 12, .older = 8}, Language::English,
         "显卡: read back 2 pages, 12 new reports, 8 older than a day taken as seen", Tone::Plain},
        {{.keyword = "显卡", .pages = 10, .rows = 100, .cutShort = true}, Language::Chinese,
         "显卡: 超过 100 条新爆料, 更早的没有读取", Tone::Warning},
        {{.keyword = "显卡", .pages = 3, .rows = 20, .cutShort = true, .failure = ReadStoredFailure("HTTP 502")}, Language::English,
         "显卡: 20 new reports, then a page failed; older ones were not read: HTTP 502", Tone::Warning},
    };
    for (const Case& c : cases) {
        const words::Line line = words::HeadlessLine(c.told, c.language);
        EXPECT_EQ(line.text, c.said);
        EXPECT_EQ(line.tone, c.tone) << c.said;
    }
}

// Where the files are and why, as a run's first line and --help say it: one
// folder for both or two, in either language.
TEST(Words, FoldersInUseNameTheFoldersAndWhyThose) {
    struct Case {
        DataFolders folders;
        Language language;
        Text said;
    };
    const Case cases[] = {
        {{"data", "data", FolderSource::Option}, Language::English, "data folder data (given by --dir)"},
        {{"data", "data", FolderSource::Environment}, Language::Chinese, "数据文件夹 data (由 PELKO_DIR 指定)"},
        {{"data", "data", FolderSource::Program}, Language::English, "data folder data (beside the program)"},
        {{"conf", "state", FolderSource::UserFolders}, Language::English,
         "settings in conf, state in state (the user's config and state folders)"},
        {{"conf", "state", FolderSource::UserFolders}, Language::Chinese,
         "设置在 conf, 状态在 state (用户的配置和状态文件夹)"},
    };
    for (const Case& c : cases) EXPECT_EQ(words::FoldersInUse(c.folders, c.language), c.said) << c.said;
}

// A failed request is told with what its cause means and where, in the
// run's language: a keyword's query by the list's host, a push by its
// service's, and a test, which is never sent again, without a later try.
TEST(Words, AFailureSaysWhatItsCauseMeansInTheRunsLanguage) {
    using Cause = Failure::Cause;
    Services services;
    services.feed = "https://list.example";
    services.bases["DingTalkBase"] = "http://127.0.0.1:9";
    struct Case {
        MonitorEvent told;
        Language language;
        Text said;
    };
    const Case cases[] = {
        {event::KeywordFailed{"显卡", FailureOf(Cause::Resolve, "Couldn't resolve host name")}, Language::Chinese,
         "关键词查询失败: 显卡: Couldn't resolve host name (找不到服务器 list.example: 请检查网络连接和 DNS)"},
        {event::KeywordFailed{"显卡", FailureOf(Cause::Tls, "SSL peer certificate was not OK")}, Language::English,
         "keyword failed: 显卡: SSL peer certificate was not OK (the secure connection to list.example failed: check "
         "the computer's clock and the proxy settings)"},
        {event::KeywordFailed{"显卡", StatusFailure(429)}, Language::English,
         "keyword failed: 显卡: HTTP 429 (list.example finds the requests too many: make the interval longer)"},
        {event::KeywordFailed{"显卡", FailureOf(Cause::Timeout, "no data for 2000 ms")}, Language::Chinese,
         "关键词查询失败: 显卡: no data for 2000 ms (list.example 回答太慢: 网络慢或服务忙, 稍后会自动重试)"},
        // A box's service is named by its host, whose 5xx is its own trouble.
        {event::DeliveryFailed{{kDingTalkBox, {}, StatusFailure(502)}}, Language::Chinese,
         "推送失败: 钉钉 [] : HTTP 502; 重试 下一轮 (127.0.0.1 出错了: 服务暂时有问题, 稍后会自动重试)"},
        {event::DeliveryFailed{{kDingTalkBox, {}, FailureOf(Cause::Connect, "Couldn't connect to server")}},
         Language::English,
         "delivery failed: DingTalk [] : Couldn't connect to server; retry at the next pass (cannot connect to "
         "127.0.0.1: check the network, the proxy or the firewall)"},
    };
    for (const Case& c : cases) EXPECT_EQ(words::HeadlessLine(c.told, c.language, &services).text, c.said);

    // A test is sent once: its words promise no later try.
    TestPushAnswer slow{kServerChanBox, "Server酱 SCT1…", false, FailureOf(Cause::Timeout, "no data for 2000 ms")};
    const std::vector<words::Line> lines = words::TestPushLines({slow}, Language::English);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "test push: ServerChan SCT1…: no data for 2000 ms (ServerChan answers too slowly: the "
                             "network is slow or the service busy)");
}

}  // namespace
}  // namespace pelko
