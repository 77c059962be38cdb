#include "monitor/pace_mailbox.h"

#include <thread>

#include "config/chrono.h"
#include "storage/files_os.h"
#include "storage/journal.h"

namespace pelko {

namespace {

// Writer and reader take turns on a lock of its own: the run holds the
// folder's lock for as long as it runs.
class MailboxLock {
public:
    explicit MailboxLock(const Text& mailbox) { held_ = os::LockFileExclusive(mailbox + ".lock", handle_) == os::LockResult::Held; }
    ~MailboxLock() {
        if (held_) os::UnlockFile(handle_);
    }
    bool held() const { return held_; }

private:
    os::LockHandle handle_{};
    bool held_ = false;
};

// A field holds no tab or line break of its own: a reason is for the eye.
Text Field(const Text& text) {
    Text out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

std::string Record(const PaceNote& n) {
    return Text(KindInfo(n.kind).key) + "\t" + Field(n.print) + "\t" + ToText(n.sentMs) + "\t" +
           ToText(static_cast<int64_t>(n.answer.kind)) + "\t" + ToText(n.answer.holdMs) + "\t" + Field(StoredFailure(n.answer.reason)) + (n.target ? "\t" + Field(n.target->print) : Text());
}

// The record's fields, an empty one at its end included (the reason of a
// message taken is empty).
std::vector<Text> Fields(const std::string& record) {
    std::vector<Text> fields;
    for (size_t start = 0;;) {
        const size_t tab = record.find('\t', start);
        fields.push_back(record.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A record this build cannot read (a kind it does not know) is dropped.
bool Note(const std::string& record, PaceNote& out) {
    const std::vector<Text> f = Fields(record);
    if (f.size() != 6 && f.size() != 7) return false;
    const Opt<TargetKind> kind = KindOfKey(f[0]);
    int64_t answer = 0;
    if (!kind || !ReadCount(f[2], out.sentMs) || !ReadCount(f[3], answer) || !ReadCount(f[4], out.answer.holdMs) ||
        answer > static_cast<int64_t>(PushAnswer::Kind::DayQuota))
        return false;
    out.kind = *kind;
    out.print = f[1];
    out.answer.kind = static_cast<PushAnswer::Kind>(answer);
    out.answer.reason = ReadStoredFailure(f[5]);
    // A record of an older build does not say which target it went to.
    if (f.size() == 7) out.target = PushTarget{*kind, f[6]};
    return true;
}

}  // namespace

Text PaceMailboxPath(const Text& outboxPath) { return outboxPath + "-pace"; }

bool PostPaceNotes(const Text& outboxPath, const std::vector<PaceNote>& notes) {
    const Text mailbox = PaceMailboxPath(outboxPath);
    // The run holds the lock only while it empties the mailbox.
    for (int tries = 0; tries < 40; ++tries) {
        MailboxLock lock(mailbox);
        if (lock.held()) {
            Journal journal(mailbox);
            journal.Read();  // finds the end of the whole records
            for (size_t i = 0; i < notes.size(); ++i)
                if (!journal.Append(Record(notes[i]), i + 1 == notes.size())) return false;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void TakePostedPaceNotes(const Text& outboxPath, const std::function<bool(const std::vector<PaceNote>&)>& keep) {
    const Text mailbox = PaceMailboxPath(outboxPath);
    os::FileStamp stamp;
    if (!os::StatFile(mailbox, stamp) || stamp.size == 0) return;
    MailboxLock lock(mailbox);
    if (!lock.held()) return;
    Journal journal(mailbox);
    std::vector<PaceNote> notes;
    for (const std::string& record : journal.Read()) {
        PaceNote n;
        if (Note(record, n)) notes.push_back(std::move(n));
    }
    if (notes.empty() || keep(notes)) journal.Clear();
}

}  // namespace pelko
