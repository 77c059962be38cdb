#include "storage/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

namespace pelko {
namespace {

// A settings file as a user might have edited it by hand.
const std::string kFixture =
    "; settings of the tool\r\n"
    "\r\n"
    "[Pelko]\r\n"
    "关键词=手机,耳机\r\n"
    "  Scan = \" spaced \"  \r\n"
    "Quoted='single'\r\n"
    "Half=\"open\r\n"
    "Tabs=\tx y\t\r\n"
    "; about the other section\r\n"
    "\r\n"
    "[Other]\r\n"
    "a=1\r\n"
    "\r\n";

std::string Joined(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
}

class IniFile : public ::testing::Test {
protected:
    void SetUp() override { dir_.Write(u8"config.ini", kFixture); }
    std::string Disk() const { return dir_.Read(u8"config.ini"); }

    testing::TempDirectory dir_;
    const Text file_ = dir_.folder() + "\\config.ini";
};

TEST_F(IniFile, ReadsTrimmedUnquotedValuesWithoutRegardToCase) {
    const struct {
        Text section, key, expected;
    } cases[] = {
        {"Pelko", "关键词", "手机,耳机"},
        {"pelko", "SCAN", " spaced "},
        {"PELKO", "quoted", "single"},
        {"Pelko", "Half", "\"open"},  // no closing quote: nothing removed
        {"Pelko", "Tabs", "x y"},
        {" \t\r\nPelko", "\nScan", " spaced "},  // bytes up to 0x20 before a name are skipped
        {"Other", "A", "1"},
        {"Other", "b", "dflt"},
        {"Nowhere", "a", "dflt"},
        {"; settings of the tool", "a", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadIniValue(file_, c.section, c.key, Text("dflt")), c.expected) << c.key;
    EXPECT_EQ(ReadIniValue(file_, "Other", "b"), "");
    EXPECT_EQ(ReadIniValue(file_, "Other", "b", Text("")), "");
    EXPECT_EQ(ReadIniValue(dir_.folder() + "\\missing.ini", "Other", "a", Text("dflt")), "dflt");
    // An empty name reads as empty text, the default unused.
    EXPECT_EQ(ReadIniValue(file_, "Other", " ", Text("dflt")), "");
    EXPECT_EQ(ReadIniValue(file_, "", "a", Text("dflt")), "");
    EXPECT_EQ(ReadIniValue("  ", "Other", "a", Text("dflt")), "");
}

TEST_F(IniFile, WritesTouchOnlyWhatTheyChange) {
    ASSERT_TRUE(WriteIniValue(file_, "pelko", Text("SCAN"), Text("20")));     // changed in place
    ASSERT_TRUE(WriteIniValue(file_, "Pelko", Text("推送"), Text("token")));  // new key, before the comment
    ASSERT_TRUE(WriteIniValue(file_, "Other", Text("b"), Text("")));          // empty value, not removed
    ASSERT_TRUE(WriteIniValue(file_, "New", Text("k"), Text("v")));           // new section at the end
    ASSERT_TRUE(WriteIniValue(file_, "Pelko", Text("Quoted"), {}));           // key removed
    EXPECT_EQ(Disk(),
              "; settings of the tool\r\n"
              "\r\n"
              "[Pelko]\r\n"
              "关键词=手机,耳机\r\n"
              "  Scan = 20\r\n"
              "Half=\"open\r\n"
              "Tabs=\tx y\t\r\n"
              "推送=token\r\n"
              "; about the other section\r\n"
              "\r\n"
              "[Other]\r\n"
              "a=1\r\n"
              "b=\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
    EXPECT_EQ(ReadIniValue(file_, "Other", "b", Text("dflt")), "");
    EXPECT_EQ(ReadIniValue(file_, "Pelko", "Quoted", Text("dflt")), "dflt");

    ASSERT_TRUE(WriteIniValue(file_, "PELKO"));  // the whole section goes, its comments with it
    EXPECT_EQ(Disk(),
              "; settings of the tool\r\n"
              "\r\n"
              "[Other]\r\n"
              "a=1\r\n"
              "b=\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
    EXPECT_TRUE(WriteIniValue(file_, "Gone", Text("x"), {}));  // removing what is not there succeeds
    EXPECT_TRUE(WriteIniValue(file_, "Gone"));
    EXPECT_FALSE(WriteIniValue(file_, " ", Text("x"), Text("y")));
    EXPECT_FALSE(WriteIniValue(file_, "Other", Text(""), Text("y")));
}

// Reading looks through repeated sections and keys, so a removal takes every
// line that reading could find.
TEST_F(IniFile, RemovedKeyIsGoneFromRepeatedSectionsAndLines) {
    dir_.Write(u8"config.ini", "[a]\r\nkey=1\r\nKEY=2\r\nx=1\r\n[b]\r\nkey=b\r\n[A]\r\n; note\r\nkey=3\r\n");
    ASSERT_TRUE(WriteIniValue(file_, "a", Text("key"), {}));
    EXPECT_EQ(ReadIniValue(file_, "a", "key", Text("gone")), "gone");
    EXPECT_EQ(Disk(), "[a]\r\nx=1\r\n[b]\r\nkey=b\r\n[A]\r\n; note\r\n");
}

TEST_F(IniFile, LastLineWithoutLineEndAndWritesInTurn) {
    dir_.Write(u8"config.ini", "[A]\nx=1");
    for (const IniEdit& e : std::vector<IniEdit>{{"a", Text("y"), Text("2")}, {"B", Text("z"), Text("3")}, {"A", Text("X"), Text("4")}})
        ASSERT_TRUE(WriteIniValue(file_, e.section, e.key, e.value));
    EXPECT_EQ(Disk(), "[A]\nx=4\r\ny=2\r\n[B]\r\nz=3\r\n");  // LF lines stay LF
    EXPECT_EQ(ReadIniValue(file_, "b", "Z"), "3");
}

// Only lines whose first byte after blanks is "[" can open a section, and
// sections a write does not touch go back to disk exactly as they were read.
TEST_F(IniFile, HeaderLikeLinesAndUntouchedSections) {
    const struct {
        std::string file;
        Text section, key, expected;
    } cases[] = {
        {"[A]\r\nk=1", "A", "k", "1"},                               // last line without a line end
        {"x=[no]\r\n  [B]  \r\nk=2\r\n", "b", "K", "2"},             // "[" in a value; blanks around a header
        {"\t[C\r\nk=0\r\n[C]\nk=3\n", "C", "k", "3"},                // no "]": not a header
        {"[\xB1]x]\r\nk=4\r\n", "\xB1]x", "k", "4"},                 // B1 5D is one character
        {"a\r[D]\r\nk=5\r\n", "D", "k", "dflt"},                     // a lone CR does not end a line
        {"[E]\r\n;k=0\r\nk =6\r\n", "E", "k", "6"},                  // a comment is no key
        {"[F]\r\n%%%6B=7\r\nk=0\r\n", "F", "K", "7"},                // a key in its escaped form
        {"[G]\r\n\xB1" "A=8\r\n", "G", "\xB1" "A", "8"},             // a trail byte is matched exactly
        {"[H]\r\n\xB1" "A=9\r\n", "H", "\xB1" "a", "dflt"},
    };
    for (const auto& c : cases) {
        dir_.Write(u8"config.ini", c.file);
        EXPECT_EQ(ReadIniValue(file_, c.section, c.key, Text("dflt")), c.expected) << c.file;
        ASSERT_TRUE(WriteIniValue(file_, "New", Text("n"), Text("v")));
        EXPECT_EQ(Disk(), c.file + (c.file.back() == '\n' ? "" : "\r\n") + "[New]\r\nn=v\r\n");
        EXPECT_EQ(ReadIniValue(file_, c.section, c.key, Text("dflt")), c.expected) << c.file;
    }
}

// A key added to a section that was only read so far goes in beside the
// bytes as read; the file must come out as if the section had been split
// into lines first (as it is once looked at often), and the added keys must
// read back, be changed and be removed like any other.
TEST_F(IniFile, NewKeysLandAsInASectionSplitIntoLines) {
    const struct {
        std::string file;
        std::vector<IniEdit> edits;
        std::string expected;
        // Written to the file one edit at a time, when that differs: a line
        // end put in for a later key stays when that key goes again.
        std::string oneAtATime;
    } cases[] = {
        {"[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n",
         {{"a", Text("k"), Text("v")}, {"B", Text("z"), Text("3")}},
         "[A]\r\nx=1\r\nk=v\r\n; note\r\n\r\n[B]\r\ny=2\r\nz=3\r\n"},
        {"[A]", {{"A", Text("k"), Text("1")}, {"a", Text("j"), Text("2")}}, "[A]\r\nk=1\r\nj=2\r\n"},
        {"[A]\r\n; only a note\r\n[B]\nq", {{"A", Text("k"), Text("1")}, {"B", Text("r"), Text("2")}},
         "[A]\r\nk=1\r\n; only a note\r\n[B]\nq\r\nr=2\r\n"},  // "q" has no "=" but is a key line all the same
        {"[A]\r\n\r\n[a]\r\nz=1\r\n", {{"A", Text("k"), Text("1")}, {"A", Text("z"), Text("2")}},
         "[A]\r\nk=1\r\n\r\n[a]\r\nz=2\r\n"},  // new keys go to the first section of the name
        {"[A]\nx=1\n[B]\nq=1",
         {{"A", Text("k"), Text("1")}, {"A", Text("K"), Text("2")}, {"a", Text("x"), {}}, {"B", Text("n"), Text("3")},
          {"B", Text("n"), {}}},
         "[A]\nk=2\r\n[B]\nq=1", "[A]\nk=2\r\n[B]\nq=1\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Through the file, read anew for each write.
        const std::u8string name = u8"case" + std::u8string(1, static_cast<char8_t>('0' + n++)) + u8".ini";
        dir_.Write(name, c.file);
        const Text file = dir_.folder() + "\\" + Text(reinterpret_cast<const char*>(name.c_str()));
        for (const IniEdit& e : c.edits) ASSERT_TRUE(WriteIniValue(file, e.section, e.key, e.value));
        EXPECT_EQ(dir_.Read(name), c.oneAtATime.empty() ? c.expected : c.oneAtATime) << c.file;
        ASSERT_TRUE(WriteIniValue(file, "A", Text("last"), Text("9")));
        EXPECT_EQ(ReadIniValue(file, "A", "last"), "9");

        // Through one document held open, as the store holds its file, with
        // every section looked at often beforehand.
        IniDocument doc(c.file);
        for (const char* section : {"A", "B"})
            for (int i = 0; i < 12; ++i) doc.Get(section, "missing");
        for (const IniEdit& e : c.edits) ASSERT_TRUE(doc.Put(e.section, *e.key, e.value));
        const std::string written = Joined(doc.Serialize());
        EXPECT_EQ(written, c.expected) << c.file << " (looked at)";
        // The edited document answers as the bytes it writes read back do.
        IniDocument reread(written);
        for (const IniEdit& e : c.edits)
            EXPECT_EQ(doc.Get(e.section, *e.key), reread.Get(e.section, *e.key)) << c.file << " / " << *e.key;
        // One more edit keeps what the first added.
        ASSERT_TRUE(doc.Put("A", "last", Text("9")));
        EXPECT_EQ(doc.Get("A", "last"), "9");
        std::string again = Joined(doc.Serialize());
        const size_t at = again.find("last=9\r\n");
        ASSERT_NE(at, std::string::npos) << again;
        EXPECT_EQ(again.erase(at, 8), c.expected) << c.file;
    }
}

// A long line of push targets cut anywhere could read as another target.
TEST_F(IniFile, ValuesAreReadWholeHoweverLong) {
    const Text longValue = BlankText(1) + Text(19998, 'x') + "y";
    ASSERT_TRUE(WriteIniValue(file_, "Pelko", Text("long"), longValue));
    EXPECT_NE(Disk().find(longValue), std::string::npos);  // stored whole
    EXPECT_EQ(ReadIniValue(file_, "Pelko", "long"), longValue);
    EXPECT_EQ(ReadIniValue(file_, "Pelko", "none", Text(20000, 'd')), Text(20000, 'd'));
}

TEST_F(IniFile, AwkwardValuesAndNamesRoundTrip) {
    const Text values[] = {
        "a\r\nb", "\n", "\r", "tail\r", " lead", "trail ", " ", "\t", "\"q\"", "'q'", "\"", "\"'", "%%x", "%%",
        "%41", "%", "x=y", "[s]", ";c", "你好\xB1", "\xB1\n", "\xB1\\n", "a\tb", "\"a\nb\"", "%%%0A",
    };
    for (const Text& v : values) {
        ASSERT_TRUE(WriteIniValue(file_, "Pelko", Text("v"), v));
        EXPECT_EQ(ReadIniValue(file_, "Pelko", "v"), v) << v;
    }
    const Text sections[] = {"a]b", "x\ny", "%%s", "\xB1", "[x", "a=b", ";s", "你]", "\xB1]"};
    const Text keys[] = {"a=b", ";c", "[k]", "[k", "k\r\n", "%%k", "\xB1", "k]", "你=", "#k"};
    for (const Text& s : sections)
        for (const Text& k : keys) ASSERT_TRUE(WriteIniValue(file_, s, k, s + "|" + k));
    for (const Text& s : sections)
        for (const Text& k : keys) EXPECT_EQ(ReadIniValue(file_, s, k), s + "|" + k) << s << " / " << k;
    // None of that has disturbed the rest of the file.
    EXPECT_EQ(ReadIniValue(file_, "Other", "a"), "1");
    EXPECT_EQ(ReadIniValue(file_, "Pelko", "关键词"), "手机,耳机");
    const size_t head = kFixture.find("; about");
    EXPECT_EQ(Disk().substr(0, head), kFixture.substr(0, head));
    for (const Text& s : sections) ASSERT_TRUE(WriteIniValue(file_, s));
    for (const Text& s : sections) EXPECT_EQ(ReadIniValue(file_, s, keys[0], Text("gone")), "gone") << s;
}

// A value that needs the "%%" form keeps its whole characters as they are,
// so a text editor still shows the file as code page 936.
TEST_F(IniFile, EscapedValuesKeepWholeCharacters) {
    const struct {
        Text value, stored;
    } cases[] = {
        {"显卡\n鼠标#牛奶", "%%显卡%0A鼠标#牛奶"},  // the last character stays whole
        {"牛奶\r\n", "%%牛奶%0D%0A"},
        {"你好\xB1\n", "%%你好%B1%0A"},            // a lone lead byte is escaped
        {"\xB1\n你", "%%%B1%0A你"},
        {"a\n\x80", "%%a%0A%80"},                  // no character begins with 0x80
        {"%%\xC4\xCC", "%%%25%25奶"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteIniValue(file_, "Pelko", Text("v"), c.value));
        EXPECT_NE(Disk().find("\r\nv=" + c.stored + "\r\n"), std::string::npos) << c.stored << "\n" << Disk();
        EXPECT_EQ(ReadIniValue(file_, "Pelko", "v"), c.value) << c.stored;
    }
}

TEST_F(IniFile, PlainNamesAndValuesStayPlain) {
    ASSERT_TRUE(WriteIniValue(file_, "店铺 A", Text("id-1 x"), Text("a b=c;d'e\"f")));
    ASSERT_TRUE(WriteIniValue(file_, "店铺 A", Text("q"), Text(" x ")));
    ASSERT_TRUE(WriteIniValue(file_, "店铺 A", Text("r"), Text("'x'")));
    EXPECT_NE(Disk().find("[店铺 A]\r\nid-1 x=a b=c;d'e\"f\r\nq=\" x \"\r\nr=\"'x'\"\r\n"), std::string::npos) << Disk();
}

TEST_F(IniFile, ChangesMadeByOthersAreSeen) {
    EXPECT_EQ(ReadIniValue(file_, "Other", "a"), "1");
    dir_.Write(u8"config.ini", "[Other]\r\na=22\r\n");  // another size
    EXPECT_EQ(ReadIniValue(file_, "Other", "a"), "22");
    dir_.Write(u8"config.ini", "[Other]\r\na=33\r\n");  // same size, same inode, a later time
    std::filesystem::last_write_time(dir_.path() / "config.ini",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(ReadIniValue(file_, "Other", "a"), "33");
    ASSERT_TRUE(WriteIniValue(file_, "Other", Text("b"), Text("4")));
    EXPECT_EQ(Disk(), "[Other]\r\na=33\r\nb=4\r\n");
    std::filesystem::remove(dir_.path() / "config.ini");
    EXPECT_EQ(ReadIniValue(file_, "Other", "a", Text("dflt")), "dflt");
    EXPECT_TRUE(WriteIniValue(file_, "Other", Text("a"), {}));  // a removal creates no file
    EXPECT_FALSE(dir_.Exists(u8"config.ini"));
}

TEST_F(IniFile, StoreFileHasItsChineseNameOnDisk) {
    const Text store = dir_.folder() + "\\已爆料商品.ini";
    ASSERT_TRUE(WriteIniValue(store, "京东", Text("12345"), Text("张三")));
    EXPECT_TRUE(dir_.Exists(u8"已爆料商品.ini"));
    EXPECT_EQ(dir_.Read(u8"已爆料商品.ini"), "[京东]\r\n12345=张三\r\n");  // code page 936 inside
    EXPECT_EQ(ReadIniValue(store, "京东", "12345"), "张三");
}

// A section asked often is read through an index of its bytes (the store,
// checked for every waiting delivery at a start): it answers as one asked
// once, before and after keys are added to it or changed.
TEST(IniDocumentReads, ASectionAskedOftenAnswersAsOneAskedOnce) {
    const std::string bytes =
        "[S]\r\nA=first\r\na=second\r\n%%b%3Dc=encoded\r\nno equals\r\n; x=a note\r\n"
        "[s]\r\nd=later section\r\na=not this one\r\n"
        "[S]\r\nlast=no line end";
    const struct {
        Text key;
        Opt<Text> value;
    } cases[] = {
        {"a", Text("first")}, {"B=C", Text("encoded")}, {"no equals", {}}, {"; x", {}},
        {"d", Text("later section")}, {"LAST", Text("no line end")}, {"missing", {}},
    };
    IniDocument doc(bytes);
    for (int round = 0; round < 12; ++round)
        for (const auto& c : cases) EXPECT_EQ(doc.Get("s", c.key), c.value) << c.key << " in round " << round;
    size_t at = 0;
    ASSERT_TRUE(doc.Get("S", "a", &at));
    EXPECT_EQ(at, bytes.find("A=first"));
    // Enough new keys that the index grows, then a change that splits the section.
    for (int i = 0; i < 40; ++i) doc.Put("S", "new" + ToText(i), ToText(i));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(doc.Get("s", "NEW" + ToText(i)), ToText(i));
    for (const auto& c : cases) EXPECT_EQ(doc.Get("s", c.key), c.value) << c.key << " with keys added";
    doc.Put("s", "a", Text("changed"));
    EXPECT_EQ(doc.Get("S", "a"), "changed");
    EXPECT_EQ(doc.Get("S", "new39"), "39");
}

}  // namespace
}  // namespace pelko
