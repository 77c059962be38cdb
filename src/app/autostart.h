// Starting the program with the user's session: the Run key of the current
// user on Windows, an XDG autostart entry on Linux.  The system holds the
// setting; the window's check box shows and changes it.
#pragma once

#include "config/folder_choice.h"
#include "textutil/text.h"

namespace pelko {

// True when the program is set to start with the session.
bool AutostartEnabled();
// Sets or clears it; the entry starts this program file with `arguments`
// (AutostartArguments).  False when the system refused.
bool SetAutostart(bool enabled, const Text& arguments);

// What the entry adds after the program's file: --dir and the folder when
// one was named, and --start, which starts monitoring.
Text AutostartArguments(const DataFolders& folders);

}  // namespace pelko
