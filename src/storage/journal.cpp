#include "storage/journal.h"

#include <array>

#include "storage/files_os.h"

namespace pelko {

namespace {

// Each record: its length and the checksum of its bytes, four bytes each,
// least significant first, then the bytes.
constexpr size_t kHead = 8;

uint32_t Checksum(std::string_view data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    // Not the plain sum: zeros (a file extended by a power cut) would
    // read as a run of empty records.
    return c ^ 0x5A5A5A5Au;
}

void PutWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetWord(std::string_view in) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[static_cast<size_t>(i)]);
    return v;
}

// The whole records from `at` to the first that is cut short or fails its
// checksum; `end` gets the offset just after the last whole one.
std::vector<std::string_view> WholeRecords(std::string_view data, size_t at, size_t& end) {
    std::vector<std::string_view> records;
    end = at;
    while (data.size() - end >= kHead) {
        const std::string_view rest = data.substr(end);
        const uint32_t length = GetWord(rest), sum = GetWord(rest.substr(4));
        if (rest.size() - kHead < length) break;
        const std::string_view body = rest.substr(kHead, length);
        if (Checksum(body) != sum) break;
        records.push_back(body);
        end += kHead + length;
    }
    return records;
}

// The first offset past `from` where a whole record that is not empty
// starts.  An append cut short leaves no whole record behind it, so one
// found here means the bytes at `from` were damaged after they were written.
size_t NextWholeRecord(std::string_view data, size_t from) {
    for (size_t at = from + 1; at + kHead < data.size(); ++at) {
        const std::string_view rest = data.substr(at);
        const uint32_t length = GetWord(rest);
        if (length == 0 || rest.size() - kHead < length) continue;
        if (Checksum(rest.substr(kHead, length)) == GetWord(rest.substr(4))) return at;
    }
    return std::string_view::npos;
}

}  // namespace

Text JournalPath(const Text& file) { return file + "-journal"; }

Text DamagedCopyPath(const Text& journal) {
    Text path = journal + "-damaged";
    for (int n = 2; os::PathExists(path); ++n) path = journal + "-damaged-" + ToText(n);
    return path;
}

std::vector<std::string> Journal::Read() {
    std::vector<std::string> records;
    std::string data;
    size_ = 0;
    if (!os::ReadWholeFile(path_, data)) return records;
    size_t end = 0;
    for (std::string_view r : WholeRecords(data, 0, end)) records.emplace_back(r);
    size_ = end;
    size_t resumed = NextWholeRecord(data, end);
    if (resumed == std::string_view::npos) return records;

    // Damage: what can be read is kept, and so are the bytes as they were.
    while (resumed != std::string_view::npos) {
        for (std::string_view r : WholeRecords(data, resumed, end)) records.emplace_back(r);
        resumed = NextWholeRecord(data, end);
    }
    const Text copy = DamagedCopyPath(path_);
    if (!os::ReplaceFile(copy, data)) return records;  // kept as it is, said at the next read
    std::string whole;
    for (const std::string& r : records) {
        PutWord(whole, static_cast<uint32_t>(r.size()));
        PutWord(whole, Checksum(r));
        whole += r;
    }
    if (os::ReplaceFile(path_, whole)) size_ = whole.size();
    damagedCopy_ = copy;
    return records;
}

bool Journal::Append(std::string_view record, bool sync) {
    std::string framed;
    framed.reserve(kHead + record.size());
    PutWord(framed, static_cast<uint32_t>(record.size()));
    PutWord(framed, Checksum(record));
    framed += record;
    bool created = false;
    if (!os::WriteFileAt(path_, size_, framed, sync, size_, created)) return false;
    unnamed_ = unnamed_ || created;
    unsynced_ = !sync;
    return !sync || Named();
}

bool Journal::Sync() {
    if (!unsynced_) return true;
    bool created = false;
    if (!os::WriteFileAt(path_, size_, {}, true, size_, created)) return false;
    unnamed_ = unnamed_ || created;
    unsynced_ = false;
    return Named();
}

bool Journal::Named() {
    // Once, at the first synced record: a journal that is only ever written
    // unsynced is not worth a sync of the folder either.
    if (unnamed_) os::SyncFolder(path_);
    unnamed_ = false;
    return true;
}

bool Journal::Clear() {
    if (size_ == 0) return true;
    // An empty journal lost with its name loses nothing: no folder sync.
    bool created = false;
    if (!os::WriteFileAt(path_, 0, {}, true, size_, created)) return false;
    unnamed_ = unnamed_ || created;
    unsynced_ = false;
    return true;
}

}  // namespace pelko
