// Files and the program's location, with names given as code page 936 text.
// Either "\" or "/" separates folders; each backend turns the name into the
// platform's own form (UTF-8 on POSIX, UTF-16 on Windows) only when opening.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textutil/text.h"

namespace pelko::os {

// Full path of the running program's file.
Text ExecutablePath();
// The whole file; false when it is missing or unreadable.
bool ReadWholeFile(const Text& path, std::string& out);
// Who may read a file the program creates.  A file replaced keeps the
// permissions it had, whichever is asked for.
enum class NewFileAccess {
    Shared,     // as the system's defaults allow
    OwnerOnly,  // the user alone (POSIX mode 0600): it holds tokens or keys
};
// Writes a temporary file in the same folder, flushes it and renames it over
// `path`, so the file is either the old one or the new one, never half of it.
// The new content may come as pieces written one after the other, so that
// a large file made mostly of bytes already in memory is not copied first.
bool ReplaceFile(const Text& path, const std::vector<std::string_view>& pieces,
                 NewFileAccess access = NewFileAccess::Shared);
inline bool ReplaceFile(const Text& path, std::string_view data, NewFileAccess access = NewFileAccess::Shared) {
    return ReplaceFile(path, std::vector<std::string_view>{data}, access);
}
// Writes `data` at byte `at` of `path` (created when missing), or at its
// end when it is shorter, and cuts the file just after it, so that whatever
// lay beyond (the torn end of a journal) is gone; `end` gets the new size.
// With `sync`, on the disk before it returns.  Empty data at the file's end
// only syncs it; at 0 it empties the file.  `created`: the file was made
// here, and its name outlives a power cut only after SyncFolder.
bool WriteFileAt(const Text& path, uint64_t at, std::string_view data, bool sync, uint64_t& end, bool& created);
// The names made in the folder holding `path`, on the disk.
void SyncFolder(const Text& path);
// True when anything (a file, a folder) has this name.
bool PathExists(const Text& path);
// Identity of the file's current content for caches: false when missing.
struct FileStamp {
    uint64_t size = 0, mtimeNs = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
};
bool StatFile(const Text& path, FileStamp& out);

// An exclusive lock on a file of its own (created when missing, never
// removed), taken without waiting.  The system drops it when the handle is
// released or the process ends, however it ends, so a killed holder leaves
// no stale lock.  Busy: another handle holds it, in this process or another.
// Unavailable: the file can be neither created nor opened.
enum class LockResult { Held, Busy, Unavailable };
using LockHandle = intptr_t;
LockResult LockFileExclusive(const Text& path, LockHandle& out);
void UnlockFile(LockHandle handle);

// Folders and the surroundings the program's data folders are chosen from.
// The separator paths are shown with.
char FolderSeparator();
// True where the program's own folder holds its files unless told otherwise.
bool KeepsFilesBesideProgram();
// True where a text file the user edits is best made in UTF-8 with LF line
// ends (the system's editors and tools read it so); else it is made in the
// program's code page with CR LF, as the system's own editors expect.
bool NewUserFilesInUtf8();
// True when `path` is a folder this process may create files in.
bool IsWritableFolder(const Text& path);
// Creates the folder and any missing parents (only the user may enter those
// made here: config.ini holds tokens); true when the folder exists after.
bool CreateFolders(const Text& path);
// An environment variable's value, empty when it is unset.
Text EnvironmentValue(const char* name);
// The user's home folder, empty when unknown.
Text HomeFolder();

}  // namespace pelko::os
