/*
 * Holds one JSON tree behind the engine pointer and reads and writes it through member-expression
 * paths that start at the fixed root name. Each public method first resolves its path with
 * Resolve, then walks the parsed steps with Walk and Member to a Ref, and reads, converts or
 * assigns from there. Text comes in and goes out in the ANSI code page but is stored as UTF-8, and
 * backslashes in plain-text values are stored as a placeholder and restored on reading. Most
 * setters return the truth of the stored value, so a stored zero or "false" reports false.
 */
#include "json/json_document.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "json/js_number.h"
#include "json/json_path.h"
#include "textutil/codepage.h"
#include "textutil/escapes.h"
#include "textutil/utf8.h"

namespace pelko {

using Json = nlohmann::ordered_json;

// The root starts as an empty object; "discarded" stands for an undefined
// value (a copy of a member that was missing).
struct JsonTree {
    // Clear puts the root back to this same empty object.
    Json root = Json::object();
};

namespace {

using json::ParsedPath;

const char kRootName[] = "da";
// A backslash written by SetValue is held as U+2400 and read back as a backslash.
const std::string_view kPlaceholder = "\xE2\x90\x80";
// Deeper nesting is refused at load: every reader walks the tree recursively.
constexpr int kMaxDepth = 512;
// Assigning this far past an array's end is refused rather than filling the gap.
constexpr long long kMaxArrayGap = 100000;

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Pure ASCII text is the same in the code page and in UTF-8, so these skip the converter for it.
Text ToAnsi(const std::string& utf8) { return IsAscii(utf8) ? utf8 : Utf8ToAnsi(utf8); }
std::string ToUtf8(std::string_view text) { return IsAscii(text) ? std::string(text) : AnsiToUtf8(text); }

// Each placeholder becomes a single backslash; the next search starts just past that one byte, so
// a restored backslash is never scanned again.
std::string RestoreBackslashes(std::string s) {
    for (size_t at = s.find(kPlaceholder); at != std::string::npos; at = s.find(kPlaceholder, at + 1))
        s.replace(at, kPlaceholder.size(), "\\");
    return s;
}

// One pass that counts brackets outside strings; a backslash inside a string skips the next byte,
// so an escaped quote does not end the string. Closers only lower the count, and malformed text is
// left for the parser to refuse. Example: the 513th unclosed bracket makes it return true.
bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Discarded when the text is not JSON.
Json ParseJson(std::string_view utf8) {
    // The parse runs with no callback and with exceptions off, so text that is not JSON comes back
    // as a discarded value instead of throwing.
    if (NestsTooDeep(utf8)) return Json(Json::value_t::discarded);
    return Json::parse(utf8.begin(), utf8.end(), nullptr, false);
}

// --- reading by path ---------------------------------------------------------

enum class Found { Error, Undefined, Value };

// Error: a step went through something that was not found, or asked a null for a member;
// Undefined: the last step named no member; Value: value points into the tree.
struct Ref {
    Found kind = Found::Error;
    Json* value = nullptr;
    bool IsValue() const { return kind == Found::Value; }
    bool IsSet() const { return kind == Found::Value && !value->is_null(); }
};

// An object looks the key up; an array reads it as an index, and a key that is no index, an index
// out of range, or any scalar gives Undefined. Example: key "2" on a three-element array gives its
// last element, "3" gives Undefined.
Ref Member(Json& v, const std::string& key) {
    if (v.is_null()) return {Found::Error};
    if (v.is_object()) {
        auto it = v.find(key);
        return it == v.end() ? Ref{Found::Undefined} : Ref{Found::Value, &*it};
    }
    if (v.is_array()) {
        long long index = json::ArrayIndexOf(key);
        if (index >= 0 && static_cast<size_t>(index) < v.size()) return {Found::Value, &v[static_cast<size_t>(index)]};
    }
    return {Found::Undefined};
}

// The value `steps` lead to from the root, the first `count` of them.
Ref Walk(JsonTree& tree, const ParsedPath& path, size_t count) {
    // A discarded root, the copy of a missing member, is itself undefined, so any path with a step
    // below it is an Error.
    Ref at = tree.root.is_discarded() ? Ref{Found::Undefined} : Ref{Found::Value, &tree.root};
    for (size_t k = 0; k < count; ++k) {
        // Only a found value can be stepped into, so a missing middle member makes the whole path
        // an Error rather than Undefined.
        if (!at.IsValue()) return {Found::Error};
        at = Member(*at.value, path.steps[k].key);
    }
    return at;
}

// --- text forms ----------------------------------------------------------------

std::string TextForm(const Json& v) {
    // The script-like text of a value: numbers go through double, arrays are joined by commas with
    // null elements left empty, every object gives the same marker, and null or discarded give
    // empty text. Example: [1,null,"a"] gives "1,,a".
    switch (v.type()) {
        case Json::value_t::string: return v.get_ref<const std::string&>();
        case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return json::NumberToScriptText(v.get<double>());
        case Json::value_t::array: {
            std::string out;
            bool first = true;
            for (const Json& e : v) {
                if (!first) out += ',';
                first = false;
                if (!e.is_null()) out += TextForm(e);
            }
            return out;
        }
        case Json::value_t::object: return "[object Object]";
        default: return "";
    }
}

bool EscapedAsUnit(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

// Decodes one UTF-8 character at a time and tries the named escapes first; U+2400 is written as an
// escaped backslash, so placeholders stored by SetValue come out as backslashes. A sequence that
// does not decode gets a code point no case matches, and its bytes are copied.
void Quote(const std::string& s, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const Utf8Char ch = DecodeUtf8(s, i);
        i += ch.length;
        // The tree holds well-formed UTF-8; anything else goes out as it is.
        const char32_t c = ch.valid ? ch.codePoint : 0xFFFFFFFF;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\':
            case 0x2400: out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (ch.valid && EscapedAsUnit(c)) {
                    out += "\\u";
                    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
                } else {
                    out.append(s, start, i - start);
                }
        }
    }
    out += '"';
}

// Numbers pass through double, so a non-finite one is written as null; null and discarded reach
// the default and print null as well. Object members come out in insertion order, as the tree is
// an ordered_json.
void Stringify(const Json& v, std::string& out) {
    switch (v.type()) {
        case Json::value_t::string: Quote(v.get_ref<const std::string&>(), out); break;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            double d = v.get<double>();
            out += std::isfinite(d) ? json::NumberToScriptText(d) : "null";
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& e : v) {
                if (!first) out += ',';
                first = false;
                Stringify(e, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.items()) {
                if (!first) out += ',';
                first = false;
                Quote(key, out);
                out += ':';
                Stringify(member, out);
            }
            out += '}';
            break;
        }
        default: out += "null"; break;
    }
}

