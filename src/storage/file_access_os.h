// Who may write the program's files: the words for a file that cannot be
// written tell a permission from a full or read-only disk, and name whom
// the file belongs to.
#pragma once

#include "textutil/text.h"

namespace pelko::os {

// True when the system's permissions keep this process from writing the
// file or folder at `path` (one that exists); `owner` then names the user
// it belongs to, where the system tells.
bool WriteDenied(const Text& path, Text& owner);
// The name of the user this process runs as; empty when unknown.
Text CurrentUserName();
// The process that holds the lock on the file at `path` (LockFileExclusive),
// as its id and command line, "1234 (pelko-monitor --headless)"; empty
// where the system does not tell.
Text LockHolder(const Text& path);

}  // namespace pelko::os
