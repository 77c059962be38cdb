#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "config/paths.h"
#include "notify/target_lines.h"
#include "support/fake_window.h"
#include "support/feed_answer.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"
#include "storage/ini.h"

namespace pelko {
namespace {

using testing::FakeWindow;
using testing::U8;

// The boxes in file order, with the key each one is stored under.
const std::vector<std::pair<Control, Text>> kBoxes = {
    {Control::编辑框_关键词, "关键词"},     {Control::编辑框_扫描数量, "扫描数量"},
    {Control::编辑框_间隔时间, "间隔时间"}, {Control::编辑框_分割符号, "分割符号"},
    {Control::编辑框_推送, "推送"},         {Control::编辑框_Server酱, "Server酱"},
    {Control::编辑框_钉钉加签, "钉钉加签"}, {Control::编辑框_排除词, "排除词"},
    {Control::编辑框_最高价格, "最高价格"}, {Control::选择框_首轮不推, "新关键词首轮不推"},
    {Control::编辑框_更多推送, "更多推送"},
};

class SettingsTest : public ::testing::Test {
protected:
    // Distinct texts, so a box filled from the wrong key shows.
    // Every box its own text; the highest price a number, as 保存设置 takes only that.
    void FillBoxes(FakeWindow& w, const Text& prefix) {
        for (auto& [box, key] : kBoxes) w.texts[box] = prefix + key;
        w.texts[Control::编辑框_最高价格] = ToText(static_cast<int>(prefix.size()) + 99);
    }

