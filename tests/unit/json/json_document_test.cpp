/*
 * Tests JsonDocument, which loads JSON text under a root named "da" and reads it by member paths
 * such as "a.b[0].c". ResolvePath rewrites a relative path to start from the root, and the type,
 * text, JSON, count, number, name and value readers tried here read through such paths, so a path
 * that is no plain member expression reads nothing. Load accepts strict JSON only and replaces the
 * whole root each time. Copies of a document share one engine until one of them loads, while
 * GetObject hands back a separate copy. Text crosses in and out in a narrow code page, with "?"
 * for characters it cannot hold.
 */
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace pelko {
namespace {

// Reads a u8 literal as plain bytes so UTF-8 text reaches LoadUtf8 unchanged.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Records a non-fatal test failure when the text does not load, and returns the document either
// way.
JsonDocument Loaded(std::string_view json) {
    JsonDocument doc;
    EXPECT_TRUE(doc.LoadUtf8(json)) << json;
    return doc;
}

// A path, the form ResolvePath rewrites it to, and whether the rewritten path names an existing
// value.
struct ResolveCase {
    const char* json;
    const char* path;
    const char* resolved;
    bool exists;
};

TEST(JsonPath, ResolvesRelativeAndAbsolutePaths) {
    // A path starting with the whole name "da" is tried as absolute first. "da.x" stays as it is
    // when the root has x; otherwise it is taken as relative and becomes "da.da.x", and a null
    // member counts as absent. "dab" and "data.rows" do not start with the whole name, so they are
    // relative. Spaces around dots and brackets are kept in the resolved text and still resolve.
    // An index past the end, a missing member or a ";" leaves the path non-existent.
    const ResolveCase cases[] = {
        {R"({"data":{"rows":[1]}})", "data.rows", "da.data.rows", true},  // begins with "da" yet relative
        {R"({"data":{"rows":[1]}})", "", "da", true},
        {R"([1,2,3])", "[2]", "da[2]", true},
        {R"([1,2,3])", "[3]", "da[3]", false},
        {R"({"a":1})", "da", "da", true},
        {R"({"x":1})", "da.x", "da.x", true},
        {R"({"y":1})", "da.x", "da.da.x", false},
        {R"({"x":null})", "da.x", "da.da.x", false},
        {R"({"dab":1})", "dab", "da.dab", true},
        {R"({"a":{"b":[{"c":0}]}})", "a.b[0].c", "da.a.b[0].c", true},
        {R"({"a":{"b":[{"c":0}]}})", "a . b [ 0 ] . c", "da.a . b [ 0 ] . c", true},
        {R"({"a":{"b c":1}})", "a['b c']", "da.a['b c']", true},
        {R"({"a":{"b":1}})", "a.missing.b", "da.a.missing.b", false},
        {R"({"a":1})", "a;b", "da.a;b", false},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Loaded(c.json);
        Text path = c.path;
        // ResolvePath rewrites its argument in place and returns whether the value exists; Exists
        // must agree when given the unrewritten path.
        EXPECT_EQ(doc.ResolvePath(path), c.exists) << c.json << " " << c.path;
        EXPECT_EQ(path, c.resolved) << c.json << " " << c.path;
        EXPECT_EQ(doc.Exists(c.path), c.exists) << c.path;
    }
}

TEST(JsonPath, NamesOnlyTheDocumentsOwnMembers) {
    JsonDocument doc = Loaded(R"({"a":{"k":"v"},"s":"text","list":[1,2]})");
    // Names that a script engine would find on built-in objects or the global scope read as empty
    // here, and so does indexing into a string.
    for (const char* path : {"constructor", "a.toString", "__proto__", "s.length", "list.length", "a.k.x",
                             "list.push", "str_Code", "JSON", "s[0]"})
        EXPECT_EQ(doc.GetText(path), "") << path;
    // Paths that are no member expression read nothing.
    for (const char* path : {"a.", "a..k", "a[", "a[x]", "a[0", "1a", "a.k()", "a = 1", "a['k]"}) {
        // A malformed path reports Unreadable rather than Missing, so a caller can tell a bad path
        // from an absent value.
        EXPECT_EQ(doc.GetType(path), JsonType::Unreadable) << path;
        EXPECT_EQ(doc.GetText(path), "") << path;
    }
}

TEST(JsonLoad, ResultFollowsTheValue) {
    const struct {
        const char* text;
        bool direct;
        bool loads;
    } cases[] = {
        {"{}", false, true},      {"[1]", false, true},     {"0", false, true},    {"false", false, true},
        {"\"\"", true, true},     {"null", false, false},   {"", false, false},    {"{\"a\":", false, false},
        {"\"[1,2]\"", false, true},  // the content of a string loads as the value
        {"\"[1,2]\"", true, true},   {"\"abc\"", false, false}, {"\"abc\"", true, true},
    };
    // Load returns false for null and for unparsable text. With direct false, a top-level string
    // is parsed again as JSON, so "[1,2]" in quotes loads as an array and "abc" in quotes fails.
    // With direct true, the string itself is the value, even an empty one.
    for (const auto& c : cases) {
        JsonDocument doc;
        EXPECT_EQ(doc.Load(c.text, c.direct), c.loads) << c.text << " direct=" << c.direct;
    }
    JsonDocument doc;
    ASSERT_TRUE(doc.Load("\"[1,2]\""));
    // The unwrapped string became a two-item array at the root, while the direct load keeps it a
    // string.
    EXPECT_EQ(doc.GetCount(""), 2);
    ASSERT_TRUE(doc.Load("\"[1,2]\"", true));
    EXPECT_EQ(doc.GetType(""), JsonType::String);
}

TEST(JsonLoad, ScriptIsNeverRun) {
    for (const char* text : {"alert(1)", "{\"a\":f()}", "/* note */ {\"a\":1}", "{\"a\":1} // note",
                             "{'a':'b'}", "{a:1}", "['x']", "[1,2,]", "(function(){return {}})()",
                             "{\"a\":1};{\"b\":2}", "\"this.x = 1\"", "{\"a\":1} {\"b\":2}", "NaN", "undefined"}) {
        JsonDocument doc;
        // Comments, single quotes, bare keys, trailing commas, calls, two values in a row, NaN and
        // undefined are all refused. A refused load leaves a null root, so ToJson gives "null" and
        // the root reads as Missing.
        EXPECT_FALSE(doc.Load(text)) << text;
        EXPECT_EQ(doc.ToJson(), "null") << text;
        EXPECT_EQ(doc.GetCount("data.rows"), 0);
        EXPECT_EQ(doc.GetType(""), JsonType::Missing);
    }
}

TEST(JsonLoad, EachLoadStartsAfresh) {
    JsonDocument doc = Loaded(R"({"only_first":1,"shared":"a"})");
    ASSERT_TRUE(doc.Load(R"({"shared":"b"})"));
    EXPECT_EQ(doc.GetType("only_first"), JsonType::Missing);
    EXPECT_EQ(doc.GetText("shared"), "b");
    // A failed load still discards the previous root, so "shared" is gone, and any path read
    // through the null root is Unreadable.
    EXPECT_FALSE(doc.Load("{broken"));
    EXPECT_EQ(doc.GetType("shared"), JsonType::Unreadable);  // the root is null
    EXPECT_EQ(doc.GetCount("shared"), 0);
}

TEST(JsonLoad, RefusesNestingThatWouldExhaustTheStack) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    JsonDocument doc;
    // Two hundred thousand nested arrays are refused with a plain false instead of exhausting the
    // stack, while a hundred levels load and write back unchanged.
    EXPECT_FALSE(doc.LoadUtf8(deep));
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(doc.LoadUtf8(fine));
    EXPECT_EQ(doc.GetJson(""), fine);
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(doc.LoadUtf8("\"" + std::string(5000, '[') + "\\\"\"", true));
}

TEST(JsonLoad, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    JsonDocument doc = Loaded(R"({"b":1,"a":2,"b":3})");
    TextArray names;
    // A repeated key keeps the place of its first appearance but the value of its last, so the
    // names are b then a, and b reads 3.
    ASSERT_EQ(doc.GetMemberNames(names, ""), 2);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[1], "a");
    EXPECT_EQ(doc.GetText("b"), "3");
}