// Only a found value has JSON text: Undefined and Error give empty text, while a null value gives
// "null".
Text JsonText(const Ref& r) {
    if (!r.IsValue()) return {};
    std::string out;
    Stringify(*r.value, out);
    return ToAnsi(out);
}

// --- the automation conversions of a value --------------------------------------

// Decimal text with optional blanks, sign, fraction and exponent.
bool ReadNumberText(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // One sign is taken off here and a second sign refused, since from_chars accepts no leading
    // plus. The rest may hold only digits, points, exponent letters and signs, and from_chars must
    // use all of it. Example: " -2.5e1 " gives -25; "1e" fails because the parse stops before the
    // e.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-') return false;
    for (char c : s)  // from_chars would also take "inf" and "nan"
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    if (negative) out = -out;
    return true;
}

// Drops every blank and folds case, so " True " and "t r u e" are both true; any other text is
// true only when it reads as a nonzero number.
bool TextTruth(std::string_view s) {
    std::string folded;
    for (char c : s)
        if (c != ' ' && c != '\t') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (folded == "true") return true;
    if (folded == "false") return false;
    double d = 0;
    return ReadNumberText(s, d) && d != 0;
}

// A string goes through TextTruth, so "0" is false; an empty array is false, every object true,
// and null or discarded false.
bool Truth(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v.get<double>() != 0;
        case Json::value_t::string: return TextTruth(v.get_ref<const std::string&>());
        case Json::value_t::array: return !v.empty();
        case Json::value_t::object: return true;
        default: return false;
    }
}