    testing::TempDirectory dir;
    FakeWindow window;
};

#ifndef _WIN32
// config.ini holds the tokens and the secret: a new one is the user's alone,
// one the user made readable to a group stays so.
TEST_F(SettingsTest, SaveCreatesConfigForTheUserAloneAndKeepsAnExistingMode) {
    const mode_t oldMask = ::umask(022);
    FillBoxes(window, "v-");
    SaveSettings(window, dir.config());
    const std::string path = (dir.path() / u8"config.ini").string();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    FillBoxes(window, "w-");
    SaveSettings(window, dir.config());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ::umask(oldMask);
}
#endif

// A first start: the numbers and the separator hold the built-in values,
// so that keywords and a push target are all there is to fill in; the
// other boxes stay as they were, and nothing is written.
TEST_F(SettingsTest, LoadWithoutFileFillsTheNumbersAndTheSeparatorAndCreatesNothing) {
    FillBoxes(window, "before-");
    bool firstStart = false;
    LoadSettings(window, dir.config(), &firstStart);
    EXPECT_TRUE(firstStart);
    FakeWindow before;
    FillBoxes(before, "before-");
    before.texts[Control::编辑框_扫描数量] = "1";
    before.texts[Control::编辑框_间隔时间] = "3";
    before.texts[Control::编辑框_分割符号] = "#";
    for (auto& [box, key] : kBoxes) EXPECT_EQ(window.texts[box], before.texts[box]) << key;
    EXPECT_FALSE(dir.Exists(u8"config.ini"));
    // A file, even one without these keys, is no first start.
    dir.Write(u8"config.ini", "[Pelko]\r\n关键词=k\r\n");
    FillBoxes(window, "again-");
    LoadSettings(window, dir.config(), &firstStart);
    EXPECT_FALSE(firstStart);
    EXPECT_EQ(window.texts[Control::编辑框_扫描数量], "again-扫描数量");
}

TEST_F(SettingsTest, LoadFillsOnlyTheKeysPresentInPelko) {
    // Same key names in another section must not leak in; an empty value is a
    // value (the box empties), a missing key is not.
    dir.Write(u8"config.ini",
              "[Services]\r\n关键词=wrong\r\n推送=wrong\r\n"
              "[Pelko]\r\n扫描数量=5a\r\n推送=\r\nServer酱=SCKEY\r\n");
    FillBoxes(window, "before-");
    LoadSettings(window, dir.config());
    EXPECT_EQ(window.texts[Control::编辑框_关键词], "before-关键词");
    EXPECT_EQ(window.texts[Control::编辑框_扫描数量], "5a");
    EXPECT_EQ(window.texts[Control::编辑框_间隔时间], "before-间隔时间");
    EXPECT_EQ(window.texts[Control::编辑框_分割符号], "before-分割符号");
    EXPECT_EQ(window.texts[Control::编辑框_推送], "");
    EXPECT_EQ(window.texts[Control::编辑框_Server酱], "SCKEY");
    EXPECT_EQ(window.texts[Control::编辑框_钉钉加签], "before-钉钉加签") << "a file saved before signing existed";
}

// The filter boxes reach the run: words cut like the keywords, the price
// read as a number, the check box as "1"; a price that is no number is a
// problem the window names before it starts.
TEST_F(SettingsTest, TheFilterBoxesBecomeTheRunsFilters) {
    RestoreDefaults(window);
    window.texts[Control::编辑框_排除词] = "鼠标垫#二手\r\n翻新";
    window.texts[Control::编辑框_最高价格] = " 199.5 ";
    window.texts[Control::选择框_首轮不推] = "1";
    MonitorSettings s = SettingsFromBoxes(window, dir.config());
    EXPECT_EQ(s.filters.leaveOut, (TextArray{"鼠标垫", "二手", "翻新"}));
    ASSERT_TRUE(s.filters.highestPrice);
    EXPECT_DOUBLE_EQ(*s.filters.highestPrice, 199.5);
    EXPECT_TRUE(s.filters.firstPassSeen);
    EXPECT_EQ(SettingsProblem(window), "");

    window.texts[Control::编辑框_最高价格] = "两百";
    window.texts[Control::选择框_首轮不推] = "0";
    s = SettingsFromBoxes(window, dir.config());
    EXPECT_FALSE(s.filters.highestPrice);
    EXPECT_FALSE(s.filters.firstPassSeen);
    EXPECT_NE(SettingsProblem(window).find("两百"), Text::npos) << SettingsProblem(window);

    // A config.ini of an older version, without the new keys: nothing is filtered.
    dir.Write(u8"config.ini", "[Pelko]\r\n关键词=a\r\n");
    s = ReadConfigSettings(dir.config()).settings;
    EXPECT_TRUE(s.filters.leaveOut.empty());
    EXPECT_FALSE(s.filters.highestPrice);
    EXPECT_FALSE(s.filters.firstPassSeen);
    EXPECT_EQ(ConfigProblem(dir.config()), "");
}

// A keyword's options reach the run as its own filters, the keyword bare;
// what is likely not meant is said naming the keyword, and only an option
// that cannot be read keeps the window from starting.
TEST_F(SettingsTest, AKeywordsOptionsBecomeItsOwnFiltersAndDoubtsAreSaid) {
    RestoreDefaults(window);
    window.texts[Control::编辑框_关键词] = "显卡|最高价格=3000|排除词=二手,矿＃ 奶粉";
    MonitorSettings s = SettingsFromBoxes(window, dir.config());
    EXPECT_EQ(s.keywords, (TextArray{"显卡", " 奶粉"}));
    ASSERT_EQ(s.filters.ofKeyword.count("显卡"), 1u);
    EXPECT_EQ(s.filters.ofKeyword["显卡"].leaveOut, (TextArray{"二手", "矿"}));
    EXPECT_EQ(SettingsProblem(window), "") << "a blank is said, not refused";
    EXPECT_NE(FindText(KeywordDoubts(window, true), "\" 奶粉\""), -1) << KeywordDoubts(window, true);

    window.texts[Control::编辑框_关键词] = "显卡|最高价格=三千#奶粉";
    EXPECT_NE(FindText(SettingsProblem(window), "关键词 \"显卡\""), -1) << SettingsProblem(window);
    EXPECT_NE(FindText(KeywordDoubts(window, true), "三千"), -1);
    EXPECT_EQ(KeywordDoubts(window, false), "");
    // Saved as typed all the same, and read back whole.
    ASSERT_TRUE(SaveSettings(window, dir.config()));
    window.texts[Control::编辑框_关键词].clear();
    LoadSettings(window, dir.config());
    EXPECT_EQ(window.texts[Control::编辑框_关键词], "显卡|最高价格=三千#奶粉");
    EXPECT_NE(FindText(ConfigKeywordDoubts(dir.config(), Language::English), "is no number"), -1);
}

// A new file: in UTF-8 with LF line ends where the system's tools read it so
// (Linux: cat and grep 推送= work), else in code page 936 with CR LF.
TEST_F(SettingsTest, SaveWritesEveryKeyWithEmptyValuesInTheFormOfANewFile) {
    RestoreDefaults(window);
    SaveSettings(window, dir.config());
    const std::string gbk =
        "[Pelko]\r\n关键词=Drumvel#绝对值\r\n扫描数量=1\r\n间隔时间=3\r\n分割符号=#\r\n推送=\r\nServer酱=\r\n钉钉加签=\r\n"
        "排除词=\r\n最高价格=\r\n新关键词首轮不推=0\r\n更多推送=\r\n";
    if (os::NewUserFilesInUtf8()) {
        EXPECT_EQ(dir.Read(u8"config.ini"), U8(u8"[Pelko]\n关键词=Drumvel#绝对值\n扫描数量=1\n间隔时间=3\n分割符号=#\n推送=\n"
                                                u8"Server酱=\n钉钉加签=\n排除词=\n最高价格=\n新关键词首轮不推=0\n更多推送=\n"));
        return;
    }
    EXPECT_EQ(dir.Read(u8"config.ini"), gbk);
    // The bytes themselves, not only the literal: 关键词 in code page 936.
    EXPECT_NE(dir.Read(u8"config.ini").find("\xB9\xD8\xBC\xFC\xB4\xCA="), std::string::npos);
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryBoxIncludingEmptyOnes) {
    FillBoxes(window, "v-");
    window.texts[Control::编辑框_推送] = "";
    window.texts[Control::编辑框_扫描数量] = "5a";  // saved as typed, not as a number
    SaveSettings(window, dir.config());

    FakeWindow next;
    FillBoxes(next, "stale-");
    LoadSettings(next, dir.config());
    for (auto& [box, key] : kBoxes) EXPECT_EQ(next.texts[box], window.texts[box]) << key;
}

TEST_F(SettingsTest, SaveKeepsOtherSectionsAndReplacesOldValues) {
    dir.Write(u8"config.ini",
              "[Services]\r\nFeedBase=http://127.0.0.1:1\r\n"
              "[Pelko]\r\n关键词=old\r\n扫描数量=9\r\n");
    FillBoxes(window, "new-");
    SaveSettings(window, dir.config());
    EXPECT_EQ(ReadIniValue(dir.config(), "Services", "FeedBase"), "http://127.0.0.1:1");
    for (auto& [box, key] : kBoxes) EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", key), window.texts[box]) << key;
}

// One replacement of the file must give exactly the bytes that writing the
// keys one by one gives, whatever the file held before; but in a file whose
// lines end in LF alone (a Linux editor's), the lines added do too.
TEST_F(SettingsTest, SaveInOneWriteGivesTheBytesOfSingleWrites) {
    const std::string kPadding = "[Padding]\r\n" + std::string(3000, 'p') + "=1\r\n";
    const struct {
        const char* what;
        Opt<std::string> before;  // nothing: no file
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", ""},
        {"other sections only", "[Services]\r\nFeedBase=http://127.0.0.1:1\r\n" + kPadding},
        {"some keys, other case and order, blanks",
         "; settings\r\n[pelko]\r\nServer酱 = old\r\n扫描数量=9\r\n\r\n; end\r\n[Services]\r\nX=1\r\n"},
        {"section twice, keys split", "[Pelko]\r\n关键词=a\r\n[Other]\r\nk=v\r\n[PELKO]\r\n推送=b\r\n"},
        {"LF line ends and no final line end", "[Pelko]\n间隔时间=7\n[Services]\nFeedBase=x"},
        {"keys before any header", "关键词=stray\r\n[Pelko]\r\n" + kPadding},
    };
    FillBoxes(window, "v-");
    window.texts[Control::编辑框_关键词] = "line one\r\nline two";
    window.texts[Control::编辑框_分割符号] = " # ";
    window.texts[Control::编辑框_推送] = "";
    const std::string reference = (dir.path() / "reference.ini").string();
    for (const auto& c : cases) {
        std::filesystem::remove(dir.path() / "config.ini");
        std::filesystem::remove(reference);
        if (c.before) {
            dir.Write(u8"config.ini", *c.before);
            dir.Write(u8"reference.ini", *c.before);
        }
        for (auto& [box, key] : kBoxes) WriteIniValue(reference, "Pelko", key, window.texts[box]);
        SaveSettings(window, dir.config());
        std::string expected = dir.Read(u8"reference.ini");
        const bool newUtf8 = !c.before && os::NewUserFilesInUtf8();  // a new file, made in UTF-8 with LF
        if (newUtf8) expected = AnsiToUtf8(expected);
        if (newUtf8 || (c.before && c.before->find('\n') != std::string::npos && c.before->find('\r') == std::string::npos))
            for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
        EXPECT_EQ(dir.Read(u8"config.ini"), expected) << c.what;
    }
}

// Many push targets make one long line: cut anywhere, its last target
// would be another one (a topic cut short is still a topic).
TEST_F(SettingsTest, LongValuesAreSavedAndLoadedWhole) {
    Text targets;
    for (int i = 0; i < 1500; ++i) targets += (targets.empty() ? "" : "\n") + Text("ntfy:deals_topic_") + ToText(i);
    ASSERT_GT(targets.size(), 20000u);
    window.texts[Control::编辑框_更多推送] = targets;
    window.texts[Control::编辑框_关键词] = Text(12000, 'k');
    ASSERT_TRUE(SaveSettings(window, dir.config()));

    FakeWindow next;
    ASSERT_TRUE(LoadSettings(next, dir.config()));
    EXPECT_EQ(next.texts[Control::编辑框_更多推送], targets);
    EXPECT_EQ(next.texts[Control::编辑框_关键词], Text(12000, 'k'));
    EXPECT_EQ(TargetsOf(ReadConfigSettings(dir.config()).settings.push).size(), 1500u);
    EXPECT_EQ(ConfigTargetsProblem(dir.config()), "");
}

// config.ini in UTF-8, as Notepad and Linux editors save it, is the user's
// settings like one in code page 936.
TEST_F(SettingsTest, Utf8ConfigIsReadAndSavedInUtf8) {
    const std::string before = U8(u8"\xEF\xBB\xBF[Pelko]\r\n关键词=显卡\r\n; 备注 🎮\r\n");
    dir.Write(u8"config.ini", before);
    FillBoxes(window, "before-");
    ASSERT_TRUE(LoadSettings(window, dir.config()));
    EXPECT_EQ(window.texts[Control::编辑框_关键词], "显卡");
    EXPECT_EQ(window.texts[Control::编辑框_推送], "before-推送") << "a missing key leaves its box";
    EXPECT_EQ(ReadConfigSettings(dir.config()).settings.keywords, TextArray{"显卡"});

    window.texts[Control::编辑框_关键词] = "内存";
    ASSERT_TRUE(SaveSettings(window, dir.config()));
    const std::string after = dir.Read(u8"config.ini");
    EXPECT_EQ(after.rfind(U8(u8"\xEF\xBB\xBF[Pelko]\r\n关键词=内存\r\n扫描数量=before-扫描数量\r\n"), 0), 0u) << after;
    const std::string note = U8(u8"\r\n; 备注 🎮\r\n");  // kept as it was: code page 936 has no emoji
    EXPECT_NE(after.find(note), std::string::npos) << after;
    EXPECT_TRUE(window.messages.empty());
}

// A file that cannot be read is said so, and neither the boxes nor the
// file are touched: defaults in the boxes would pass for the user's.
TEST_F(SettingsTest, RefusedConfigLeavesTheBoxesTellsTheUserAndIsNotSavedOver) {
    const std::string mixed = "[Pelko]\r\n关键词=显卡\r\n" + U8(u8"推送=令牌") + "\r\n";
    dir.Write(u8"config.ini", mixed);
    FillBoxes(window, "before-");
    EXPECT_FALSE(LoadSettings(window, dir.config()));
    FakeWindow before;
    FillBoxes(before, "before-");
    for (auto& [box, key] : kBoxes) EXPECT_EQ(window.texts[box], before.texts[box]) << key;
    ASSERT_EQ(window.messages.size(), 1u);
    const Text& said = window.messages[0];
    EXPECT_NE(FindText(said, DisplayPath(dir.config()) + " 第3行"), -1) << AnsiToUtf8(said);
    EXPECT_NE(FindText(said, "UTF-8 或 GBK"), -1) << AnsiToUtf8(said);

    EXPECT_FALSE(SaveSettings(window, dir.config()));
    EXPECT_EQ(dir.Read(u8"config.ini"), mixed);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_NE(FindText(window.messages[1], "设置没有保存"), -1) << AnsiToUtf8(window.messages[1]);
    EXPECT_NE(FindText(window.messages[1], "第3行"), -1);
    EXPECT_EQ(ReadConfigSettings(dir.config()).settings.keywords, (TextArray{"Drumvel", "绝对值"})) << "the defaults, and only here";
}

TEST_F(SettingsTest, SaveThatCannotWriteTellsTheUserWhereAndWhatToDo) {
    const Text nowhere = dir.folder() + "/missing-folder/config.ini";
    FillBoxes(window, "v-");
    EXPECT_FALSE(SaveSettings(window, nowhere));
    ASSERT_EQ(window.messages.size(), 1u);
    const Text& said = window.messages[0];
    EXPECT_NE(FindText(said, "设置没有保存: 无法写入 " + DisplayPath(nowhere)), -1) << AnsiToUtf8(said);
    EXPECT_NE(FindText(said, "编辑器"), -1) << AnsiToUtf8(said);
}

TEST_F(SettingsTest, RestoreDefaultsSetsEveryBoxAndSavesNothing) {
    FillBoxes(window, "x-");
    window.texts[Control::编辑框_免打扰] = "23:00-07:00";
    window.texts[Control::按钮_开始监控] = "停止监控";
    // Everything typed would be cleared or replaced: asked first, naming
    // the boxes as they are labelled, and the last answer (Escape) keeps everything.
    EXPECT_FALSE(RestoreDefaults(window));
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_NE(window.questions[0].find("关键词、数量、间隔、分割、钉钉推送、Server酱、钉钉加签、排除词、最高价格、免打扰、更多推送"),
              Text::npos)
        << window.questions[0];
    EXPECT_EQ(window.texts[Control::编辑框_推送], "x-推送");
    EXPECT_EQ(window.texts[Control::编辑框_关键词], "x-关键词");
    window.answer = 0;
    EXPECT_TRUE(RestoreDefaults(window));
    EXPECT_EQ(window.texts[Control::编辑框_关键词], "Drumvel#绝对值");
    EXPECT_EQ(window.texts[Control::编辑框_扫描数量], "1");
    EXPECT_EQ(window.texts[Control::编辑框_间隔时间], "3");
    EXPECT_EQ(window.texts[Control::编辑框_分割符号], "#");
    EXPECT_EQ(window.texts[Control::编辑框_推送], "");
    EXPECT_EQ(window.texts[Control::编辑框_Server酱], "");
    EXPECT_EQ(window.texts[Control::编辑框_钉钉加签], "");
    EXPECT_EQ(window.texts[Control::按钮_开始监控], "停止监控");
    EXPECT_FALSE(dir.Exists(u8"config.ini"));
    // Boxes at their defaults, or empty, hold nothing to lose: no question.
    window.answer.reset();
    ASSERT_EQ(window.questions.size(), 2u);
    EXPECT_TRUE(RestoreDefaults(window));
    window.texts[Control::编辑框_关键词] = "";
    EXPECT_TRUE(RestoreDefaults(window));
    EXPECT_EQ(window.questions.size(), 2u);
    // Any one box typed in is asked about, by its label; Escape keeps it.
    const struct {
        Control box;
        const char* typed;
        const char* label;
    } cases[] = {
        {Control::编辑框_关键词, "显卡#牛奶", "关键词"}, {Control::编辑框_扫描数量, "20", "数量"},
        {Control::编辑框_间隔时间, "60", "间隔"},       {Control::编辑框_分割符号, ",", "分割"},
        {Control::编辑框_排除词, "翻新", "排除词"},     {Control::编辑框_推送, "TOKEN", "钉钉推送"},
    };
    for (const auto& c : cases) {
        window.questions.clear();
        window.texts[c.box] = c.typed;
        EXPECT_FALSE(RestoreDefaults(window)) << c.label;
        ASSERT_EQ(window.questions.size(), 1u) << c.label;
        EXPECT_NE(window.questions[0].find(Text("恢复默认会清空或替换") + c.label + "里填写的内容"), Text::npos)
            << window.questions[0];
        EXPECT_EQ(window.texts[c.box], c.typed);
        window.answer = 0;
        EXPECT_TRUE(RestoreDefaults(window));
        window.answer.reset();
    }
}

// A highest price that is no number is refused at 保存设置 as at 开始监控:
// the file stays as it was, and the message says why.
TEST_F(SettingsTest, SaveRefusesAPriceThatIsNoNumber) {
    dir.Write(u8"config.ini", "[Pelko]\r\n最高价格=100\r\n");
    window.texts[Control::编辑框_最高价格] = "abc";
    EXPECT_FALSE(SaveSettings(window, dir.config()));
    EXPECT_EQ(dir.Read(u8"config.ini"), "[Pelko]\r\n最高价格=100\r\n");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(window.messages[0].find("\"abc\" 不是数字"), Text::npos) << window.messages[0];
    EXPECT_NE(window.messages[0].find("设置没有保存"), Text::npos) << window.messages[0];
}

// 更多推送 is a box of lines and one line of config.ini: blanks of any kind
// separate targets, so a file edited by hand reads as the box would write it.
TEST_F(SettingsTest, MoreTargetsAreLinesInTheBoxAndOneLineInTheFile) {
    dir.Write(u8"config.ini", "[Pelko]\r\n更多推送= wecom:k1  ntfy:t1\tbark:b1 \r\n");
    LoadSettings(window, dir.config());
    EXPECT_EQ(window.texts[Control::编辑框_更多推送], "wecom:k1\nntfy:t1\nbark:b1");
    EXPECT_EQ(TargetsOf(ReadConfigSettings(dir.config()).settings.push).size(), 3u);

    window.texts[Control::编辑框_更多推送] = "wecom:k1\r\n\r\nnot a target\r\n";
    SaveSettings(window, dir.config());
    EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", "更多推送"), "wecom:k1 not a target");
    // Kept as typed, named by the line typed when saved and when monitoring would start.
    EXPECT_NE(FindText(TargetsProblem(window), "第3行"), -1) << AnsiToUtf8(TargetsProblem(window));
    EXPECT_NE(FindText(SettingsProblem(window), "第3行"), -1);
    EXPECT_NE(FindText(ConfigTargetsProblem(dir.config()), "config.ini"), -1);
    EXPECT_EQ(TargetsOf(SettingsFromBoxes(window, dir.config()).push).size(), 1u);
}

// A push box's options after its bar go under a key of their own, so the
// token's key keeps the token alone; a file that never had them gets none.
TEST_F(SettingsTest, ABoxsOptionsHaveTheirOwnKeyAndComeBackIntoTheBox) {
    dir.Write(u8"config.ini", "[Pelko]\r\n关键词=奶粉#显卡\r\n分割符号=#\r\n推送=TOK\r\n");
    LoadSettings(window, dir.config());
    SaveSettings(window, dir.config());
    EXPECT_EQ(dir.Read(u8"config.ini").find("选项"), std::string::npos);

    window.texts[Control::编辑框_推送] = "TOK|关键词=奶粉";
    window.texts[Control::编辑框_Server酱] = "SCK｜关键词=尿布|最高价格=x";
    SaveSettings(window, dir.config());
    EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", "推送"), "TOK");
    EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", "钉钉推送选项"), "关键词=奶粉");
    EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", "Server酱"), "SCK");
    const PushSettings push = ReadConfigSettings(dir.config()).settings.push;
    EXPECT_EQ(push.dingTalkToken, "TOK");
    EXPECT_EQ(push.dingTalkRoute, "关键词=奶粉");
    // Unreadable options keep that box out, and say so.
    ASSERT_EQ(TargetsOf(push).size(), 1u);
    EXPECT_EQ(TargetsOf(push)[0].route.keywords, TextArray{"奶粉"});
    EXPECT_NE(FindText(TargetsProblem(window), "Server酱"), -1) << AnsiToUtf8(TargetsProblem(window));
    // A keyword no one watches is said.
    EXPECT_EQ(UnwatchedKeywords(window), "");
    window.texts[Control::编辑框_Server酱] = "SCK|关键词=尿布";
    EXPECT_NE(FindText(UnwatchedKeywords(window), "尿布"), -1);

    window.texts[Control::编辑框_推送].clear();
    LoadSettings(window, dir.config());
    EXPECT_EQ(window.texts[Control::编辑框_推送], "TOK|关键词=奶粉");
    window.texts[Control::编辑框_推送] = "TOK";
    SaveSettings(window, dir.config());
    EXPECT_EQ(ReadIniValue(dir.config(), "Pelko", "钉钉推送选项"), "");
}

// One config.ini, one reading: the window's boxes and a windowless run take
// the same token and options from it, options written after a token's bar
// by hand included; those that stand where they are not read (the options'
// key holds others) are said, in the window and by a windowless run.
TEST_F(SettingsTest, BothFrontsReadAPushBoxAlikeAndSayOptionsNotRead) {
    struct Case {
        const char* what;
        std::string lines;  // of section Pelko
        Text dingTalk, serverChan;  // the boxes as loaded
        const char* unread;  // the options said not to be read; "" none
    } cases[] = {
        {"options after the bar, no key of theirs", "推送=TOK|关键词=kwA\r\n", "TOK|关键词=kwA", "", ""},
        {"options after the bar, their key empty", "推送=TOK|关键词=kwA\r\n钉钉推送选项=\r\n", "TOK|关键词=kwA", "", ""},
        {"options in their key", "推送=TOK\r\n钉钉推送选项=关键词=kwB\r\n", "TOK|关键词=kwB", "", ""},
        {"both, alike", "推送=TOK|关键词=kwB\r\n钉钉推送选项=关键词=kwB\r\n", "TOK|关键词=kwB", "", ""},
        {"both, different", "推送=TOK|关键词=kwA\r\n钉钉推送选项=关键词=kwB\r\n", "TOK|关键词=kwB", "", "kwA"},
        {"ServerChan's, different", "Server酱=SCK|关键词=kwC\r\nServer酱选项=关键词=kwD\r\n", "", "SCK|关键词=kwD", "kwC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(u8"config.ini", "[Pelko]\r\n关键词=kwA#kwB#kwC#kwD\r\n" + c.lines);
        FakeWindow fresh;
        ASSERT_TRUE(LoadSettings(fresh, dir.config()));
        EXPECT_EQ(fresh.texts[Control::编辑框_推送], c.dingTalk);
        EXPECT_EQ(fresh.texts[Control::编辑框_Server酱], c.serverChan);
        const PushSettings window = SettingsFromBoxes(fresh, dir.config()).push;
        const PushSettings headless = ReadConfigSettings(dir.config()).settings.push;
        EXPECT_EQ(window.dingTalkToken, headless.dingTalkToken);
        EXPECT_EQ(window.dingTalkRoute, headless.dingTalkRoute);
        EXPECT_EQ(window.serverChanKey, headless.serverChanKey);
        EXPECT_EQ(window.serverChanRoute, headless.serverChanRoute);
        const Text unread = ConfigOptionsNotRead(dir.config(), Language::English);
        if (*c.unread == '\0') {
            EXPECT_EQ(unread, "");
            EXPECT_TRUE(fresh.messages.empty());
            continue;
        }
        EXPECT_NE(FindText(unread, Text("(关键词=") + c.unread + ") are not read"), -1) << AnsiToUtf8(unread);
        ASSERT_EQ(fresh.messages.size(), 1u);
        EXPECT_NE(FindText(fresh.messages[0], Text("(关键词=") + c.unread + ") 没有用上"), -1)
            << AnsiToUtf8(fresh.messages[0]);
    }
}

}  // namespace
}  // namespace pelko