TEST(JsonLoad, TextCrossesAsCodePage936) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Load("{\"标题\":\"你好\",\"t\":\"\\u4f60\\u597d\"}"));
    EXPECT_EQ(doc.GetText("标题"), "你好");
    EXPECT_EQ(doc.GetText("t"), "你好");
    EXPECT_EQ(doc.GetText("da['标题']"), "你好");
    // 好, an emoji and é as UTF-8 bytes
    ASSERT_TRUE(doc.LoadUtf8("{\"t\":\"\xE5\xA5\xBD\xF0\x9F\x98\x80\xC3\xA9\",\"e\":\"\\ud83d\\ude00\"}"));
    // A character the code page cannot hold comes out as a single "?", whether it arrived as four
    // UTF-8 bytes or as an escaped surrogate pair, and GetJson quotes the converted text.
    EXPECT_EQ(doc.GetText("t"), "好?é");
    EXPECT_EQ(doc.GetText("e"), "?");
    EXPECT_EQ(doc.GetJson("t"), "\"好?é\"");
}

TEST(JsonRead, CountTypeAndTextForms) {
    JsonDocument doc = Loaded(R"({"data":{"rows":[{"id":1},{"id":2}],"empty":[],"obj":{"a":1},"str":"abc"},
        "s":"text","ms":1600000000000,"big":12345678901234567890,"frac":0.1,"neg":-2.5e-7,"t":true,"f":false,
        "n":null,"nums":[1,2],"mixed":[1,null,[2,[3]],{"k":1},"x",true],"o":{"b":1,"a":[1,"x"]}})");
    struct Case {
        const char* path;
        JsonType type;
        int count;
        const char* text;
        const char* json;
    };
    // GetText follows script string conversion. An array joins its items with commas, with nesting
    // flattened and null as empty; an object reads "[object Object]"; and a number keeps only
    // double precision, so 12345678901234567890 reads 12345678901234567000. GetCount counts array
    // items only. A null reads as Missing but has "null" as its JSON. A path past a missing or
    // null value is Unreadable, while a member of a string is Missing.
    const Case cases[] = {
        {"data.rows", JsonType::Array, 2, "[object Object],[object Object]", R"([{"id":1},{"id":2}])"},
        {"data.empty", JsonType::Array, 0, "", "[]"},
        {"data.obj", JsonType::Object, 0, "[object Object]", R"({"a":1})"},
        {"data.str", JsonType::String, 0, "abc", "\"abc\""},
        {"data.none", JsonType::Missing, 0, "", ""},
        {"nodata.rows", JsonType::Unreadable, 0, "", ""},
        {"s", JsonType::String, 0, "text", "\"text\""},
        {"ms", JsonType::Number, 0, "1600000000000", "1600000000000"},
        {"big", JsonType::Number, 0, "12345678901234567000", "12345678901234567000"},
        {"frac", JsonType::Number, 0, "0.1", "0.1"},
        {"neg", JsonType::Number, 0, "-2.5e-7", "-2.5e-7"},
        {"t", JsonType::Boolean, 0, "true", "true"},
        {"f", JsonType::Boolean, 0, "false", "false"},
        {"n", JsonType::Missing, 0, "", "null"},
        {"nums", JsonType::Array, 2, "1,2", "[1,2]"},
        {"mixed", JsonType::Array, 6, "1,,2,3,[object Object],x,true", R"([1,null,[2,[3]],{"k":1},"x",true])"},
        {"o", JsonType::Object, 0, "[object Object]", R"({"b":1,"a":[1,"x"]})"},
        {"data.rows[1].id", JsonType::Number, 0, "2", "2"},
        {"data.rows[2].id", JsonType::Unreadable, 0, "", ""},
        {"n.x", JsonType::Unreadable, 0, "", ""},
        {"s.x", JsonType::Missing, 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.GetType(c.path), c.type) << c.path;
        EXPECT_EQ(doc.GetCount(c.path), c.count) << c.path;
        EXPECT_EQ(doc.GetText(c.path), c.text) << c.path;
        // GetText with the JSON flag set matches GetJson in every row.
        EXPECT_EQ(doc.GetText(c.path, true), c.json) << c.path;
        EXPECT_EQ(doc.GetJson(c.path), c.json) << c.path;
    }
    EXPECT_EQ(doc.GetText("[0]"), "");  // an object has no member "0"
}

