// INI files: one reader and writer for every platform.
//
// A file is kept as its raw bytes cut into sections, so that everything a
// write does not touch goes back to disk byte for byte.  Reading a file only
// finds its section headers; a section's lines are split and classified the
// first time one of its keys is asked for, and its key index once it has been
// asked often.  Sections never looked at are written back as the bytes they
// were read as.  ReadIniValue and WriteIniValue read the file anew at each
// call, and a write replaces the file once; whatever asks a file often holds
// its document open instead (JournaledIni).
//
// Stored forms, chosen so that whatever is written reads back unchanged:
// - A value is written as it is when reading would give it back so.
// - A value with surrounding blanks or enclosing quotes, but no line break,
//   is written between double quotes (the reader removes one pair).
// - A value holding a CR or LF byte, or one that itself begins with "%%",
//   is written as "%%" followed by the value with "%", control bytes, "=",
//   "[", "]", ";", a last space and any byte of 0x80 or more that does not
//   begin a whole two-byte character written as %XX (two upper-case hex
//   digits); whole characters stay as they are, so the file stays readable
//   text in code page 936.  Reading a value that begins with "%%"
//   undoes this; a "%" not followed by two hex digits stays as it is.
// - Section and key names get the same "%%" form when they could not be read
//   back plainly: a line break or other control byte, "]" in a section name,
//   "=" in a key or ";" or "[" at its start, a name that begins with "%%", or
//   one whose last byte would pair with the "]" or "=" after it.
#include "storage/ini.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "storage/files_os.h"

