#include "config/paths.h"

#include "storage/files_os.h"

namespace pelko {

namespace {

const char kConfigName[] = "config.ini";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

Text FolderOfExecutable() {
    const Text exe = os::ExecutablePath();
    // The last separator under the double-byte walk: a trail byte may be 0x5C.
    size_t cut = Text::npos;
    for (size_t i = 0; i < exe.size(); i += CharWidthAt(exe, i))
        if (IsSeparator(exe[i])) cut = i;
    // Without a known program file, the current folder rather than the root.
    if (cut == Text::npos) return ".";
    // A program in the root folder: the root itself, not the empty text.
    return exe.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace

DataFolders FindDataFolders(const Text& option) {
    FolderFacts facts;
    facts.option = option;
    facts.program = FolderOfExecutable();
    facts.alwaysBesideProgram = os::KeepsFilesBesideProgram();
    facts.environment = os::EnvironmentValue("PELKO_DIR");
    if (facts.option.empty() && !facts.alwaysBesideProgram && facts.environment.empty()) {
        facts.programWritable = os::IsWritableFolder(facts.program);
        os::FileStamp stamp;
        facts.programHoldsFiles = os::StatFile(JoinPath(facts.program, kConfigName), stamp) ||
                                  os::StatFile(JoinPath(facts.program, kStoreName), stamp);
        facts.xdgConfigHome = os::EnvironmentValue("XDG_CONFIG_HOME");
        facts.xdgStateHome = os::EnvironmentValue("XDG_STATE_HOME");
        facts.home = os::HomeFolder();
    }
    return ChooseDataFolders(facts);
}

Text ConfigPath(const DataFolders& folders) { return JoinPath(folders.config, kConfigName); }
Text StorePath(const Text& folder) { return JoinPath(folder, kStoreName); }

Text PrepareDataFolders(const DataFolders& folders) {
    for (const Text& folder : {folders.config, folders.state})
        if (!os::CreateFolders(folder)) return folder;
    return {};
}

Text DisplayPath(const Text& path) {
    const char separator = os::FolderSeparator();
    Text out = path;
    for (size_t i = 0; i < out.size(); i += CharWidthAt(out, i))
        if (IsSeparator(out[i])) out[i] = separator;
    return out;
}

Text WithoutTrailingSeparators(const Text& folder) {
    // Walk forward so that a trail byte of 0x5C is never taken for a separator.
    size_t keep = 0;
    for (size_t i = 0; i < folder.size(); i += CharWidthAt(folder, i))
        if (!IsSeparator(folder[i])) keep = i + CharWidthAt(folder, i);
    if (keep == 0 && !folder.empty()) return folder.substr(0, 1);
    return folder.substr(0, keep);
}

Text JoinPath(const Text& folder, const Text& name) {
    const Text base = WithoutTrailingSeparators(folder);
    if (base.size() == 1 && IsSeparator(base[0])) return base + name;
    return base + "\\" + name;
}

}  // namespace pelko
