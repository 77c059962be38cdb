// config.ini as any editor may leave it (UTF-8, with or without the mark,
// code page 936, lines of both, bytes of neither), then a read and a save
// as the settings do them.  Checked: a refusal names a line the file has,
// of the kind it says; the same settings read the same whichever of the two
// encodings they are saved in; a save keeps the file's encoding, gives back
// what it wrote and leaves the other values as they were; a refused file is
// never touched.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "fuzz_support.h"
#include "textutil/codepage.h"
#include "textutil/utf8.h"

namespace {

using pelko::ConfigEncoding;
using pelko::ConfigRefusal;
using pelko::ConfigState;
using pelko::Text;
using Kind = ConfigRefusal::Kind;

std::string folder;

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// Keys and sections of the real file, the keys both Chinese and ASCII.
const char* const kSections[] = {"Pelko", "Services"};
const char* const kKeys[] = {"关键词", "推送", "Server酱", "间隔时间", "FeedBase", "排除词"};

// Pieces of a value as the window gives one: code page 936 text, with the
// characters an INI line treats specially.  None of the Chinese ones, nor
// any run of them, is well-formed UTF-8, as nearly all text is.
const char* const kPieces[] = {"显卡", "价", "钉钉", "爆料", "a", "Z", "7", " ", "=", ";", "#", "[", "]",
                               "\"", "\\", "\t", "\r\n", "\n", "\r", "　", "，"};

std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t nl = bytes.find('\n', at);
        size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
        if (stop > at && bytes[stop - 1] == '\r') --stop;
        lines.push_back(bytes.substr(at, stop - at));
        at = nl == std::string_view::npos ? bytes.size() : nl + 1;
    }
    return lines;
}