namespace pelko {

namespace {

constexpr std::string_view kMarker = "%%";

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The first single-byte `c` under the double-byte walk, or npos.  Lines are
// short and the byte is mostly near their start, so a plain walk is cheapest.
size_t FindChar(std::string_view s, char c) {
    for (size_t i = 0; i < s.size();) {
        if (s[i] == c) return i;
        i += CharWidthAt(s, i);
    }
    return std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A two-byte character of code page 936: a lead byte and a trail byte that
// no reader takes for a line end, a "%" or a separator.
bool WholeDoubleByte(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return false;
    const unsigned char lead = U(s[i]), trail = U(s[i + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

Text Escape(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out(kMarker);
    for (size_t i = 0; i < s.size(); ++i) {
        // Whole characters stay as they are, so the file remains text in
        // its code page; a lone lead byte would swallow what follows it.
        if (WholeDoubleByte(s, i)) {
            out.append(s.substr(i, 2));
            ++i;
            continue;
        }
        unsigned char c = U(s[i]);
        bool last = i + 1 == s.size();
        if (c < 0x20 || c == 0x7F || c >= 0x80 || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' ||
            (last && c == ' ')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Text Unescape(std::string_view s) {
    Text out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        int hi, lo;
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexDigit(s[i + 1])) >= 0 && (lo = HexDigit(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A name or value as stored on its line, back to what it stands for.
Text Decode(std::string_view stored) {
    if (stored.substr(0, kMarker.size()) == kMarker) return Unescape(stored.substr(kMarker.size()));
    return Text(stored);
}

// A name as stored, decoded and lower-cased as names are matched.
Text FoldedName(std::string_view stored) {
    return stored.substr(0, kMarker.size()) == kMarker ? ToLowerText(Decode(stored)) : ToLowerText(stored);
}

constexpr uint64_t kHashStart = 1469598103934665603ull, kHashStep = 1099511628211ull;

// The hash of a lower-cased name.
uint64_t NameHash(std::string_view folded) {
    uint64_t h = kHashStart;
    for (char c : folded) h = (h ^ U(c)) * kHashStep;
    return h;
}

// NameHash(FoldedName(stored)), without building the name when it is plain.
uint64_t StoredNameHash(std::string_view stored) {
    if (stored.substr(0, kMarker.size()) == kMarker) return NameHash(FoldedName(stored));
    uint64_t h = kHashStart;
    for (size_t i = 0; i < stored.size();) {
        const size_t w = CharWidthAt(stored, i);
        for (size_t k = 0; k < w; ++k) {
            char c = stored[i + k];
            if (w == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            h = (h ^ U(c)) * kHashStep;
        }
        i += w;
    }
    return h;
}

Text ReadValueField(std::string_view field) {
    std::string_view v = TrimBlanks(field);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return Decode(v);
}

// What the caller names: leading bytes up to 0x20 skipped, trailing blanks
// cut, as the reader sees names on their lines.
std::string_view CallerName(std::string_view name) {
    name = name.substr(0, strnlen(name.data(), name.size()));
    size_t b = 0;
    while (b < name.size() && U(name[b]) <= 0x20) ++b;
    name.remove_prefix(b);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    return name;
}

// --- the document ----------------------------------------------------------

enum class Kind : uint8_t { Blank, Comment, Header, Entry };

struct Line {
    const char* p = nullptr;
    uint32_t len = 0;
    uint8_t eol = 0;  // 0 none, 1 LF, 2 CR LF
    Kind kind = Kind::Blank;
    // Of an entry with an "=": its trimmed key and where its value begins.
    bool hasKey = false;
    uint32_t keyAt = 0, keyLen = 0, valueAt = 0;
    std::string_view text() const { return {p, len}; }
    std::string_view key() const { return {p + keyAt, keyLen}; }
};

constexpr std::string_view kEol[] = {"", "\n", "\r\n"};

// The section name of a header line, or nothing when the line is none.
bool HeaderName(std::string_view line, std::string_view& name) {
    std::string_view t = TrimBlanks(line);
    if (t.empty() || t[0] != '[') return false;
    std::string_view rest = t.substr(1);
    size_t close = FindChar(rest, ']');
    if (close == std::string_view::npos) return false;
    name = TrimBlanks(rest.substr(0, close));
    return true;
}

Kind Classify(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return Kind::Blank;
    if (line[i] == ';') return Kind::Comment;
    std::string_view name;
    if (line[i] == '[' && HeaderName(line, name)) return Kind::Header;
    return Kind::Entry;
}

// Splits an entry line at its first "=": false when it has none.
bool SplitEntry(std::string_view line, std::string_view& key, size_t& valueAt) {
    size_t eq = FindChar(line, '=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(line.substr(0, eq));
    valueAt = eq + 1;
    return true;
}

Line MakeLine(const char* p, size_t len, uint8_t eol, Kind kind) {
    Line line{p, static_cast<uint32_t>(len), eol, kind};
    std::string_view key;
    size_t valueAt;
    if (kind == Kind::Entry && SplitEntry(line.text(), key, valueAt)) {
        line.hasKey = true;
        line.keyAt = static_cast<uint32_t>(key.data() - p);
        line.keyLen = static_cast<uint32_t>(key.size());
        line.valueAt = static_cast<uint32_t>(valueAt);
    }
    return line;
}

// Calls `take(text, eol)` for each line of `bytes` until it gives false; a
// line ends at LF, and a CR right before it belongs to the line end.
template <class Take> void ForEachLine(std::string_view bytes, Take&& take) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        uint8_t eol = nl ? 1 : 0;
        if (nl && stop > p && stop[-1] == '\r') --stop, eol = 2;
        if (!take(std::string_view(p, static_cast<size_t>(stop - p)), eol)) return;
        p = nl ? nl + 1 : end;
    }
}

struct Section {
    bool hasHeader = false;  // the lines before the first header have none
    bool removed = false;
    bool first = false;      // the first section of its name: the index names it
    // The next section of the same name (0: none), and of the first, the
    // last one, where the next to be read is chained.
    uint32_t next = 0, last = 0;
    Text name;               // decoded, as the header spells it
    std::string_view raw;    // the bytes read, header line included
    bool split = false;      // `lines` holds the section; `raw` is spent
    std::vector<Line> lines;
    // Keys added to a section not split: they go in at `addAt`, an offset
    // into `raw` at a line start (or its end), as if split and inserted.
    std::vector<Line> added;
    size_t addAt = 0;
    std::unique_ptr<std::unordered_map<Text, uint32_t>> keys;  // folded key -> line
    uint32_t lookups = 0;
    static constexpr uint32_t kScansBeforeIndex = 8;
    // Of a section still as read that is asked often (the store's, checked
    // for every waiting delivery at a start): each key's first line by the
    // hash of its name, open addressing, so that asking leaves the bytes as
    // they were.  A slot: the hash's high half, and the line's offset in
    // `raw` plus one, or kAdded and its place in `added`; 0 when empty.
    std::vector<uint64_t> rawKeys;
    uint32_t rawKeyCount = 0;
    static constexpr uint32_t kAdded = 0x80000000u;

    // ToLowerText(Decode(stored)) == folded, without building the text.
    static bool FoldedEquals(std::string_view stored, const Text& folded) {
        if (stored.substr(0, kMarker.size()) == kMarker) return ToLowerText(Decode(stored)) == folded;
        if (stored.size() != folded.size()) return false;
        for (size_t i = 0; i < stored.size();) {
            size_t w = CharWidthAt(stored, i);
            if (w == 2) {
                if (stored[i] != folded[i] || stored[i + 1] != folded[i + 1]) return false;
            } else {
                char c = stored[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
                if (c != folded[i]) return false;
            }
            i += w;
        }
        return true;
    }

    void Split() {
        if (split) return;
        split = true;
        std::vector<uint64_t>().swap(rawKeys);
        const bool adds = !added.empty();
        ForEachLine(raw, [&](std::string_view text, uint8_t eol) {
            if (adds && static_cast<size_t>(text.data() - raw.data()) == addAt)
                lines.insert(lines.end(), added.begin(), added.end());
            lines.push_back(MakeLine(text.data(), text.size(), eol, Classify(text)));
            return true;
        });
        if (adds && addAt == raw.size()) lines.insert(lines.end(), added.begin(), added.end());
        added.clear();
        raw = {};
    }

    // Where a new key goes in a section not split: after its last key line,
    // ahead of the blank lines and comments that close it, or else right
    // after the header.
    size_t AddOffset() const {
        size_t at = 0;
        bool first = true;
        ForEachLine(raw, [&](std::string_view text, uint8_t eol) {
            const size_t end = static_cast<size_t>(text.data() - raw.data()) + text.size() + kEol[eol].size();
            if (first || Classify(text) == Kind::Entry) at = end;
            first = false;
            return true;
        });
        return at;
    }

    // A new key's line, added without splitting the section.
    void Add(const Line& line) {
        if (added.empty()) addAt = AddOffset();
        added.push_back(line);
        if (rawKeys.empty()) return;
        if (2 * (rawKeyCount + 1) > rawKeys.size()) IndexRaw();
        else Slot(added.back(), kAdded | static_cast<uint32_t>(added.size() - 1));
    }

    Line LineAt(uint32_t slot) const {
        if (slot & kAdded) return added[slot & ~kAdded];
        const std::string_view rest = raw.substr(slot - 1);
        const size_t nl = rest.find('\n');
        size_t len = nl == std::string_view::npos ? rest.size() : nl;
        uint8_t eol = nl == std::string_view::npos ? 0 : 1;
        if (eol && len > 0 && rest[len - 1] == '\r') --len, eol = 2;
        return MakeLine(rest.data(), len, eol, Classify(rest.substr(0, len)));
    }

    // The key line's slot, unless an earlier line holds its key.
    void Slot(const Line& line, uint32_t slot) {
        const uint64_t h = StoredNameHash(line.key());
        const size_t mask = rawKeys.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t e = rawKeys[i];
            if (e == 0) {
                rawKeys[i] = (h & 0xFFFFFFFF00000000ull) | slot;
                ++rawKeyCount;
                return;
            }
            if ((e >> 32) == (h >> 32) && FoldedEquals(LineAt(static_cast<uint32_t>(e)).key(), FoldedName(line.key())))
                return;
        }
    }

    void IndexRaw() {
        size_t count = added.size();
        ForEachLine(raw, [&](std::string_view, uint8_t) {
            ++count;
            return true;
        });
        size_t size = 16;
        while (size < 2 * count + 2) size *= 2;
        rawKeys.assign(size, 0);
        rawKeyCount = 0;
        ForEachLine(raw, [&](std::string_view text, uint8_t eol) {
            const Line line = MakeLine(text.data(), text.size(), eol, Classify(text));
            if (line.hasKey) Slot(line, static_cast<uint32_t>(text.data() - raw.data()) + 1);
            return true;
        });
        for (size_t i = 0; i < added.size(); ++i) Slot(added[i], kAdded | static_cast<uint32_t>(i));
    }

    bool Indexed(const Text& foldedKey, Line& out) {
        if (rawKeys.empty()) IndexRaw();
        const uint64_t h = NameHash(foldedKey);
        const size_t mask = rawKeys.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t e = rawKeys[i];
            if (e == 0) return false;
            if ((e >> 32) != (h >> 32)) continue;
            const Line line = LineAt(static_cast<uint32_t>(e));
            if (!FoldedEquals(line.key(), foldedKey)) continue;
            out = line;
            return true;
        }
    }

    // Whether a line may hold the key, judged on its first bytes; never false
    // for a line that does.  A trail byte is not folded by the reader, so a
    // byte counts as alike when it is equal or folds to the same letter.
    static bool MayHoldKey(std::string_view line, const Text& foldedKey) {
        size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i < line.size() && line[i] == '%') return true;  // perhaps a "%%" form
        if (line.size() - i < foldedKey.size()) return false;
        for (size_t k = 0; k < foldedKey.size(); ++k) {
            char c = line[i + k], f = foldedKey[k];
            if (c != f && !(c >= 'A' && c <= 'Z' && c + 32 == f)) return false;
        }
        return true;
    }

    // The first line of the key, for reading: a section not split yet is
    // searched on its bytes, so a lookup leaves it as it was read.
    bool Peek(const Text& foldedKey, Line& out) {
        if (!split && lookups >= kScansBeforeIndex && raw.size() < kAdded) return Indexed(foldedKey, out);
        if (split || lookups >= kScansBeforeIndex) {
            const Line* line = Find(foldedKey);
            if (line) out = *line;
            return line;
        }
        ++lookups;
        bool found = false;
        ForEachLine(raw, [&](std::string_view text, uint8_t eol) {
            if (!MayHoldKey(text, foldedKey)) return true;
            Line line = MakeLine(text.data(), text.size(), eol, Classify(text));
            if (!line.hasKey || !FoldedEquals(line.key(), foldedKey)) return true;
            out = line;
            found = true;
            return false;
        });
        if (found) return true;
        // Added keys follow every key line of the bytes read.
        for (const Line& line : added) {
            if (!FoldedEquals(line.key(), foldedKey)) continue;
            out = line;
            return true;
        }
        return false;
    }

    void BuildKeys() {
        keys = std::make_unique<std::unordered_map<Text, uint32_t>>();
        keys->reserve(lines.size());
        for (uint32_t i = 0; i < lines.size(); ++i)
            if (lines[i].hasKey) keys->try_emplace(FoldedName(lines[i].key()), i);
    }
    const Line* Find(const Text& foldedKey, uint32_t* index = nullptr) {
        Split();
        // A pass looks up a few keys in many sections: scanning the lines
        // costs less than indexing them until a section is asked often.
        if (!keys && ++lookups <= kScansBeforeIndex) {
            for (uint32_t i = 0; i < lines.size(); ++i) {
                if (!lines[i].hasKey || !FoldedEquals(lines[i].key(), foldedKey)) continue;
                if (index) *index = i;
                return &lines[i];
            }
            return nullptr;
        }
        if (!keys) BuildKeys();
        auto it = keys->find(foldedKey);
        if (it == keys->end()) return nullptr;
        if (index) *index = it->second;
        return &lines[it->second];
    }
};

// Byte ranges to be written in order; a range that starts where the one
// before it ends joins it.
struct Pieces {
    std::vector<std::string_view> list;
    void Add(std::string_view b) {
        if (b.empty()) return;
        if (!list.empty() && list.back().data() + list.back().size() == b.data())
            list.back() = std::string_view(list.back().data(), list.back().size() + b.size());
        else
            list.push_back(b);
    }
};

class Document {
public:
    explicit Document(std::string data) : base_(std::move(data)) { Parse(); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The stored value, or nothing when the section or key is missing;
    // `lineAt` gets where its line begins.
    Opt<Text> Get(const Text& section, const Text& key, const char** lineAt = nullptr) {
        const Text fs = ToLowerText(section), fk = ToLowerText(key);
        auto it = index_.find(fs);
        if (it == index_.end()) return std::nullopt;
        for (uint32_t s = it->second; s; s = sections_[s].next) {
            Line line;
            if (!sections_[s].Peek(fk, line)) continue;
            if (lineAt) *lineAt = line.p;
            return ReadValueField(line.text().substr(line.valueAt));
        }
        return std::nullopt;
    }

    // Each name once, in file order, with its entries: no look-up by name.
    void ForEachSection(const std::function<void(const Text&, IniEntries&)>& visit) const {
        for (uint32_t s = 0; s < sections_.size(); ++s) {
            const Section& sec = sections_[s];
            if (!sec.first || sec.removed) continue;
            IniEntries entries = EntriesFrom(s);
            visit(sec.name, entries);
        }
    }

    bool HasSection(const Text& section) const { return index_.count(ToLowerText(section)) > 0; }
    std::string_view bytes() const { return base_; }

    // Each name once, in file order, spelled as its first header spells it.
    TextArray Names() const {
        TextArray names;
        for (const Section& sec : sections_)
            if (sec.first && !sec.removed) names.push_back(sec.name);
        return names;
    }

    void RemoveSection(const Text& section) {
        auto it = index_.find(ToLowerText(section));
        if (it == index_.end()) return;
        for (uint32_t s = it->second; s; s = sections_[s].next) sections_[s].removed = true;
        index_.erase(it);
    }

    void Put(const Text& section, const Text& key, const Opt<Text>& value) {
        const Text fs = ToLowerText(section), fk = ToLowerText(key);
        auto it = index_.find(fs);
        if (it == index_.end()) {
            if (!value) return;
            Section& added = sections_.emplace_back();
            added.hasHeader = true;
            added.split = true;
            added.first = true;
            added.name = section;
            Text header(1, '[');
            header.append(SectionForm(section)).push_back(']');
            added.lines.push_back(NewLine(std::move(header), Kind::Header));
            added.lines.push_back(NewLine(KeyForm(key) + "=" + ValueForm(*value), Kind::Entry));
            index_.emplace(fs, static_cast<uint32_t>(sections_.size() - 1));
            return;
        }
        if (!value) {
            // Reading looks through every section of the name and takes the
            // first line of the key, so a removal takes all of them.
            for (uint32_t s = it->second; s; s = sections_[s].next) {
                Section& sec = sections_[s];
                uint32_t at;
                while (sec.Find(fk, &at)) {
                    sec.lines.erase(sec.lines.begin() + at);
                    sec.keys.reset();
                }
            }
            return;
        }
        for (uint32_t s = it->second; s; s = sections_[s].next) {
            Section& sec = sections_[s];
            // A section that does not hold the key is left as read.
            Line seen;
            if (!sec.split && !sec.Peek(fk, seen)) continue;
            uint32_t at;
            const Line* line = sec.Find(fk, &at);
            if (!line) continue;
            std::string_view text = line->text();
            size_t valueAt = line->valueAt;
            while (valueAt < text.size() && IsBlank(text[valueAt])) ++valueAt;
            uint8_t eol = line->eol;
            sec.lines[at] = NewLine(Text(text.substr(0, valueAt)) + ValueForm(*value), Kind::Entry);
            sec.lines[at].eol = eol;
            return;
        }
        if (!value) return;
        // A new key goes after the last key line of the first such section,
        // ahead of the blank lines and comments that close it.
        Section& sec = sections_[it->second];
        if (!sec.split) {
            sec.Add(NewLine(KeyForm(key) + "=" + ValueForm(*value), Kind::Entry));
            return;
        }
        size_t pos = sec.lines.size();
        while (pos > 1 && sec.lines[pos - 1].kind != Kind::Entry) --pos;
        if (pos == 0) pos = 1;
        sec.lines.insert(sec.lines.begin() + static_cast<ptrdiff_t>(pos),
                         NewLine(KeyForm(key) + "=" + ValueForm(*value), Kind::Entry));
        if (sec.keys) sec.keys->try_emplace(fk, static_cast<uint32_t>(pos));
    }

    // The file's new content as pieces, most of them bytes of the file as
    // read: written one after the other, they need no copy of the whole.
    std::vector<std::string_view> Serialize() const {
        Pieces out;
        bool pendingBreak = false;
        // Only the file's last line may go without a line end.
        auto bytes = [&](std::string_view b) {
            if (b.empty()) return;
            if (pendingBreak) out.Add(kEol[2]);
            out.Add(b);
            pendingBreak = b.back() != '\n';
        };
        auto line = [&](const Line& l) {
            if (pendingBreak) out.Add(kEol[2]);
            out.Add(l.text());
            // The line end from the bytes behind the line when they are the
            // same, so that lines read together stay one piece.
            const std::string_view eol = kEol[l.eol];
            out.Add(std::memcmp(l.p + l.len, eol.data(), eol.size()) == 0 ? std::string_view(l.p + l.len, eol.size())
                                                                             : eol);
            pendingBreak = l.eol == 0;
        };
        for (const Section& sec : sections_) {
            if (sec.removed) continue;
            if (!sec.split) {
                // Untouched but for added keys: the bytes as read, whose
                // lines all end but the file's last.
                bytes(sec.raw.substr(0, sec.addAt));
                for (const Line& l : sec.added) line(l);
                bytes(sec.raw.substr(sec.addAt));
                continue;
            }
            for (const Line& l : sec.lines) line(l);
        }
        return std::move(out.list);
    }

private:
    // Only the headers are looked for here: a header line is one whose first
    // byte after blanks is "[", so only lines holding a "[" need a look.
    void Parse() {
        sections_.emplace_back();  // lines ahead of the first header
        const char* begin = base_.data();
        const char* end = begin + base_.size();
        const char* sectionAt = begin;
        const char* p = begin;
        while (p < end) {
            const char* bracket = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p)));
            if (!bracket) break;
            const char* lineAt = bracket;
            while (lineAt > p && IsBlank(lineAt[-1])) --lineAt;
            const char* nl = static_cast<const char*>(std::memchr(bracket, '\n', static_cast<size_t>(end - bracket)));
            const char* next = nl ? nl + 1 : end;
            if (lineAt != p && lineAt[-1] != '\n') {
                p = next;  // no later "[" of this line comes first after blanks either
                continue;
            }
            const char* stop = nl ? nl : end;
            if (nl && stop[-1] == '\r') --stop;
            std::string_view name;
            if (HeaderName(std::string_view(lineAt, static_cast<size_t>(stop - lineAt)), name)) {
                sections_.back().raw = std::string_view(sectionAt, static_cast<size_t>(lineAt - sectionAt));
                sectionAt = lineAt;
                Section& sec = sections_.emplace_back();
                sec.hasHeader = true;
                sec.name = Decode(name);
                const uint32_t at = static_cast<uint32_t>(sections_.size() - 1);
                const auto [named, fresh] = index_.try_emplace(ToLowerText(sec.name), at);
                if (fresh) {
                    sec.first = true;
                    sec.last = at;
                } else {
                    Section& head = sections_[named->second];
                    sections_[head.last].next = at;
                    head.last = at;
                }
            }
            p = next;
        }
        sections_.back().raw = std::string_view(sectionAt, static_cast<size_t>(end - sectionAt));
    }

    // Every key of the sections from `first` on once, with the value Get
    // gives it, in one walk over their lines, which are left as they were read.
    IniEntries EntriesFrom(uint32_t first) const {
        IniEntries out;
        out.reserve(16);
        // Sections hold a few keys: a look back costs less than a set until
        // one holds many.
        constexpr size_t kScanned = 32;
        std::unordered_set<Text> many;
        auto take = [&](const Line& line) {
            if (!line.hasKey) return;
            Text folded = FoldedName(line.key());
            if (out.size() < kScanned) {
                for (const auto& kv : out)
                    if (kv.first == folded) return;  // an earlier line holds it
            } else {
                if (many.empty())
                    for (const auto& kv : out) many.insert(kv.first);
                if (!many.insert(folded).second) return;
            }
            out.emplace_back(std::move(folded), ReadValueField(line.text().substr(line.valueAt)));
        };
        for (uint32_t s = first; s; s = sections_[s].next) {
            const Section& sec = sections_[s];
            if (sec.split) {
                for (const Line& line : sec.lines) take(line);
                continue;
            }
            ForEachLine(sec.raw, [&](std::string_view text, uint8_t eol) {
                take(MakeLine(text.data(), text.size(), eol, Classify(text)));
                return true;
            });
            // Added keys follow every key line of the bytes read.
            for (const Line& line : sec.added) take(line);
        }
        return out;
    }

    // A line of its own, kept with a CR LF behind it for Serialize.
    Line NewLine(Text text, Kind kind) {
        std::string& kept = arena_.emplace_back(std::move(text));
        const size_t len = kept.size();
        kept.append(kEol[2]);
        return MakeLine(kept.data(), len, 2, kind);
    }

    static Text SectionForm(const Text& name) {
        std::string_view read;
        Text plain = "[" + name + "]";
        bool ok = name.find_first_of("\r\n") == Text::npos && !TextStartsWith(name, kMarker) &&
                  HeaderName(plain, read) && read == name;
        for (char c : name) ok = ok && U(c) >= 0x20;
        return ok ? name : Escape(name);
    }

    static Text KeyForm(const Text& name) {
        Text line = name + "=";
        std::string_view read;
        size_t at;
        // A key line that begins with "[" reads as a header once its value
        // holds a "]", whatever the key alone looks like.
        bool ok = !TextStartsWith(name, kMarker) && !TextStartsWith(name, "[") && Classify(line) == Kind::Entry &&
                  SplitEntry(line, read, at) && read == name && at == line.size();
        for (char c : name) ok = ok && U(c) >= 0x20;
        return ok ? name : Escape(name);
    }

    static Text ValueForm(const Text& value) {
        bool breaks = value.find_first_of("\r\n") != Text::npos;
        if (!breaks && ReadValueField(value) == value) return value;
        Text quoted = "\"" + value + "\"";
        if (!breaks && ReadValueField(quoted) == value) return quoted;
        return Escape(value);
    }

    std::string base_;
    std::deque<std::string> arena_;  // lines written since the file was read
    std::deque<Section> sections_;
    std::unordered_map<Text, uint32_t> index_;  // folded name -> its first section
};

// --- whole files ------------------------------------------------------------

enum class Load { Ok, Missing, Failed };

// The parsed document of the file as it is now on disk.
Load LoadDocument(const Text& path, std::unique_ptr<Document>& doc) {
    os::FileStamp stamp;
    if (!os::StatFile(path, stamp)) return Load::Missing;
    std::string data;
    if (!os::ReadWholeFile(path, data)) return Load::Failed;
    doc = std::make_unique<Document>(std::move(data));
    return Load::Ok;
}

struct Edit {
    Text section;
    Opt<Text> key, value;
};

bool ApplyEdits(const Text& rawPath, const std::vector<Edit>& edits) {
    const Text path(CallerName(rawPath));
    if (path.empty()) return false;
    for (const Edit& e : edits)
        if (CallerName(e.section).empty() || (e.key && CallerName(*e.key).empty())) return false;

    std::unique_ptr<Document> doc;
    switch (LoadDocument(path, doc)) {
        case Load::Ok:
            break;
        case Load::Missing: {
            bool writes = false;
            for (const Edit& e : edits) writes = writes || (e.key && e.value);
            if (!writes) return true;  // nothing to remove from a file that is not there
            doc = std::make_unique<Document>(std::string());
            break;
        }
        case Load::Failed:
            return false;  // never overwrite a file that could not be read
    }
    for (const Edit& e : edits) {
        const Text section(CallerName(e.section));
        if (!e.key) {
            doc->RemoveSection(section);
            continue;
        }
        Opt<Text> value;
        if (e.value) value = Text(e.value->c_str());
        doc->Put(section, Text(CallerName(*e.key)), value);
    }
    return os::ReplaceFile(path, doc->Serialize());
}

}  // namespace

struct IniDocumentImpl : Document {
    using Document::Document;
};

IniDocument::IniDocument(std::string bytes) : doc_(std::make_unique<IniDocumentImpl>(std::move(bytes))) {}
IniDocument::~IniDocument() = default;

Opt<Text> IniDocument::Get(const Text& section, const Text& key, size_t* lineAt) {
    const Text sec(CallerName(section)), k(CallerName(key));
    if (sec.empty() || k.empty()) return std::nullopt;
    const char* at = nullptr;
    Opt<Text> value = doc_->Get(sec, k, &at);
    if (lineAt) {
        const std::string_view base = doc_->bytes();
        *lineAt = value && at >= base.data() && at < base.data() + base.size() ? static_cast<size_t>(at - base.data())
                                                                                : std::string_view::npos;
    }
    return value;
}

void IniDocument::ForEachSection(const std::function<void(const Text&, IniEntries&)>& visit) const {
    doc_->ForEachSection(visit);
}

bool IniDocument::HasSection(const Text& section) const { return doc_->HasSection(Text(CallerName(section))); }

bool IniDocument::Put(const Text& section, const Text& key, const Opt<Text>& value) {
    const Text sec(CallerName(section)), k(CallerName(key));
    if (sec.empty() || k.empty()) return false;
    Opt<Text> cut;
    if (value) cut = Text(value->c_str());
    doc_->Put(sec, k, cut);
    return true;
}

void IniDocument::RemoveSection(const Text& section) {
    const Text sec(CallerName(section));
    if (!sec.empty()) doc_->RemoveSection(sec);
}

TextArray IniDocument::SectionNames() const { return doc_->Names(); }

std::string_view IniDocument::bytes() const { return doc_->bytes(); }

std::vector<std::string_view> IniDocument::Serialize() const { return doc_->Serialize(); }

Text ReadIniValue(const Text& file, const Text& section, const Text& key, Opt<Text> defaultValue) {
    const Text path(CallerName(file)), sec(CallerName(section)), k(CallerName(key));
    if (path.empty() || sec.empty() || k.empty()) return {};
    Text fallback = defaultValue ? Text(defaultValue->c_str()) : Text();
    Opt<Text> found;
    std::unique_ptr<Document> doc;
    if (LoadDocument(path, doc) == Load::Ok) found = doc->Get(sec, k);
    return found ? std::move(*found) : std::move(fallback);
}

bool WriteIniValue(const Text& file, const Text& section, Opt<Text> key, Opt<Text> value) {
    return ApplyEdits(file, {Edit{section, std::move(key), std::move(value)}});
}

}  // namespace pelko