// Strings and arrays are read through their text form, so [5] gives 5 while "abc" and [1,2] give
// 0; objects and null give 0.
double NumberOf(const Json& v) {
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>() ? -1.0 : 0.0;  // a true boolean is -1
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v.get<double>();
        case Json::value_t::string:
        case Json::value_t::array: {
            double d = 0;
            return ReadNumberText(TextForm(v), d) ? d : 0.0;
        }
        default: return 0.0;
    }
}

// --- changing the tree ---------------------------------------------------------

// Puts `value` where `path` points; false (nothing changed) when the parent
// is missing, null, or cannot hold that member.
bool Assign(JsonTree& tree, const ParsedPath& path, Json value) {
    // An empty step list names the root itself, which can always be replaced.
    if (path.steps.empty()) {
        tree.root = std::move(value);
        return true;
    }
    Ref parent = Walk(tree, path, path.steps.size() - 1);
    if (!parent.IsSet()) return false;
    const std::string& key = path.steps.back().key;
    Json& p = *parent.value;
    if (p.is_object()) {
        p[key] = std::move(value);
        return true;
    }
    if (p.is_array()) {
        long long index = json::ArrayIndexOf(key);
        // Example: with 3 elements, index 5 resizes the array to 6, leaving nulls at 3 and 4; a
        // negative index, or one more than kMaxArrayGap past the size, is refused.
        if (index < 0 || index > static_cast<long long>(p.size()) + kMaxArrayGap) return false;
        if (static_cast<size_t>(index) >= p.size()) p.get_ref<Json::array_t&>().resize(static_cast<size_t>(index) + 1);
        p[static_cast<size_t>(index)] = std::move(value);
        return true;
    }
    return false;
}

// Members holding a string, a boolean, a number or nothing take the
// source's member; objects and arrays merge member by member, arrays by
// appending; a null member takes the source's member.
void Merge(Json& target, const Json& source) {
    // An array target only ever grows by an array source and ignores any other; a null target
    // takes the whole source; a scalar target stays as it is. An array source merged into an
    // object is keyed by position, so element 0 merges into member "0".
    if (target.is_array()) {
        if (source.is_array())
            for (const Json& e : source) target.push_back(e);
        return;
    }
    if (target.is_null()) {
        target = source;
        return;
    }
    if (!target.is_object()) return;
    auto mergeMember = [&](const std::string& key, const Json& value) {
        auto it = target.find(key);
        if (it == target.end()) target[key] = value;
        else if (it->is_object() || it->is_array() || it->is_null()) Merge(*it, value);
        else *it = value;
    };
    if (source.is_object()) {
        for (const auto& [key, value] : source.items()) mergeMember(key, value);
    } else if (source.is_array()) {
        for (size_t k = 0; k < source.size(); ++k) mergeMember(std::to_string(k), source[k]);
    }
}

// The value of a single-quoted script string literal, or discarded.
Json LiteralValue(const Text& body) {
    // The text is read in UTF-16 as the body of a single-quoted literal, escapes included, and
    // stored as UTF-8; a body the reader refuses gives discarded, which the item setters report as
    // failure.
    Opt<std::u16string> units = ReadStringLiteral(AnsiToUtf16(body), u'\'');
    if (!units) return Json(Json::value_t::discarded);
    return Json(Utf16ToUtf8(*units));
}

// Without isJson, or with it false, the text is a literal body; with it true, the text is parsed
// as JSON and is discarded when invalid.
Json ItemValue(const Text& value, Opt<bool> isJson) {
    return isJson.value_or(false) ? ParseJson(ToUtf8(value)) : LiteralValue(value);
}

// Goes over an object's member values or an array's elements; nulls are always skipped, and nested
// objects and arrays are descended into only when recursive, otherwise skipped too.
void CollectValues(const Json& v, bool recursive, TextArray& out) {
    for (const Json& member : v) {
        if (member.is_string()) out.push_back(ToAnsi(RestoreBackslashes(member.get<std::string>())));
        else if (member.is_number()) out.push_back(json::NumberToScriptText(member.get<double>()));
        else if (member.is_boolean()) out.push_back(member.get<bool>() ? "true" : "false");
        else if (recursive && (member.is_object() || member.is_array())) CollectValues(member, true, out);
    }
}

}  // namespace

