// INI files, read and written the way the Windows private-profile functions
// do it: names matched without regard to ASCII case, values trimmed of blanks
// and of one pair of enclosing quotes, everything else kept byte for byte.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "storage/files_os.h"
#include "textutil/text.h"

namespace pelko {

// A default no stored value can equal: it tells a missing key from an empty value.
inline const Text kIniMissing = "\x01\x02(missing)";

// One value read or written with the file read anew, for a file asked
// seldom (IniDocument and JournaledIni hold one asked often).  A write
// replaces the whole file: two writers of one file at once may each undo
// the other's change.
//
// The whole value, however long.
Text ReadIniValue(const Text& file, const Text& section, const Text& key, Opt<Text> defaultValue = {});
// An omitted key removes the section, an omitted value removes the key.
bool WriteIniValue(const Text& file, const Text& section, Opt<Text> key = {}, Opt<Text> value = {});

// A write or a removal, as WriteIniValue takes it: an omitted key removes
// the section, an omitted value removes the key.
struct IniEdit {
    Text section;
    Opt<Text> key, value;
};

// A section's keys, each once by its lower-cased name, with their values.
using IniEntries = std::vector<std::pair<Text, Text>>;

// One file's content held in memory, read and edited as the functions above
// do it, for a caller that reads and writes the file itself (one that must
// first convert it from another encoding, say).  Not for use from several
// threads at once: reading splits sections as it goes.
class IniDocument {
public:
    explicit IniDocument(std::string bytes);
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // The value, or nothing when the section or key is missing.  `lineAt`
    // gets the offset in bytes() of the line it was read from, or npos for
    // a line put since.
    Opt<Text> Get(const Text& section, const Text& key, size_t* lineAt = nullptr);
    // Each section once, in file order, by its name as its first header
    // spells it, with each of its keys once and the value Get gives for it:
    // one walk over the document.
    void ForEachSection(const std::function<void(const Text& name, IniEntries& entries)>& visit) const;
    bool HasSection(const Text& section) const;
    // Each section's name once, in file order.
    TextArray SectionNames() const;
    // An omitted value removes the key; false for an empty name.
    bool Put(const Text& section, const Text& key, const Opt<Text>& value);
    // Every header and line of the section.
    void RemoveSection(const Text& section);
    // The bytes the document was made from.
    std::string_view bytes() const;
    // The content now, as pieces to be written one after the other: each
    // lies either within bytes() (lines as they were) or elsewhere (lines
    // put since, and line ends added).
    std::vector<std::string_view> Serialize() const;

private:
    std::unique_ptr<struct IniDocumentImpl> doc_;
};

}  // namespace pelko
