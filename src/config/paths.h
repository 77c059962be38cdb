// Where the program's files live.  main chooses the data folders once per
// run (folder_choice.h has the rules) and hands them to the window, the
// headless run and the monitor, which open the files there.
#pragma once

#include "config/folder_choice.h"
#include "textutil/text.h"

namespace pelko {

// The store's own name, in the state folder.
inline constexpr char kStoreName[] = "已爆料商品.ini";

// The folders of this run, from the folder given with --dir (empty when
// none), the environment and where the program's file lies.  Asked once:
// one run never splits its files between two choices.
DataFolders FindDataFolders(const Text& option);

// "config.ini": the settings of section "Pelko" and the service section.
Text ConfigPath(const DataFolders& folders);
// "已爆料商品.ini" in a state folder: the reports already pushed.
Text StorePath(const Text& folder);

// Creates the data folders that do not exist yet.  Empty on success, else
// the folder that could not be made.
Text PrepareDataFolders(const DataFolders& folders);
// A path as the user would write it: with the platform's own separator.
Text DisplayPath(const Text& path);

// The folder without trailing separators ("/" and "\" both count); a root
// folder keeps its one separator.
Text WithoutTrailingSeparators(const Text& folder);
// `name` inside `folder`, joined with "\" (the form every file operation
// takes); trailing separators of the folder are dropped first.
Text JoinPath(const Text& folder, const Text& name);

}  // namespace pelko