// --- the document ------------------------------------------------------------------

namespace {

// text is the path in its full form, with the root name in front.
struct Resolved {
    bool parsed = false;  // false: the path is no member expression at all
    bool set = false;     // it names a value that is not null
    ParsedPath path;
    Text text;
};

// A path that already starts with the root name is kept only when it parses, heads at the root and
// names a set value; otherwise the root goes in front, joined by a dot unless the path opens with
// a bracket. Example: "a.b" becomes "da.a.b", "[0]" becomes "da[0]", the empty path names the
// root, and "da.x" with no member x becomes "da.da.x".
Resolved Resolve(JsonTree& tree, const Text& root, const Text& path) {
    Resolved r;
    if (TextStartsWith(path, root) && json::ParsePath(path, r.path) && r.path.head == root &&
        Walk(tree, r.path, r.path.steps.size()).IsSet()) {
        r.parsed = r.set = true;
        r.text = path;
        return r;
    }
    r.text = path.empty() ? root : path[0] == '[' ? root + path : root + "." + path;
    r.parsed = json::ParsePath(r.text, r.path) && r.path.head == root;
    r.set = r.parsed && Walk(tree, r.path, r.path.steps.size()).IsSet();
    return r;
}

}  // namespace

JsonDocument::JsonDocument() : rootName_(kRootName) { CreateEngine(); }

// A null engine gets a fresh tree, so after either constructor engine_ is never null.
JsonDocument::JsonDocument(JsonEngine engine) : rootName_(kRootName), engine_(std::move(engine)) {
    if (!engine_) CreateEngine();
}

JsonDocument::~JsonDocument() = default;

void JsonDocument::CreateEngine() { engine_ = std::make_shared<JsonTree>(); }

// Always starts from a new tree. A text that parses to a JSON string is parsed again unless direct
// is set, so a string holding JSON text loads the value inside it. Text that does not parse leaves
// a null root and returns false; a literal null loads but returns false too.
bool JsonDocument::LoadUtf8(std::string_view utf8, Opt<bool> direct) {
    CreateEngine();
    Json value = ParseJson(utf8);
    if (!value.is_discarded() && value.is_string() && !direct.value_or(false))
        value = ParseJson(value.get_ref<const std::string&>());
    if (value.is_discarded()) {
        engine_->root = nullptr;
        return false;
    }
    engine_->root = std::move(value);
    return !engine_->root.is_null();
}

bool JsonDocument::Load(const Text& text, Opt<bool> direct) { return LoadUtf8(ToUtf8(text), direct); }

bool JsonDocument::Clear() {
    engine_->root = Json::object();
    return true;
}

// A discarded root, as GetObject makes for a missing member, gives empty text.
Text JsonDocument::ToJson() {
    if (engine_->root.is_discarded()) return {};
    return JsonText({Found::Value, &engine_->root});
}

// Plain text is stored as a JSON string and returns the truth of that text together with Assign's
// success, so storing "0" returns false although it is stored. With isJson, a set object target is
// merged into and always returns true; any other target is replaced.
bool JsonDocument::SetValue(const Text& path, const Text& value, Opt<bool> isJson) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return false;
    if (!isJson.value_or(false)) {
        std::string stored = ToUtf8(value);
        // The search resumes after the three-byte placeholder, so it never finds the backslash
        // just replaced.
        for (size_t at = stored.find('\\'); at != std::string::npos; at = stored.find('\\', at + kPlaceholder.size()))
            stored.replace(at, 1, kPlaceholder);
        bool truth = TextTruth(stored);
        return Assign(*engine_, r.path, Json(std::move(stored))) && truth;
    }
    // An empty value stands for an empty object, in the merge and in the assignment.
    Json source = ParseJson(value.empty() ? std::string("{}") : ToUtf8(value));
    if (source.is_discarded()) return false;
    Ref target = Walk(*engine_, r.path, r.path.steps.size());
    // r.set means the walk found a non-null value, so target.value can be read here.
    if (r.set && target.value->is_object()) {
        Merge(*target.value, source);
        return true;
    }
    bool truth = Truth(source);
    return Assign(*engine_, r.path, std::move(source)) && truth;
}

