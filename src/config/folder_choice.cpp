/*
 * Picks the folder for config.ini and the folder for the store from facts the caller gathered,
 * trying each source in a fixed order and returning at the first that applies. Every source except
 * the user folders gives one folder for both, with trailing separators removed.
 */
#include "config/folder_choice.h"

#include "config/paths.h"

namespace pelko {

namespace {

const char kName[] = "pelko-monitor";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The last name of a folder path, under the double-byte walk: a trail byte
// may be 0x5C.
Text LastName(const Text& folder) {
    size_t start = 0;
    // CharWidthAt steps over a double-byte pair whole, so a 0x5C trail byte is never taken for a
    // separator.
    for (size_t i = 0; i < folder.size(); i += CharWidthAt(folder, i))
        if (IsSeparator(folder[i])) start = i + 1;
    return folder.substr(start);
}

bool IsBinFolder(const Text& folder) {
    const Text name = LastName(folder);
    return name == "bin" || name == "sbin";
}

// The base directory variables count only when they hold an absolute path.
bool IsAbsolute(const Text& path) { return !path.empty() && IsSeparator(path[0]); }

Text UserFolder(const Text& variable, const Text& home, const char* belowHome) {
    // An empty or relative variable is passed over for the default under the home folder.
    if (IsAbsolute(variable)) return JoinPath(variable, kName);
    return JoinPath(JoinPath(home, belowHome), kName);
}

}  // namespace

DataFolders ChooseDataFolders(const FolderFacts& f) {
    auto both = [](const Text& folder, FolderSource source) {
        const Text dir = WithoutTrailingSeparators(folder);
        return DataFolders{dir, dir, source};
    };
    if (!f.option.empty()) return both(f.option, FolderSource::Option);
    if (f.alwaysBesideProgram) return both(f.program, FolderSource::Program);
    if (!f.environment.empty()) return both(f.environment, FolderSource::Environment);
    if (f.programHoldsFiles || (f.programWritable && !IsBinFolder(f.program)))
        return both(f.program, FolderSource::Program);
    // Without an absolute home, the user folders are used only when both variables are absolute:
    // home "", config "/c" and state "" falls back to the program's folder.
    if (!IsAbsolute(f.home) && !(IsAbsolute(f.xdgConfigHome) && IsAbsolute(f.xdgStateHome)))
        return both(f.program, FolderSource::Program);
    return DataFolders{UserFolder(f.xdgConfigHome, f.home, ".config"),
                       UserFolder(f.xdgStateHome, f.home, ".local\\state"), FolderSource::UserFolders};
}

}  // namespace pelko
