// config.ini in either encoding.
//
// A UTF-8 file is converted line by line to code page 936 for the INI
// reader, and each line's place in both forms is kept: a write maps the
// lines it did not touch back to their original bytes, so a character the
// code page lacks (an emoji in a comment) survives every save.  A line that
// lost such a character in the conversion is marked: a value read from it
// refuses the file instead of coming back with "?" in it, which a save would
// then write over the original.
#include "config/config_file.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "textutil/codepage.h"
#include "storage/ini.h"
#include "textutil/utf8.h"

namespace pelko {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Code page 936 by its shape: every byte of 0x80 or more is the lead of a
// pair with a trail byte the code page allows.
bool IsGbkShaped(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 == s.size()) return false;
        const auto trail = static_cast<unsigned char>(s[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
        i += 2;
    }
    return true;
}

// What the stretches of bytes of 0x80 or more in a line are: one in the
// form of UTF-8 (well-formed, with a character of three bytes, as every
// Chinese character is there) and one that is no UTF-8 at all.  A line with
// both had a part typed in another encoding than the rest: a value typed in
// UTF-8 into a line of code page 936 (an editor that took the file for
// UTF-8) reads as other Chinese characters in code page 936.  A stretch of
// code page 936 is well-formed UTF-8 with a three-byte character only by
// a rare chance (three characters or more, each of a rare shape).
struct LineStretches {
    bool utf8 = false, other = false;
};
LineStretches StretchesOf(std::string_view text) {
    LineStretches out;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
        const std::string_view stretch = text.substr(i, end - i);
        if (!IsValidUtf8(stretch)) out.other = true;
        else if (std::any_of(stretch.begin(), stretch.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xF0) == 0xE0; }))
            out.utf8 = true;
        i = end;
    }
    return out;
}

// Calls take(text, end) for each line: `text` without its line end, `end`
// where the next line begins.
template <class Take> void ForEachLine(std::string_view bytes, Take&& take) {
    for (size_t at = 0; at < bytes.size();) {
        size_t nl = bytes.find('\n', at);
        const size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
        size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
        if (stop > at && bytes[stop - 1] == '\r') --stop;
        take(bytes.substr(at, stop - at), next);
        at = next;
    }
}

// One line of a UTF-8 file: where it lies in the converted text and in the
// file, each without its line end.
struct LineSpan {
    size_t gbkStart, gbkTextEnd, fileStart, fileTextEnd;
    bool lossy;  // the conversion lost a character
};

struct Parsed {
    ConfigEncoding encoding = ConfigEncoding::Gbk;
    std::string original;          // the file's bytes: kept for a UTF-8 file's lines
    std::vector<LineSpan> lines;   // of a UTF-8 file
    std::unique_ptr<IniDocument> doc;
    bool refused = false;
    ConfigRefusal refusal;
    bool newFileLf = false;  // lines of a file of one line or none end in LF alone

    void Build(std::string bytes) {
        if (!DetectConfigEncoding(bytes, encoding, refusal)) {
            refused = true;
            return;
        }
        if (encoding == ConfigEncoding::Gbk) {
            doc = std::make_unique<IniDocument>(std::move(bytes));
            return;
        }
        original = std::move(bytes);
        const size_t mark = encoding == ConfigEncoding::Utf8WithMark ? kMark.size() : 0;
        const std::string_view body = std::string_view(original).substr(mark);
        std::string gbk;
        gbk.reserve(body.size());
        ForEachLine(body, [&](std::string_view text, size_t next) {
            const size_t at = static_cast<size_t>(text.data() - body.data());
            const Text converted = Utf8ToAnsi(text);
            LineSpan span{gbk.size(), 0, mark + at, mark + at + text.size(), AnsiToUtf8(converted) != text};
            gbk += converted;
            span.gbkTextEnd = gbk.size();
            gbk.append(body.substr(at + text.size(), next - at - text.size()));  // the line end, ASCII
            lines.push_back(span);
        });
        doc = std::make_unique<IniDocument>(std::move(gbk));
    }

    // The line (from 0) of an offset into the converted text.
    size_t LineOf(size_t gbkOffset) const {
        auto it = std::upper_bound(lines.begin(), lines.end(), gbkOffset,
                                   [](size_t o, const LineSpan& l) { return o < l.gbkStart; });
        return it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
    }