// Unlike SetValue with isJson this always replaces and never merges, and an empty expression does
// not parse, so it returns false.
bool JsonDocument::SetExpression(const Text& path, const Text& expression) {
    Resolved r = Resolve(*engine_, rootName_, path);
    Json value = ParseJson(ToUtf8(expression));
    if (!r.parsed || value.is_discarded()) return false;
    bool truth = Truth(value);
    return Assign(*engine_, r.path, std::move(value)) && truth;
}

// The caller's path is rewritten to its full form even when it names nothing; the result says
// whether it names a set value.
bool JsonDocument::ResolvePath(Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    path = r.text;
    return r.set;
}

bool JsonDocument::Exists(const Text& path) { return Resolve(*engine_, rootName_, path).set; }

JsonType JsonDocument::GetType(const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return JsonType::Unreadable;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    // An Error walk means a member was missing on the way; a missing last member or a null is
    // Missing, and a discarded value reaches the default.
    if (v.kind == Found::Error) return JsonType::Unreadable;
    if (!v.IsSet()) return JsonType::Missing;
    switch (v.value->type()) {
        case Json::value_t::string: return JsonType::String;
        case Json::value_t::array: return JsonType::Array;
        case Json::value_t::object: return JsonType::Object;
        case Json::value_t::boolean: return JsonType::Boolean;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return JsonType::Number;
        default: return JsonType::Unreadable;
    }
}

// With asJson a null gives "null" and a missing member empty text; without it, null and missing
// both give empty text and other values their text form with backslashes restored.
Text JsonDocument::GetText(const Text& path, Opt<bool> asJson) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return {};
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    if (asJson.value_or(false)) return JsonText(v);
    if (!v.IsSet()) return {};
    return ToAnsi(RestoreBackslashes(TextForm(*v.value)));
}

int JsonDocument::GetMemberNames(TextArray& names, const Text& path) {
    names.clear();
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return 0;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    // Only a set object has member names, and they come in insertion order.
    if (!v.IsSet() || !v.value->is_object()) return 0;
    for (const auto& [key, member] : v.value->items()) names.push_back(ToAnsi(key));
    return ArraySize(names);
}

int JsonDocument::GetCount(const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return 0;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    return v.IsSet() && v.value->is_array() ? static_cast<int>(v.value->size()) : 0;
}

// The new document gets a copy of the value; a missing one becomes a discarded root, and a null
// member becomes a null root.
JsonDocument JsonDocument::GetObject(const Text& path) {
    JsonDocument copy;
    Resolved r = Resolve(*engine_, rootName_, path);
    Ref v = r.parsed ? Walk(*engine_, r.path, r.path.steps.size()) : Ref{};
    copy.engine_->root = v.IsValue() ? *v.value : Json(Json::value_t::discarded);
    return copy;
}

bool JsonDocument::AddItem(const Text& value, const Text& path, Opt<bool> isJson, Opt<bool> atFront) {
    // An empty JSON value adds nothing, but the member still becomes an array.
    bool none = isJson.value_or(false) && value.empty();
    Json item = none ? Json() : ItemValue(value, isJson);
    if (item.is_discarded()) return false;
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return false;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    if (v.kind == Found::Error) return false;
    // A missing member, a null, or any value that is not an array is replaced by an empty array,
    // so a scalar there is lost; the walk runs again to reach the new array.
    if (!v.IsValue() || !v.value->is_array()) {
        if (!Assign(*engine_, r.path, Json::array())) return false;
        v = Walk(*engine_, r.path, r.path.steps.size());
    }
    Json::array_t& array = v.value->get_ref<Json::array_t&>();
    if (!none) {
        if (atFront.value_or(false)) array.insert(array.begin(), std::move(item));
        else array.push_back(std::move(item));
    }
    // The result says whether the array ends up non-empty, so adding nothing to a non-empty array
    // still returns true.
    return !array.empty();
}