TEST(JsonRead, StringifyEscapesExactlyTheScriptSet) {
    const struct {
        const char* json;
        const char* out;
    } cases[] = {
        {R"("q\" b\\ s\/")", R"("q\" b\\ s/")"},
        {R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
        {R"("\u0000\u0001\u001F\u000b")", R"("\u0000\u0001\u001f\u000b")"},
        {R"("\u007f\u0080\u009f\u00ad")", R"("\u007f\u0080\u009f\u00ad")"},
        {R"("\u0600\u0604\u070f\u17b4\u17b5")", R"("\u0600\u0604\u070f\u17b4\u17b5")"},
        {R"("\u200c\u200f\u2028\u202f\u2060\u206f")", R"("\u200c\u200f\u2028\u202f\u2060\u206f")"},
        {R"("\ufeff\ufff0\uffff")", R"("\ufeff\ufff0\uffff")"},
        {R"("\u00b7\u2030")", "\"\xA1\xA4\xA1\xEB\""},
        {R"("\u4f60 <>&'")", "\"你 <>&'\""},
        {R"({"a b":"\"","\n":[]})", R"({"a b":"\"","\n":[]})"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        ASSERT_TRUE(doc.LoadUtf8(c.json, true)) << c.json;
        EXPECT_EQ(doc.ToJson(), c.out) << c.json;
    }
    // The neighbours of the escaped ranges are written as they are.
    for (const char* unit : {"00a0", "00ae", "05ff", "0605", "070e", "0710", "17b3", "17b6", "200b", "2010",
                             "2027", "2030", "205f", "2070", "fefe", "ff00", "ffef", "2400"}) {
        JsonDocument doc;
        ASSERT_TRUE(doc.LoadUtf8(std::string("\"\\u") + unit + "\"", true));
        EXPECT_EQ(doc.ToJson().find("\\u"), std::string::npos) << unit;
    }
}

