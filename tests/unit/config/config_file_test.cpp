#include "config/config_file.h"

#include <gtest/gtest.h>

#include "app/words.h"

#include "support/feed_answer.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"

namespace pelko {
namespace {

using testing::U8;
using Kind = ConfigRefusal::Kind;

const std::string kMark = "\xEF\xBB\xBF";

// Files as editors save them: the program's own (code page 936, CR LF),
// Notepad's UTF-8 with and without the mark, a Linux editor's LF lines, and
// files one line of which was retyped in another editor.
TEST(DetectConfigEncoding, TellsTheEncodingOrNamesTheOddLine) {
    struct Case {
        const char* what;
        std::string bytes;
        Opt<ConfigEncoding> encoding;  // nothing: refused
        Kind kind = Kind::Unreadable;
        int line = 0;
        bool lineIsUtf8 = false;
    } cases[] = {
        {"ASCII alone, CR LF", "[Services]\r\nFeedBase=http://x\r\n", ConfigEncoding::Gbk},
        {"ASCII alone, LF", "[Services]\nFeedBase=http://x\n", ConfigEncoding::Gbk},
        {"empty", "", ConfigEncoding::Gbk},
        {"code page 936", "[Pelko]\r\n关键词=显卡#内存\r\n", ConfigEncoding::Gbk},
        {"UTF-8, LF", U8(u8"[Pelko]\n关键词=显卡\n"), ConfigEncoding::Utf8},
        {"UTF-8 with the mark, CR LF", kMark + U8(u8"[Pelko]\r\n关键词=显卡\r\n"), ConfigEncoding::Utf8WithMark},
        {"the mark and ASCII alone", kMark + "[Pelko]\r\n", ConfigEncoding::Utf8WithMark},
        {"UTF-8 with an emoji in a comment", U8(u8"; 🎮 游戏\n[Pelko]\n关键词=显卡\n"), ConfigEncoding::Utf8},
        {"no line end at the end", U8(u8"[Pelko]\n关键词=显卡"), ConfigEncoding::Utf8},
        // 0xFF is no byte of either.
        {"neither", "[Pelko]\r\nkey=\xFF\xFE\r\n", {}, Kind::Neither, 2},
        {"a lead byte with no trail", "[Pelko]\r\n\r\nkey=\xB9\r\n", {}, Kind::Neither, 3},
        // What a write cut off by a power loss leaves: zero bytes, in a
        // value or after the last line.
        {"a zero byte in a value", "[Pelko]\r\nkey=a" + std::string(1, '\0') + "b\r\n", {}, Kind::ZeroBytes, 2},
        {"zero bytes after the last line of UTF-8", U8(u8"[Pelko]\n关键词=显卡\n") + std::string(2, '\0'), {},
         Kind::ZeroBytes, 3},
        {"code page 936 with one UTF-8 line",
         "[Pelko]\r\n关键词=显卡\r\n" + U8(u8"排除词=二手") + "\r\n扫描数量=5\r\n分割符号=#\r\n间隔时间=3\r\n", {},
         Kind::Mixed, 3, true},
        // "; 显卡" in UTF-8 (E6 98 BE E5 8D A1) is also three well-formed
        // pairs of code page 936: only its being UTF-8 tells it apart.
        {"a UTF-8 line that is code page 936 too",
         "[Pelko]\r\n关键词=鼠标\r\n" + U8(u8"; 显卡") + "\r\n排除词=二手\r\n", {}, Kind::Mixed, 3, true},
        {"UTF-8 with one line of code page 936",
         U8(u8"[Pelko]\n关键词=显卡\n") + "排除词=二手\n" + U8(u8"分割符号=＃\n推送=令牌\n"), {}, Kind::Mixed, 3, false},
        {"the mark with a line of code page 936", kMark + "[Pelko]\r\n关键词=显卡\r\n", {}, Kind::Mixed, 2, false},
        // An editor that took a file of code page 936 for UTF-8 keeps its
        // bytes and writes what is typed into it in UTF-8: a line then
        // holds both, and its new part would read as other characters.
        {"a value typed in UTF-8 into a line of code page 936",
         "[Pelko]\r\n推送=令牌\r\n关键词=" + U8(u8"显卡") + "\r\n排除词=二手\r\n", {}, Kind::MixedInLine, 3},
        {"a keyword added in UTF-8 after one of code page 936",
         "[Pelko]\r\n关键词=绝对值#" + U8(u8"显卡") + "\r\n", {}, Kind::MixedInLine, 2},
        {"a value of code page 936 in a UTF-8 file", U8(u8"[Pelko]\n推送=令牌\n关键词=") + "显卡内存\n", {},
         Kind::MixedInLine, 3},
        // Short stretches of code page 936 that happen to be well-formed
        // UTF-8 without a three-byte character ("模" is C4 A3, "模具" is
        // C4 A3 BE DF) are no sign of UTF-8.
        {"code page 936 whose stretches are two-byte UTF-8", "[Pelko]\r\n关键词=模#模具\r\n", ConfigEncoding::Gbk},
    };
    for (const Case& c : cases) {
        ConfigEncoding encoding = ConfigEncoding::Gbk;
        ConfigRefusal refusal;
        const bool ok = DetectConfigEncoding(c.bytes, encoding, refusal);
        ASSERT_EQ(ok, c.encoding.has_value()) << c.what << ": line " << refusal.line;
        if (ok) {
            EXPECT_EQ(encoding, *c.encoding) << c.what;
            continue;
        }
        EXPECT_EQ(refusal.kind, c.kind) << c.what;
        EXPECT_EQ(refusal.line, c.line) << c.what;
        if (c.kind == Kind::Mixed) {
            EXPECT_EQ(refusal.lineIsUtf8, c.lineIsUtf8) << c.what;
        }
    }
}

class ConfigFileTest : public ::testing::Test {
protected:
    std::string Disk() const { return dir.Read(u8"config.ini"); }
    testing::TempDirectory dir;
    const Text path = dir.folder() + "/config.ini";
};

// 保存设置 writes two keys; everything else keeps its bytes, in the
// encoding and with the line ends the file had.
TEST_F(ConfigFileTest, WritesKeepTheFilesEncodingAndTheBytesOfUntouchedLines) {
    struct Case {
        const char* what;
        Opt<std::string> before, after;
    } cases[] = {
        // Where the system's editors and tools expect UTF-8 (Linux), a new
        // file is made so: `cat` and `grep 推送=` read it.
        {"a new file",
         {},
         os::NewUserFilesInUtf8() ? U8(u8"[Pelko]\n关键词=显卡\n推送=令牌\n") : "[Pelko]\r\n关键词=显卡\r\n推送=令牌\r\n"},
        {"code page 936",
         "; 说明\r\n[Pelko]\r\n关键词=旧\r\n; 完\r\n",
         "; 说明\r\n[Pelko]\r\n关键词=显卡\r\n推送=令牌\r\n; 完\r\n"},
        {"UTF-8 with LF and emoji",
         U8(u8"; 我的设置 🎮\n[Pelko]\n关键词=旧\n\n[Notes]\nx=🎉 不动\n"),
         U8(u8"; 我的设置 🎮\n[Pelko]\n关键词=显卡\n推送=令牌\n\n[Notes]\nx=🎉 不动\n")},
        {"UTF-8 with the mark and CR LF",
         kMark + U8(u8"[Pelko]\r\n推送=旧\r\n关键词 = 旧 \r\n; ✨\r\n"),
         kMark + U8(u8"[Pelko]\r\n推送=令牌\r\n关键词 = 显卡\r\n; ✨\r\n")},
        {"UTF-8 without a last line end",
         U8(u8"[Pelko]\n关键词=旧"),
         U8(u8"[Pelko]\n关键词=显卡\n推送=令牌\n")},
        {"ASCII alone with LF: the program's code page",
         "[Services]\nFeedBase=http://x\n",
         "[Services]\nFeedBase=http://x\n[Pelko]\n关键词=显卡\n推送=令牌\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / "config.ini");
        if (c.before) dir.Write(u8"config.ini", *c.before);
        ConfigRefusal refusal;
        ASSERT_EQ(WriteConfigValues(path, {{"Pelko", "关键词", "显卡"}, {"Pelko", "推送", "令牌"}}, refusal),
                  ConfigWriteResult::Written)
            << c.what;
        EXPECT_EQ(Disk(), *c.after) << c.what;
        const ConfigValues read = ReadConfigValues(path, "Pelko", {"关键词", "推送"});
        EXPECT_EQ(read.state, ConfigState::Read) << c.what;
        EXPECT_EQ(read.values, (std::vector<Opt<Text>>{Text("显卡"), Text("令牌")})) << c.what;
    }
}

TEST_F(ConfigFileTest, ReadsUtf8AsTheProgramsText) {
    dir.Write(u8"config.ini", kMark + U8(u8"[Pelko]\r\n关键词=显卡#内存\r\n分割符号=＃\r\n"));
    const ConfigValues read = ReadConfigValues(path, "pelko", {"关键词", "分割符号", "推送"});
    EXPECT_EQ(read.state, ConfigState::Read);
    EXPECT_TRUE(read.hasSection);
    EXPECT_EQ(read.values, (std::vector<Opt<Text>>{Text("显卡#内存"), Text("＃"), std::nullopt}));
}

// A value the code page cannot hold is never read with "?" in its place,
// which a save would then write over the original; a key nobody asks for
// may hold what it likes.
TEST_F(ConfigFileTest, AValueWithACharacterTheCodePageLacksRefusesTheFile) {
    const std::string file = U8(u8"[Pelko]\n排除词=二手\n关键词=显卡🎮\n[Notes]\nx=🎉\n");
    dir.Write(u8"config.ini", file);
    ConfigValues read = ReadConfigValues(path, "Pelko", {"排除词", "关键词"});
    EXPECT_EQ(read.state, ConfigState::Refused);
    EXPECT_EQ(read.refusal.kind, Kind::NotHeld);
    EXPECT_EQ(read.refusal.line, 3);
    EXPECT_EQ(read.refusal.key, "关键词");
    EXPECT_EQ(read.values, (std::vector<Opt<Text>>{std::nullopt, std::nullopt})) << "nothing half read";
    EXPECT_NE(FindText(words::ConfigRefused("config.ini", read.refusal), "config.ini 第3行 (关键词)"), -1)
        << AnsiToUtf8(words::ConfigRefused("config.ini", read.refusal));

    read = ReadConfigValues(path, "Pelko", {"排除词"});
    EXPECT_EQ(read.state, ConfigState::Read);
    EXPECT_EQ(read.values.front(), Text("二手"));

    ConfigRefusal refusal;
    EXPECT_EQ(WriteConfigValues(path, {{"Pelko", "关键词", "显卡"}}, refusal), ConfigWriteResult::Refused);
    EXPECT_EQ(refusal.line, 3);
    EXPECT_EQ(Disk(), file) << "a value not read is not written over";
}

TEST_F(ConfigFileTest, ARefusedFileIsNeverWrittenOver) {
    const std::string mixed = "[Pelko]\r\n关键词=显卡\r\n" + U8(u8"排除词=二手") + "\r\n";
    dir.Write(u8"config.ini", mixed);
    const ConfigValues read = ReadConfigValues(path, "Pelko", {"关键词"});
    EXPECT_EQ(read.state, ConfigState::Refused);
    EXPECT_EQ(read.values.front(), std::nullopt);
    ConfigRefusal refusal;
    EXPECT_EQ(WriteConfigValues(path, {{"Pelko", "关键词", "显卡"}}, refusal), ConfigWriteResult::Refused);
    EXPECT_EQ(refusal.kind, Kind::Mixed);
    EXPECT_EQ(refusal.line, 3);
    EXPECT_EQ(Disk(), mixed);
    for (const Text& said : {words::ConfigRefused("D:\\p\\config.ini", refusal), words::ConfigRefused("D:\\p\\config.ini", refusal, Language::English)})
        EXPECT_NE(FindText(said, "D:\\p\\config.ini"), -1) << AnsiToUtf8(said);
    EXPECT_NE(FindText(words::ConfigRefused("config.ini", refusal), "config.ini 第3行是 UTF-8 编码"), -1);
    EXPECT_NE(FindText(words::ConfigRefused("config.ini", refusal, Language::English), "config.ini line 3 is UTF-8"), -1);
    // Where files are best in UTF-8, the words say how to convert one of code page 936.
    for (const Text& said : {words::ConfigRefused("/v/config.ini", refusal), words::ConfigRefused("/v/config.ini", refusal, Language::English)})
        EXPECT_EQ(FindText(said, "iconv -f GBK -t UTF-8 /v/config.ini") != -1, os::NewUserFilesInUtf8())
            << AnsiToUtf8(said);
}

TEST_F(ConfigFileTest, AFolderThatCannotBeWrittenFailsTheWrite) {
    ConfigRefusal refusal;
    EXPECT_EQ(WriteConfigValues(dir.folder() + "/missing-folder/config.ini", {{"Pelko", "关键词", "显卡"}}, refusal),
              ConfigWriteResult::Failed);
}

// Zero bytes are damage no second save takes away: said as such, with the
// line to delete, never as a matter of the encoding.
TEST(ConfigRefusalWords, ZeroBytesSayTheFileIsDamagedAndWhatToDelete) {
    const ConfigRefusal refusal{Kind::ZeroBytes, 4};
    const Text chinese = words::ConfigRefused("config.ini", refusal);
    const Text english = words::ConfigRefused("config.ini", refusal, Language::English);
    EXPECT_NE(FindText(chinese, "config.ini 第4行有空字节"), -1) << AnsiToUtf8(chinese);
    EXPECT_EQ(FindText(chinese, "另存为"), -1) << AnsiToUtf8(chinese);
    EXPECT_NE(FindText(english, "config.ini line 4 holds zero bytes"), -1) << english;
    EXPECT_NE(FindText(english, "delete that line"), -1) << english;
}

}  // namespace
}  // namespace pelko
