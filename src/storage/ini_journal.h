// An INI file that a run keeps open and changes often: its changes are
// appended to a journal beside it and folded into it now and then by one
// atomic rewrite, so the file stays what any INI reader reads while a change
// costs what changed.  Opening replays the journal over the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/ini.h"
#include "storage/journal.h"

namespace pelko {

class JournaledIni {
public:
    explicit JournaledIni(Text path = {});
    ~JournaledIni();
    JournaledIni(JournaledIni&&) noexcept;
    JournaledIni& operator=(JournaledIni&&) noexcept;

    // Reads the file and replays its journal.  False when the file is there
    // but cannot be read: it is then never written, nor its journal.
    bool Open();
    const Text& path() const { return path_; }

    Opt<Text> Get(const Text& section, const Text& key);
    void ForEachSection(const std::function<void(const Text& name, IniEntries& entries)>& visit) {
        Doc().ForEachSection(visit);
    }
    bool HasSection(const Text& section);
    TextArray SectionNames();

    // Seen by Get at once; on disk with the next Write.  An omitted key
    // removes the section, an omitted value the key, as WriteIniValue does.
    void Edit(const IniEdit& edit);
    // The edits since the last write as one record of the journal; `sync`:
    // on the disk when it returns.  After a failure they go with the next.
    bool Write(bool sync);
    // What Write put down without a sync, on the disk.
    bool Sync();

    // True when the journal holds anything, and when it has grown past a
    // share of the file (a start replays it whole).
    bool Journaled() const { return journal_.size() > 0; }
    bool FoldDue() const;
    // The file rewritten with every change written, then the journal
    // emptied; nothing while edits wait to be written.  A
    // kill between the two replays the journal over the new file, which
    // gives the same: each edit sets or removes, whatever was there.  The
    // text is not kept: the next look-up reads the new file.
    bool Fold();
    // Where the journal was kept aside when Open found it damaged, once.
    Text TakeJournalDamage() { return journal_.TakeDamage(); }

private:
    // The text, read again after a fold.
    IniDocument& Doc();

    Text path_;
    std::unique_ptr<IniDocument> doc_;
    Journal journal_;
    std::string pending_;
    uint64_t fileSize_ = 0;
    bool readable_ = true;
};

}  // namespace pelko
