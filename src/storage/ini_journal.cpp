#include "storage/ini_journal.h"

#include <algorithm>

#include "storage/files_os.h"

namespace pelko {

namespace {

// The journal is folded once it holds this share of the file, and not
// before this size: a small file is rewritten at the end of a run instead.
constexpr uint64_t kFoldShare = 4;
constexpr uint64_t kFoldFloor = 64 * 1024;

// An edit in a record: 'P' (put), 'K' (remove the key) or 'S' (remove the
// section), then each name or value as its length and its bytes.
void PutField(std::string& out, const Text& field) {
    const uint32_t n = static_cast<uint32_t>(field.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += field;
}

bool TakeField(std::string_view& in, Text& field) {
    if (in.size() < 4) return false;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(in[static_cast<size_t>(i)]);
    if (in.size() - 4 < n) return false;
    field.assign(in.substr(4, n));
    in.remove_prefix(4 + n);
    return true;
}

// Applies one record; false when it is not one this program wrote.
bool Replay(IniDocument& doc, std::string_view in) {
    while (!in.empty()) {
        const char op = in[0];
        in.remove_prefix(1);
        Text section, key, value;
        if (!TakeField(in, section)) return false;
        switch (op) {
            case 'S':
                doc.RemoveSection(section);
                break;
            case 'K':
                if (!TakeField(in, key)) return false;
                doc.Put(section, key, std::nullopt);
                break;
            case 'P':
                if (!TakeField(in, key) || !TakeField(in, value)) return false;
                doc.Put(section, key, value);
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

JournaledIni::JournaledIni(Text path)
    : path_(path), doc_(std::make_unique<IniDocument>(std::string())), journal_(JournalPath(path)) {}
JournaledIni::~JournaledIni() = default;
JournaledIni::JournaledIni(JournaledIni&&) noexcept = default;
JournaledIni& JournaledIni::operator=(JournaledIni&&) noexcept = default;

bool JournaledIni::Open() {
    pending_.clear();
    std::string bytes;
    // A folder in its place, say, is no file to be read or replaced.
    readable_ = os::ReadWholeFile(path_, bytes) || !os::PathExists(path_);
    fileSize_ = bytes.size();
    doc_ = std::make_unique<IniDocument>(std::move(bytes));
    // Without the file the journal is not read either: nothing is written.
    if (!readable_) return false;
    for (const std::string& record : journal_.Read())
        if (!Replay(*doc_, record)) break;
    return true;
}

Opt<Text> JournaledIni::Get(const Text& section, const Text& key) { return Doc().Get(section, key); }

bool JournaledIni::HasSection(const Text& section) { return Doc().HasSection(section); }

TextArray JournaledIni::SectionNames() { return Doc().SectionNames(); }

void JournaledIni::Edit(const IniEdit& e) {
    IniDocument& doc = Doc();
    if (!e.key) {
        doc.RemoveSection(e.section);
        pending_ += 'S';
        PutField(pending_, e.section);
    } else if (!e.value) {
        doc.Put(e.section, *e.key, std::nullopt);
        pending_ += 'K';
        PutField(pending_, e.section);
        PutField(pending_, *e.key);
    } else {
        doc.Put(e.section, *e.key, e.value);
        pending_ += 'P';
        PutField(pending_, e.section);
        PutField(pending_, *e.key);
        PutField(pending_, *e.value);
    }
}

bool JournaledIni::Write(bool sync) {
    if (pending_.empty()) return sync ? Sync() : true;
    // Never a journal beside a file that could not be read: a fold would
    // lose what it holds.
    if (!readable_ || !journal_.Append(pending_, sync)) return false;
    pending_.clear();
    return true;
}

bool JournaledIni::Sync() { return journal_.Sync(); }

bool JournaledIni::FoldDue() const {
    return journal_.size() > std::max(kFoldFloor, fileSize_ / kFoldShare);
}

bool JournaledIni::Fold() {
    // Edits not yet written are not to be kept yet (the store's marks wait
    // for the outbox): the fold comes after they are.
    if (!pending_.empty()) return false;
    if (!Journaled()) return true;
    const std::vector<std::string_view> pieces = Doc().Serialize();
    if (!os::ReplaceFile(path_, pieces)) return false;
    fileSize_ = 0;
    for (std::string_view piece : pieces) fileSize_ += piece.size();
    // The text is let go and read anew at the next look-up, if there is one:
    // the fold that ends a run reads nothing back, and what was removed is
    // never held again.
    doc_.reset();
    return journal_.Clear();
}

IniDocument& JournaledIni::Doc() {
    // Read as Open reads it: a journal a failed Clear left is replayed over
    // the new file, which gives the same.
    if (!doc_) Open();
    return *doc_;
}

}  // namespace pelko