    // Where an offset of the converted text lies in the file: only line
    // starts and places from the end of a line's text on (its line end, all
    // ASCII) map; npos for any other.
    size_t FileOffset(size_t gbkOffset) const {
        if (gbkOffset == doc->bytes().size()) return original.size();
        const LineSpan& l = lines[LineOf(gbkOffset)];
        if (gbkOffset == l.gbkStart) return l.fileStart;
        if (gbkOffset >= l.gbkTextEnd) return l.fileTextEnd + (gbkOffset - l.gbkTextEnd);
        return std::string_view::npos;
    }

    // A value read at `lineAt` that the conversion spoilt: the refusal.
    bool Spoilt(size_t lineAt, const Text& key, ConfigRefusal& out) const {
        if (encoding == ConfigEncoding::Gbk || lineAt == std::string_view::npos) return false;
        const size_t line = LineOf(lineAt);
        if (!lines[line].lossy) return false;
        out = {ConfigRefusal::Kind::NotHeld, static_cast<int>(line) + 1, false, key};
        return true;
    }

    // The document's content in the file's encoding; false when a line put
    // cannot be written so.  Lines put end as the file's first line does, so
    // a file an editor saved with LF alone does not get lines of both kinds.
    bool Content(std::deque<std::string>& made, std::vector<std::string_view>& out) const {
        const std::string_view base = doc->bytes();
        const std::string_view file = encoding == ConfigEncoding::Gbk ? base : std::string_view(original);
        const size_t nl = file.find('\n');
        const bool bareLf = nl == std::string_view::npos ? newFileLf
                                                         : nl == 0 || file[nl - 1] != '\r';
        std::vector<std::string_view> converted;
        if (encoding == ConfigEncoding::Utf8WithMark) converted.push_back(file.substr(0, kMark.size()));
        for (std::string_view piece : doc->Serialize()) {
            if (piece.data() >= base.data() && piece.data() + piece.size() <= base.data() + base.size()) {
                if (encoding == ConfigEncoding::Gbk) {
                    converted.push_back(piece);
                    continue;
                }
                const size_t from = FileOffset(static_cast<size_t>(piece.data() - base.data()));
                const size_t to = FileOffset(static_cast<size_t>(piece.data() - base.data()) + piece.size());
                if (from == std::string_view::npos || to == std::string_view::npos) return false;
                converted.push_back(file.substr(from, to - from));
                continue;
            }
            std::string text(piece);
            if (encoding != ConfigEncoding::Gbk) {
                text = AnsiToUtf8(piece);
                if (Utf8ToAnsi(text) != piece) return false;
            }
            // A value's own line breaks are escaped: every CR LF here is a line end.
            if (bareLf)
                for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
            converted.push_back(made.emplace_back(std::move(text)));
        }
        out = std::move(converted);
        return true;
    }
};

// The file as it is now; nullptr when it is missing.  Read whole at every
// call: the fronts read it at a start and once a pass, and a file an editor
// has just replaced is never mistaken for the one read before.
std::unique_ptr<Parsed> Load(const Text& path) {
    os::FileStamp stamp;
    if (!os::StatFile(path, stamp)) return nullptr;
    auto parsed = std::make_unique<Parsed>();
    std::string bytes;
    if (!os::ReadWholeFile(path, bytes)) {
        parsed->refused = true;
        parsed->refusal = {ConfigRefusal::Kind::Unreadable};
        return parsed;
    }
    parsed->Build(std::move(bytes));
    return parsed;
}

Text LineText(int line) { return ToText(line); }

// Whether text of the code page comes back unchanged from UTF-8.
bool Utf8Keeps(std::string_view text) { return Utf8ToAnsi(AnsiToUtf8(text)) == text; }

}  // namespace

