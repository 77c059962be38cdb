// config.ini as the user's editor may have saved it: in code page 936 (the
// program's own form) or in UTF-8, with or without the byte order mark.
// Every reader and writer of config.ini goes through here, so that all of
// them see the same values.  The program's other files stay code page 936
// alone: guessing there could misread a store.
#pragma once

#include <string>
#include <vector>

#include "storage/files_os.h"
#include "textutil/text.h"

namespace pelko {

enum class ConfigEncoding { Gbk, Utf8, Utf8WithMark };

// Why config.ini cannot be taken as it is.
struct ConfigRefusal {
    enum class Kind {
        Unreadable,  // there, but the system would not give its bytes
        Neither,     // `line` is neither UTF-8 nor code page 936
        ZeroBytes,   // `line` holds zero bytes: the file is damaged (a write cut off)
        Mixed,       // `line` is in the other encoding than the rest
        MixedInLine, // `line` holds text of both: a part typed in the other encoding
        NotHeld,     // `line`, the value of `key`, holds a character code page 936 lacks
        NotWritten,  // the value of `key` cannot be written in the file's encoding
    };
    Kind kind = Kind::Unreadable;
    int line = 0;             // from 1; 0 for the whole file
    bool lineIsUtf8 = false;  // Mixed: the odd line is UTF-8 (else code page 936)
    Text key;
};

// The encoding of a file's bytes, or the refusal; the byte order mark, when
// there is one, counts for UTF-8 whatever follows.  A file of ASCII alone is
// code page 936, the program's own.
bool DetectConfigEncoding(std::string_view bytes, ConfigEncoding& encoding, ConfigRefusal& refusal);

enum class ConfigState {
    Read,     // the file was read; `hasSection` tells whether it has the section
    Missing,  // no file
    Empty,    // a file without any section (nothing but blanks and comments)
    Refused,  // see `refusal`
};

struct ConfigValues {
    ConfigState state = ConfigState::Missing;
    bool hasSection = false;
    std::vector<Opt<Text>> values;  // one for each key asked, nothing when it is missing
    ConfigRefusal refusal;
};

// Keys of one section of the file at `path`, in one look at it.  A key
// whose line holds a character the program cannot keep refuses the file.
ConfigValues ReadConfigValues(const Text& path, const Text& section, const std::vector<Text>& keys);

struct ConfigWrite {
    Text section, key, value;
};
enum class ConfigWriteResult { Written, Refused, Failed };
// The encoding a new config.ini is made in: UTF-8 with LF line ends where
// the system's editors and tools expect it, else code page 936 with CR LF.
ConfigEncoding NewConfigEncoding();

// Writes the values in one replacement of the file, in the encoding it has
// (a new file: NewConfigEncoding(), readable by its owner alone); lines not
// written keep their bytes.  A file that cannot be read is left alone.
ConfigWriteResult WriteConfigValues(const Text& path, const std::vector<ConfigWrite>& writes,
                                     ConfigRefusal& refusal);

}  // namespace pelko
