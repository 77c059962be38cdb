// Files on POSIX: names are code page 936 inside the program and UTF-8 on
// disk, with "\" taken as a folder separator.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textutil/codepage.h"
#include "textutil/utf8.h"
#include "storage/files_os.h"
#include "storage/file_access_os.h"

namespace pelko::os {

namespace {

// Convert before swapping separators: a GBK trail byte may be 0x5C.
std::string NativePath(const Text& path) {
    std::string utf8 = Utf16ToUtf8(AnsiToUtf16(path));
    for (char& c : utf8)
        if (c == '\\') c = '/';
    return utf8;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int fd_;
};

// Every piece in order, many to a system call: a large file is written as
// a few hundred runs of untouched bytes and the lines between them.
bool WriteAllPieces(int fd, const std::vector<std::string_view>& pieces) {
    constexpr size_t kMostPerCall = size_t{1} << 30;
    size_t at = 0, offset = 0;  // the first byte not written yet: pieces[at][offset]
    std::vector<iovec> batch;
    while (at < pieces.size()) {
        batch.clear();
        size_t total = 0;
        for (size_t i = at; i < pieces.size() && batch.size() < IOV_MAX && total < kMostPerCall; ++i) {
            std::string_view piece = pieces[i];
            if (i == at) piece.remove_prefix(offset);
            piece = piece.substr(0, kMostPerCall - total);  // a piece cut here ends the call
            total += piece.size();
            if (!piece.empty()) batch.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        if (batch.empty()) return true;
        ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        size_t done = static_cast<size_t>(n);
        while (at < pieces.size() && done >= pieces[at].size() - offset) {
            done -= pieces[at].size() - offset;
            offset = 0;
            ++at;
        }
        offset += done;
    }
    return true;
}

// The folder part (with its "/", or empty) and the name part of a path.
std::pair<std::string, std::string> SplitPath(const std::string& target) {
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {std::string(), target};
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

std::string TempPrefix(const std::string& base) { return "." + base + ".tmp"; }

// Random after the process id, so that two writers of one file in this
// process seldom pick one name; the exclusive open tells when they did.
std::string TempName(const std::string& target) {
    std::random_device random;
    auto [dir, base] = SplitPath(target);
    return dir + TempPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(random()) + "-" +
           std::to_string(random() % 1000000);
}

// "<pid>-<random>-<random>": the process id of the writer, or -1.
long TempOwner(std::string_view rest) {
    long pid = 0;
    int field = 0;
    bool digit = false;
    for (char c : rest) {
        if (c >= '0' && c <= '9') {
            if (field == 0 && pid < 100000000) pid = pid * 10 + (c - '0');
            digit = true;
        } else if (c == '-' && digit && field < 2) {
            ++field;
            digit = false;
        } else {
            return -1;
        }
    }
    return field == 2 && digit && pid > 0 ? pid : -1;
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind; without this, every such kill would leave one more.  Only
// files of this target whose writing process is gone are removed.
void RemoveStaleTemps(const std::string& target) {
    auto [dir, base] = SplitPath(target);
    const std::string prefix = TempPrefix(base);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        long owner = TempOwner(name.substr(prefix.size()));
        if (owner <= 0 || owner == self) continue;
        // EPERM means the process exists under another user.
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

void SyncFolderOf(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Text ExecutablePath() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return Utf16ToAnsi(Utf8ToUtf16(buf));
}

bool ReadWholeFile(const Text& path, std::string& out) {
    Fd f(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0) return false;
    struct stat st;
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Read straight into the result; the extra byte tells a file that grew.
    std::string data(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        ssize_t n = ::read(f.get(), data.data() + used, data.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    data.resize(used);
    out = std::move(data);
    return true;
}

bool ReplaceFile(const Text& path, const std::vector<std::string_view>& pieces, NewFileAccess access) {
    const std::string target = NativePath(path);
    if (target.empty()) return false;
    struct stat old;
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    // First, so that on a full disk the space they hold comes back.
    RemoveStaleTemps(target);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempName(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    access == NewFileAccess::OwnerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    Fd f(fd);
    // The new file keeps the permissions of the one it replaces.
    if (hadOld && S_ISREG(old.st_mode)) ::fchmod(f.get(), old.st_mode & 07777);
    bool ok = WriteAllPieces(f.get(), pieces);
    ok = ok && ::fsync(f.get()) == 0;
    ok = f.Close() && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolderOf(target);
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

bool WriteFileAt(const Text& path, uint64_t at, std::string_view data, bool sync, uint64_t& end, bool& created) {
    const std::string target = NativePath(path);
    if (target.empty()) return false;
    created = false;
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return false;
    Fd f(fd);
    struct stat st;
    if (::fstat(f.get(), &st) != 0) return false;
    // Shorter than it should be (emptied or removed meanwhile): no hole.
    at = std::min<uint64_t>(at, static_cast<uint64_t>(st.st_size));
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::pwrite(f.get(), data.data() + done, data.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    end = at + data.size();
    if (static_cast<uint64_t>(st.st_size) > end && ::ftruncate(f.get(), static_cast<off_t>(end)) != 0) return false;
    if (sync && ::fdatasync(f.get()) != 0) return false;
    return f.Close();
}

void SyncFolder(const Text& path) {
    const std::string target = NativePath(path);
    if (!target.empty()) SyncFolderOf(target);
}

bool PathExists(const Text& path) {
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool StatFile(const Text& path, FileStamp& out) {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.size = static_cast<uint64_t>(st.st_size);
    out.mtimeNs = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    out.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

LockResult LockFileExclusive(const Text& path, LockHandle& out) {
    const std::string native = NativePath(path);
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // In a read-only folder an existing lock file still locks.
    if (fd < 0) fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LockResult::Unavailable;
    // flock, not fcntl: its lock belongs to this descriptor, so it neither
    // vanishes when another descriptor of the file is closed nor lets a
    // second descriptor of the same process in.
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? LockResult::Busy : LockResult::Unavailable;
    }
    out = fd;
    return LockResult::Held;
}

void UnlockFile(LockHandle handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

char FolderSeparator() { return '/'; }

bool KeepsFilesBesideProgram() { return false; }
bool NewUserFilesInUtf8() { return true; }

namespace {

Text UserName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return ToText(static_cast<int64_t>(uid));
    return Utf8ToAnsi(found->pw_name);
}

}  // namespace

bool WriteDenied(const Text& path, Text& owner) {
    const std::string native = NativePath(path);
    if (::access(native.c_str(), W_OK) == 0 || errno != EACCES) return false;
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0) owner = UserName(st.st_uid);
    return true;
}

Text CurrentUserName() { return UserName(::geteuid()); }

// /proc/locks names the holder of each lock with the file's device and
// inode: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
Text LockHolder(const Text& path) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return {};
    std::string locks;
    if (!ReadWholeFile("/proc/locks", locks)) return {};
    const std::string file = ":" + std::to_string(st.st_ino) + " ";
    for (size_t at = 0; at < locks.size();) {
        size_t end = locks.find('\n', at);
        if (end == std::string::npos) end = locks.size();
        const std::string line = locks.substr(at, end - at);
        at = end + 1;
        if (line.find(" FLOCK ") == std::string::npos || line.find(file) == std::string::npos) continue;
        // The field before the device and inode is the process id.
        const size_t place = line.find(file);
        const size_t device = line.rfind(' ', line.rfind(':', place - 1));
        const size_t pidStart = line.rfind(' ', device - 1) + 1;
        const std::string pid = line.substr(pidStart, device - pidStart);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command;
        ReadWholeFile(Utf8ToAnsi("/proc/" + pid + "/cmdline"), command);
        while (!command.empty() && command.back() == '\0') command.pop_back();
        std::replace(command.begin(), command.end(), '\0', ' ');
        return Utf8ToAnsi(pid) + (command.empty() ? Text() : " (" + Utf8ToAnsi(command) + ")");
    }
    return {};
}

bool IsWritableFolder(const Text& path) {
    const std::string native = NativePath(path);
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(native.c_str(), W_OK | X_OK) == 0;
}

bool CreateFolders(const Text& path) {
    const std::string native = NativePath(path);
    if (native.empty()) return false;
    for (size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
        const std::string part = native.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Text EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? Utf8ToAnsi(value) : Text();
}

Text HomeFolder() {
    Text home = EnvironmentValue("HOME");
    if (!home.empty()) return home;
    // A service started without HOME still has an entry in the user database.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? Utf8ToAnsi(entry->pw_dir) : Text();
}

}  // namespace pelko::os