bool DetectConfigEncoding(std::string_view bytes, ConfigEncoding& encoding, ConfigRefusal& refusal) {
    const bool mark = bytes.substr(0, kMark.size()) == kMark;
    if (mark) bytes.remove_prefix(kMark.size());
    int line = 0, firstUtf8 = 0, firstGbk = 0, utf8Lines = 0, gbkLines = 0;
    bool refused = false;
    ForEachLine(bytes, [&](std::string_view text, size_t) {
        ++line;
        if (refused) return;
        // A zero byte is no character of a text file: what a write cut off
        // by a power loss leaves.  Taken as it is, it would end a value or a
        // line early, and a save would put its lines after it unseen.
        if (text.find('\0') != std::string_view::npos) {
            refusal = {ConfigRefusal::Kind::ZeroBytes, line};
            refused = true;
            return;
        }
        if (IsAscii(text)) return;
        if (const LineStretches stretches = StretchesOf(text); stretches.utf8 && stretches.other) {
            refusal = {ConfigRefusal::Kind::MixedInLine, line};
            refused = true;
            return;
        }
        // A line that is UTF-8 counts as UTF-8 even when it could be read
        // as code page 936 too: its bytes were made so far more often.
        const bool utf8 = IsValidUtf8(text), gbk = !utf8 && IsGbkShaped(text);
        if (!utf8 && !gbk) {
            refusal = {ConfigRefusal::Kind::Neither, line};
            refused = true;
        } else if (mark && !utf8) {
            refusal = {ConfigRefusal::Kind::Mixed, line, false};
            refused = true;
        } else if (utf8) {
            if (!utf8Lines++) firstUtf8 = line;
        } else {
            if (!gbkLines++) firstGbk = line;
        }
    });
    if (refused) return false;
    if (utf8Lines && gbkLines) {
        // The line retyped elsewhere is the odd one out: the fewer kind.
        const bool oddUtf8 = utf8Lines <= gbkLines;
        refusal = {ConfigRefusal::Kind::Mixed, oddUtf8 ? firstUtf8 : firstGbk, oddUtf8};
        return false;
    }
    encoding = mark ? ConfigEncoding::Utf8WithMark : utf8Lines ? ConfigEncoding::Utf8 : ConfigEncoding::Gbk;
    return true;
}

ConfigValues ReadConfigValues(const Text& path, const Text& section, const std::vector<Text>& keys) {
    ConfigValues out;
    out.values.resize(keys.size());
    const std::unique_ptr<Parsed> p = Load(path);
    if (!p) return out;
    if (p->refused) {
        out.state = ConfigState::Refused;
        out.refusal = p->refusal;
        return out;
    }
    out.state = p->doc->SectionNames().empty() ? ConfigState::Empty : ConfigState::Read;
    out.hasSection = p->doc->HasSection(section);
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t at = std::string_view::npos;
        out.values[i] = p->doc->Get(section, keys[i], &at);
        if (out.values[i] && p->Spoilt(at, keys[i], out.refusal)) {
            out.state = ConfigState::Refused;
            out.values.assign(keys.size(), std::nullopt);
            return out;
        }
    }
    return out;
}

ConfigEncoding NewConfigEncoding() { return os::NewUserFilesInUtf8() ? ConfigEncoding::Utf8 : ConfigEncoding::Gbk; }

ConfigWriteResult WriteConfigValues(const Text& path, const std::vector<ConfigWrite>& writes,
                                     ConfigRefusal& refusal) {
    Parsed fresh;
    os::FileStamp stamp;
    if (os::StatFile(path, stamp)) {
        std::string bytes;
        if (!os::ReadWholeFile(path, bytes)) {
            refusal = {ConfigRefusal::Kind::Unreadable};
            return ConfigWriteResult::Refused;
        }
        fresh.Build(std::move(bytes));
        if (fresh.refused) {
            refusal = fresh.refusal;
            return ConfigWriteResult::Refused;
        }
    } else {
        fresh.doc = std::make_unique<IniDocument>(std::string());
        fresh.encoding = NewConfigEncoding();
        fresh.newFileLf = fresh.encoding != ConfigEncoding::Gbk;
    }
    for (const ConfigWrite& w : writes) {
        // A value that could not be read cannot have been seen: the file is
        // refused rather than that value replaced unseen.
        size_t at = std::string_view::npos;
        if (fresh.doc->Get(w.section, w.key, &at) && fresh.Spoilt(at, w.key, refusal))
            return ConfigWriteResult::Refused;
        if (fresh.encoding != ConfigEncoding::Gbk && !Utf8Keeps(w.value.c_str())) {
            refusal = {ConfigRefusal::Kind::NotWritten, 0, false, w.key};
            return ConfigWriteResult::Refused;
        }
        fresh.doc->Put(w.section, w.key, w.value);
    }
    std::deque<std::string> made;
    std::vector<std::string_view> pieces;
    if (!fresh.Content(made, pieces)) {
        refusal = {ConfigRefusal::Kind::NotWritten, 0, false, writes.empty() ? Text() : writes.front().key};
        return ConfigWriteResult::Refused;
    }
    // It holds the tokens and the secret: a new file is for its owner's eyes only.
    return os::ReplaceFile(path, pieces, os::NewFileAccess::OwnerOnly) ? ConfigWriteResult::Written
                                                                        : ConfigWriteResult::Failed;
}

}  // namespace pelko
