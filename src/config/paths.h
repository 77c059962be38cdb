// Where the program's files live.  The choice of data folders is made once
// per run (folder_choice.h has the rules); the fronts ask for the paths and
// hand them to what opens the files.
#pragma once

#include "config/folder_choice.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko {

// The folder of config.ini.
Text ConfigDirectory();
// The folder of what the program remembers between runs: the store of
// reports already pushed and the files kept beside it.
Text StateDirectory();
// Why those folders were chosen.
FolderSource DataFolderSource();

// The store's own name, in the state folder.
inline constexpr char kStoreName[] = "已爆料商品.ini";

// "config.ini": the settings of section "Pelko" and the service section.
Text ConfigPath();
// "已爆料商品.ini" in a state folder: the reports already pushed.
Text StorePath(const Text& folder);

// The folder given with --dir; both files live there.  Called before the
// first path is asked for.
void UseDataDirectory(const Text& folder);
// Creates the data folders that do not exist yet.  Empty on success, else
// the message to show.
Text PrepareDataFolders();
// One line's worth for the user: which folders hold the files, and why.
Text DescribeDataFolders(Language language = Language::English);
// A path as the user would write it: with the platform's own separator.
Text DisplayPath(const Text& path);

}  // namespace pelko
