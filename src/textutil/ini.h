// INI files, read and written the way the Windows private-profile functions
// do it: names matched without regard to ASCII case, values trimmed of blanks
// and of one pair of enclosing quotes, everything else kept byte for byte.
#pragma once

#include <vector>

#include "textutil/files_os.h"
#include "textutil/text.h"

namespace pelko {

// At most 10239 bytes are returned.
Text ReadIniValue(const Text& file, const Text& section, const Text& key, Opt<Text> defaultValue = {});
// The names of the file's sections, in file order, each once however often
// its header appears, spelled as its first header spells it.  None when the
// file is missing; false when it is there but cannot be read.  Listing and
// then reading many sections of one file parses it once.
bool ReadIniSectionNames(const Text& file, TextArray& names);
// An omitted key removes the section, an omitted value removes the key.
bool WriteIniValue(const Text& file, const Text& section, Opt<Text> key = {}, Opt<Text> value = {});

struct IniWrite {
    Text section, key, value;
};
// Several values in one replacement of the file; `access` applies when the
// write creates it.
bool WriteIniValues(const Text& file, const std::vector<IniWrite>& writes,
                    os::NewFileAccess access = os::NewFileAccess::Shared);
// Writes and removals in one replacement: an omitted key removes the
// section, an omitted value removes the key, as WriteIniValue does.
struct IniEdit {
    Text section;
    Opt<Text> key, value;
};
bool EditIniValues(const Text& file, const std::vector<IniEdit>& edits);

}  // namespace pelko