TEST(JsonRead, ItemTextNeedsAStringWithoutJson) {
    JsonDocument doc = Loaded(R"({"a":[5,"s",{"k":1}]})");
    // Without the JSON flag, GetItemText returns only string items and gives empty text for a
    // number or an object. With the flag, any item comes back as JSON. An index past the end, or a
    // path with no array, gives empty text.
    EXPECT_EQ(doc.GetItemText(0, "a"), "");
    EXPECT_EQ(doc.GetItemText(1, "a"), "s");
    EXPECT_EQ(doc.GetItemText(2, "a"), "");
    EXPECT_EQ(doc.GetItemText(0, "a", true), "5");
    EXPECT_EQ(doc.GetItemText(2, "a", true), R"({"k":1})");
    EXPECT_EQ(doc.GetItemText(3, "a", true), "");
    EXPECT_EQ(doc.GetItemText(0, "missing", true), "");
}

TEST(JsonRead, MemberNamesAndValues) {
    JsonDocument doc = Loaded(R"({"a":"x","b":{"c":1,"e":[2.5,false,null]},"d":true,"n":null,"list":["p","q"]})");
    TextArray items{"stale"};
    // GetMemberNames clears the array first, lists an object's names in document order, and
    // returns 0 for an array or a string.
    EXPECT_EQ(doc.GetMemberNames(items, ""), 5);
    EXPECT_EQ(items, (TextArray{"a", "b", "d", "n", "list"}));
    EXPECT_EQ(doc.GetMemberNames(items, "list"), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(doc.GetMemberNames(items, "a"), 0);

    // GetValues lists only direct string, number and boolean members, skipping objects, arrays and
    // nulls. With the deep flag it also walks nested objects and arrays in order, giving x, 1,
    // 2.5, false, true, p and q.
    EXPECT_EQ(doc.GetValues(items, ""), 2);
    EXPECT_EQ(items, (TextArray{"x", "true"}));
    EXPECT_EQ(doc.GetValues(items, "", true), 7);
    EXPECT_EQ(items, (TextArray{"x", "1", "2.5", "false", "true", "p", "q"}));
    EXPECT_EQ(doc.GetValues(items, "list"), 2);
    EXPECT_EQ(doc.GetValues(items, "a"), 0);
    EXPECT_EQ(doc.GetValues(items, "missing"), 0);
}

TEST(JsonRead, ValuesStayWholeWhateverTheyHold) {
    JsonDocument doc = Loaded(
        U8(u8R"({"a":"one[2020年7月20日20时0分0秒]two","b":"","c":"last"})"));
    TextArray items;
    // Brackets and digits inside a value and an empty string each stay one whole item, neither
    // split nor dropped.
    ASSERT_EQ(doc.GetValues(items, ""), 3);
    EXPECT_EQ(items[0], "one[2020年7月20日20时0分0秒]two");
    EXPECT_EQ(items[1], "");
    ASSERT_TRUE(doc.LoadUtf8(R"(["x",""])"));
    EXPECT_EQ(doc.GetValues(items, ""), 2);
}

TEST(JsonRead, NumbersByAutomationConversion) {
    JsonDocument doc = Loaded(R"({"i":42,"d":-0.5,"s":" 12.5 ","bad":"12a","t":true,"f":false,"one":[7],"o":{}})");
    // GetNumber converts like an automation variant. Text with surrounding spaces parses;
    // unparsable text, objects and missing paths give 0; true is -1; and a one-item array reads as
    // its item.
    const std::pair<const char*, double> cases[] = {
        {"i", 42}, {"d", -0.5}, {"s", 12.5}, {"bad", 0}, {"t", -1}, {"f", 0}, {"one", 7}, {"o", 0}, {"missing", 0},
    };
    for (const auto& [path, expected] : cases) EXPECT_DOUBLE_EQ(doc.GetNumber(path), expected) << path;
}

TEST(JsonHandles, CopiesShareUntilOneLoads) {
    JsonDocument a = Loaded(R"({"v":1})");
    JsonDocument b = a;
    // Building from GetEngine attaches to the same engine, so the change made through b shows in a
    // and c. b's later Load leaves a and c with the old value.
    JsonDocument c(a.GetEngine());
    EXPECT_EQ(a.GetEngine(), c.GetEngine());
    ASSERT_TRUE(b.SetNumber("v", 2));
    EXPECT_EQ(a.GetText("v"), "2");
    EXPECT_EQ(c.GetText("v"), "2");
    ASSERT_TRUE(b.Load(R"({"v":3})"));
    EXPECT_EQ(a.GetText("v"), "2");
    EXPECT_EQ(b.GetText("v"), "3");
}

TEST(JsonHandles, ObjectsAreIndependentCopies) {
    JsonDocument doc = Loaded(R"({"row":{"k":"v","list":[1]},"rows":[{"id":7},"s"]})");
    // GetObject returns a separate document holding a copy, so edits on either side do not reach
    // the other.
    JsonDocument row = doc.GetObject("row");
    EXPECT_EQ(row.ToJson(), R"({"k":"v","list":[1]})");
    row.SetValue("k", "changed");
    EXPECT_EQ(row.GetText("k"), "changed");
    EXPECT_EQ(doc.GetText("row.k"), "v");
    ASSERT_TRUE(doc.AddItem("2", "row.list", true));
    EXPECT_EQ(row.GetCount("list"), 1);

    EXPECT_EQ(doc.GetItemObject(0, "rows").GetText("id"), "7");
    EXPECT_EQ(doc.GetItemObject(1, "rows").GetText(""), "s");

    // A missing path gives a document with no root at all, so ToJson is empty and Exists is false,
    // unlike a fresh document. An item index past the end behaves the same.
    JsonDocument missing = doc.GetObject("nothing");
    EXPECT_EQ(missing.ToJson(), "");
    EXPECT_EQ(missing.GetType(""), JsonType::Missing);
    EXPECT_FALSE(missing.Exists(""));
    EXPECT_EQ(doc.GetItemObject(5, "rows").ToJson(), "");
}

TEST(JsonHandles, FreshDocumentHoldsAnEmptyObject) {
    JsonDocument doc;
    // A default document's root is named "da" and holds an empty object, so it exists and can be
    // filled without any load.
    EXPECT_EQ(doc.RootName(), "da");
    EXPECT_EQ(doc.ToJson(), "{}");
    EXPECT_TRUE(doc.Exists(""));
    EXPECT_EQ(doc.GetType(""), JsonType::Object);
}

}  // namespace
}  // namespace pelko