JsonDocument JsonDocument::GetItemObject(int index, const Text& path) {
    JsonDocument copy;
    Resolved r = Resolve(*engine_, rootName_, path);
    Ref v;
    if (r.parsed) {
        // The index is one more step, so on an object it looks up the member named by that number.
        r.path.steps.push_back({std::to_string(index)});
        v = Walk(*engine_, r.path, r.path.steps.size());
    }
    copy.engine_->root = v.IsValue() ? *v.value : Json(Json::value_t::discarded);
    return copy;
}

// With asJson the element's JSON text is returned, empty when no element is there.
Text JsonDocument::GetItemText(int index, const Text& path, Opt<bool> asJson) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return {};
    r.path.steps.push_back({std::to_string(index)});
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    if (asJson.value_or(false)) return JsonText(v);
    // Without asJson only a string element has a text.
    if (!v.IsValue() || !v.value->is_string()) return {};
    return ToAnsi(RestoreBackslashes(v.value->get<std::string>()));
}

bool JsonDocument::SetItem(int index, const Text& path, const Text& value, Opt<bool> isJson) {
    Json item = ItemValue(value, isJson);
    Resolved r = Resolve(*engine_, rootName_, path);
    if (item.is_discarded() || !r.parsed) return false;
    // As a last step the index lets Assign grow an array with nulls up to it, within kMaxArrayGap,
    // or set an object member named by the number; a falsy item returns false even once stored.
    r.path.steps.push_back({std::to_string(index)});
    bool truth = Truth(item);
    return Assign(*engine_, r.path, std::move(item)) && truth;
}

bool JsonDocument::RemoveItem(int index, const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return false;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    if (!v.IsSet() || !v.value->is_array()) return false;
    Json::array_t& array = v.value->get_ref<Json::array_t&>();
    // As splice: a negative index counts from the end.
    long long size = static_cast<long long>(array.size());
    // Example: with 3 elements, index -1 gives start 2 and removes the last; -5 is clamped to 0; 3
    // or more removes nothing and returns false.
    long long start = index < 0 ? std::max(size + index, 0LL) : std::min<long long>(index, size);
    if (start >= size) return false;
    array.erase(array.begin() + start);
    return true;
}

bool JsonDocument::Remove(const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed || r.path.steps.empty()) return false;  // the root itself stays
    Ref parent = Walk(*engine_, r.path, r.path.steps.size() - 1);
    if (!parent.IsSet()) return false;
    Json& p = *parent.value;
    const std::string& key = r.path.steps.back().key;
    // An object member is erased, but an array element is only set to null, so later elements keep
    // their indices; a key that is absent still returns true once the parent is set.
    if (p.is_object()) {
        p.erase(key);
    } else if (p.is_array()) {
        long long index = json::ArrayIndexOf(key);
        if (index >= 0 && static_cast<size_t>(index) < p.size()) p[static_cast<size_t>(index)] = nullptr;
    }
    return true;
}

bool JsonDocument::SetNumber(const Text& path, double number) {
    Resolved r = Resolve(*engine_, rootName_, path);
    // Zero is stored but returns false.
    return r.parsed && Assign(*engine_, r.path, Json(number)) && number != 0;
}

double JsonDocument::GetNumber(const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return 0;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    // Undefined and Error give 0, and a null value gives 0 through NumberOf.
    return v.IsValue() ? NumberOf(*v.value) : 0;
}

Text JsonDocument::GetJson(const Text& path) {
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return {};
    // A missing member gives empty text, a null gives "null".
    return JsonText(Walk(*engine_, r.path, r.path.steps.size()));
}

int JsonDocument::GetValues(TextArray& values, const Text& path, Opt<bool> recursive) {
    values.clear();
    Resolved r = Resolve(*engine_, rootName_, path);
    if (!r.parsed) return 0;
    Ref v = Walk(*engine_, r.path, r.path.steps.size());
    // Only a set object or array yields values; an empty or all-null one yields none.
    if (!v.IsSet() || !(v.value->is_object() || v.value->is_array())) return 0;
    CollectValues(*v.value, recursive.value_or(false), values);
    return ArraySize(values);
}

}  // namespace pelko
