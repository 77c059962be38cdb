// An append-only file of records kept beside another file, so that a change
// costs what changed: each is appended (and synced when it must outlive a
// power cut) instead of the other file being rewritten, and the records are
// folded into that file now and then by whoever owns both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textutil/text.h"

namespace pelko {

// The journal of a file: its name with "-journal" after it.
Text JournalPath(const Text& file);

class Journal {
public:
    explicit Journal(Text path) : path_(std::move(path)) {}

    // The whole records, in order.  A record cut short or damaged (a kill or
    // a power cut during an append) ends the journal: it and anything after
    // it are not there, and the next append writes over them.
    std::vector<std::string> Read();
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
    uint64_t size_ = 0;
    bool unsynced_ = false;
    bool unnamed_ = false;  // made by this run, its folder not synced since
};

}  // namespace pelko