bool HasHighByte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string_view Body(std::string_view bytes) {
    return bytes.substr(0, kMark.size()) == kMark ? bytes.substr(kMark.size()) : bytes;
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every key of both sections, in one read, as (section, key) pairs.
struct Reading {
    ConfigState state = ConfigState::Missing;
    ConfigRefusal refusal;
    std::vector<pelko::Opt<Text>> values;  // kSections x kKeys
};

Reading ReadAll(const std::string& path) {
    Reading out;
    const std::vector<Text> keys(std::begin(kKeys), std::end(kKeys));
    for (const char* section : kSections) {
        const pelko::ConfigValues v = pelko::ReadConfigValues(path, section, keys);
        if (v.state == ConfigState::Refused) {
            out.state = v.state;
            out.refusal = v.refusal;
            out.values.clear();
            return out;
        }
        out.state = v.state;
        out.values.insert(out.values.end(), v.values.begin(), v.values.end());
    }
    return out;
}

// The refusal found by looking at the bytes names a line that is there and
// is what the refusal says it is.
void CheckDetection(std::string_view bytes, bool detected, ConfigEncoding encoding, const ConfigRefusal& refusal) {
    const std::string_view body = Body(bytes);
    const bool mark = body.size() != bytes.size();
    const std::vector<std::string_view> lines = Lines(body);
    if (detected) {
        FUZZ_CHECK((encoding == ConfigEncoding::Utf8WithMark) == mark);
        for (std::string_view line : lines) {
            FUZZ_CHECK(line.find('\0') == std::string_view::npos);
            if (!HasHighByte(line)) continue;
            // A file taken for code page 936 has no line of UTF-8, one
            // taken for UTF-8 no line of anything else.
            FUZZ_CHECK(pelko::IsValidUtf8(line) == (encoding != ConfigEncoding::Gbk));
        }
        if (encoding == ConfigEncoding::Utf8) FUZZ_CHECK(HasHighByte(body));
        return;
    }
    FUZZ_CHECK(refusal.kind == Kind::Neither || refusal.kind == Kind::ZeroBytes || refusal.kind == Kind::Mixed ||
               refusal.kind == Kind::MixedInLine);
    FUZZ_CHECK(refusal.line >= 1 && static_cast<size_t>(refusal.line) <= lines.size());
    const std::string_view line = lines[static_cast<size_t>(refusal.line) - 1];
    // A zero byte is no text of either encoding.
    const bool zero = line.find('\0') != std::string_view::npos;
    // A line with one is refused for it, before anything else is weighed.
    FUZZ_CHECK(zero == (refusal.kind == Kind::ZeroBytes));
    FUZZ_CHECK(HasHighByte(line) || zero);
    if (refusal.kind == Kind::Neither) FUZZ_CHECK(!pelko::IsValidUtf8(line));
    if (refusal.kind == Kind::Mixed) FUZZ_CHECK(pelko::IsValidUtf8(line) == refusal.lineIsUtf8);
    if (refusal.kind == Kind::Mixed && !refusal.lineIsUtf8 && !mark) {
        // The odd line of code page 936 is the fewer kind: a UTF-8 line comes before or after it.
        bool utf8Elsewhere = false;
        for (std::string_view other : lines) utf8Elsewhere |= HasHighByte(other) && pelko::IsValidUtf8(other);
        FUZZ_CHECK(utf8Elsewhere);
    }
}

// A read of a file detected as readable refuses it only for a value read
// from a UTF-8 line that holds a character code page 936 lacks.
void CheckRead(std::string_view bytes, bool detected, ConfigEncoding encoding, const ConfigRefusal& detectedRefusal,
               const Reading& read) {
    if (!detected) {
        FUZZ_CHECK(read.state == ConfigState::Refused);
        FUZZ_CHECK(read.refusal.kind == detectedRefusal.kind && read.refusal.line == detectedRefusal.line);
        return;
    }
    if (read.state != ConfigState::Refused) return;
    FUZZ_CHECK(read.refusal.kind == Kind::NotHeld && encoding != ConfigEncoding::Gbk);
    const std::vector<std::string_view> lines = Lines(Body(bytes));
    FUZZ_CHECK(read.refusal.line >= 1 && static_cast<size_t>(read.refusal.line) <= lines.size());
    const std::string_view line = lines[static_cast<size_t>(read.refusal.line) - 1];
    FUZZ_CHECK(pelko::AnsiToUtf8(pelko::Utf8ToAnsi(line)) != line);
    FUZZ_CHECK(read.refusal.key.empty() == false);
}

// The same file saved in the other encoding reads the same, when every
// character of it has its place in both.
void CheckOtherEncoding(std::string_view bytes, ConfigEncoding encoding, const Reading& read) {
    if (read.state == ConfigState::Refused) return;
    const std::string_view body = Body(bytes);
    std::string other;
    if (encoding == ConfigEncoding::Gbk) {
        other = pelko::AnsiToUtf8(body);
        if (pelko::Utf8ToAnsi(other) != body || !HasHighByte(body)) return;
    } else {
        other = pelko::Utf8ToAnsi(body);
        if (pelko::AnsiToUtf8(other) != body) return;
    }
    ConfigEncoding otherEncoding;
    ConfigRefusal refusal;
    // Code page 936 text that happens to be well-formed UTF-8 is taken for
    // UTF-8: a chance the detection accepts.
    if (!pelko::DetectConfigEncoding(other, otherEncoding, refusal) ||
        (otherEncoding == ConfigEncoding::Gbk) == (encoding == ConfigEncoding::Gbk))
        return;
    const std::string path = folder + "/other.ini";
    Put(path, other);
    const Reading again = ReadAll(path);
    FUZZ_CHECK(again.state == read.state);
    FUZZ_CHECK(again.values == read.values);
}

Text Value(FuzzedDataProvider& in) {
    Text value;
    for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 8); n > 0; --n)
        value += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = pelko::fuzz::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool fresh = in.ConsumeIntegralInRange<int>(0, 7) == 0;  // no file before the save
    std::vector<pelko::ConfigWrite> writes(in.ConsumeIntegralInRange<size_t>(1, 3));
    for (pelko::ConfigWrite& w : writes) {
        w.section = kSections[in.ConsumeIntegralInRange<size_t>(0, std::size(kSections) - 1)];
        w.key = kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)];
        w.value = Value(in);
    }
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const std::string path = folder + "/config.ini";
    std::remove(path.c_str());

    Reading before;
    ConfigEncoding encoding = pelko::NewConfigEncoding();
    bool detected = true;
    if (!fresh) {
        Put(path, bytes);
        ConfigRefusal refusal;
        detected = pelko::DetectConfigEncoding(bytes, encoding, refusal);
        CheckDetection(bytes, detected, encoding, refusal);
        before = ReadAll(path);
        CheckRead(bytes, detected, encoding, refusal, before);
        if (detected) CheckOtherEncoding(bytes, encoding, before);
    }

    ConfigRefusal refusal;
    const pelko::ConfigWriteResult result = pelko::WriteConfigValues(path, writes, refusal);
    FUZZ_CHECK(result != pelko::ConfigWriteResult::Failed);
    if (result == pelko::ConfigWriteResult::Refused) {
        // A file that cannot be read whole, or a value that cannot be read
        // back, is left as it was.
        FUZZ_CHECK(!fresh);
        FUZZ_CHECK(Get(path) == bytes);
        FUZZ_CHECK(!detected || before.state == ConfigState::Refused);
        return 0;
    }

    const std::string after = Get(path);
    ConfigEncoding afterEncoding;
    ConfigRefusal afterRefusal;
    FUZZ_CHECK(pelko::DetectConfigEncoding(after, afterEncoding, afterRefusal));
    // A file of ASCII alone, new or not, is taken for code page 936 until a
    // character says otherwise.
    if (afterEncoding != ConfigEncoding::Gbk || HasHighByte(Body(after))) FUZZ_CHECK(afterEncoding == encoding);
    if (!fresh && encoding == ConfigEncoding::Utf8WithMark) FUZZ_CHECK(after.substr(0, kMark.size()) == kMark);

    const Reading read = ReadAll(path);
    if (!fresh && before.state == ConfigState::Refused) {
        // A value the save did not touch still cannot be read.
        FUZZ_CHECK(read.state == ConfigState::Refused && read.refusal.kind == Kind::NotHeld);
        return 0;
    }
    FUZZ_CHECK(read.state == ConfigState::Read);
    for (size_t s = 0; s < std::size(kSections); ++s) {
        for (size_t k = 0; k < std::size(kKeys); ++k) {
            const pelko::Opt<Text>& got = read.values[s * std::size(kKeys) + k];
            pelko::Opt<Text> expected = before.values.empty() ? pelko::Opt<Text>() : before.values[s * std::size(kKeys) + k];
            bool written = false;
            for (const pelko::ConfigWrite& w : writes)
                if (w.section == kSections[s] && w.key == kKeys[k]) expected = w.value, written = true;
            // The reader keeps a CR that ends the file (no LF after it) in
            // the last line's value; a save that puts lines after it with LF
            // alone makes that CR part of a CR LF line end.
            if (!written && expected && got && !expected->empty() && expected->back() == '\r' && bytes.back() == '\r' &&
                *got == expected->substr(0, expected->size() - 1))
                continue;
            FUZZ_CHECK(got == expected);
        }
    }
    return 0;
}
