// An append-only file of records kept beside another file, so that a change
// costs what changed: each is appended (and synced when it must outlive a
// power cut) instead of the other file being rewritten, and the records are
// folded into that file now and then by whoever owns both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "textutil/text.h"

namespace pelko {

// The journal of a file: its name with "-journal" after it.
Text JournalPath(const Text& file);
// Where a damaged journal is kept aside: its name with "-damaged" after it,
// and a number when that is taken already.
Text DamagedCopyPath(const Text& journal);

class Journal {
public:
    explicit Journal(Text path) : path_(std::move(path)) {}

    // The whole records, in order.  A record cut short at the end (a kill or
    // a power cut during an append) ends the journal: it is not there, and
    // the next append writes over it.  A record that fails its checksum with
    // whole records after it is damage, not a torn end: the journal as it
    // was is kept aside (DamagedCopyPath), the records after the damage are
    // kept too, and the journal is written anew with every whole record.
    std::vector<std::string> Read();
    // Where the last Read kept a damaged journal, once: empty when there was
    // none, or when it was already taken.
    Text TakeDamage() { return std::exchange(damagedCopy_, Text()); }
    // One record after the last whole one; `sync`: on the disk on return.
    bool Append(std::string_view record, bool sync);
    // What was appended without a sync, on the disk.
    bool Sync();
    // Empties the journal, once its records are in the other file.
    bool Clear();

    const Text& path() const { return path_; }
    // The bytes of its whole records.
    uint64_t size() const { return size_; }

private:
    // A synced record counts only once the journal's name is on the disk
    // too: a file made by this run has its folder synced at its first.
    bool Named();

    Text path_;
    Text damagedCopy_;
    uint64_t size_ = 0;
    bool unsynced_ = false;
    bool unnamed_ = false;  // made by this run, its folder not synced since
};

}  // namespace pelko
