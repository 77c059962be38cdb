// The POSIX file backend and how the INI writer survives its failures.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"
#include "storage/ini.h"
#include "textutil/utf8.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

size_t EntriesIn(const fs::path& dir) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// Writes fail past `bytes` bytes while it lives (works as root, unlike modes).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_;
    sighandler_t oldHandler_;
};

class PosixFiles : public ::testing::Test {
protected:
    testing::TempDirectory dir_;
    const Text base_ = dir_.folder();
};

TEST_F(PosixFiles, BackslashesAreFolderSeparatorsAfterConversion) {
    // A character whose trail byte is 0x5C must not be cut into two names.
    const Text name = "\x81\x5C";
    const std::u16string unit = AnsiToUtf16(name);
    ASSERT_EQ(unit.size(), 1u);
    ASSERT_NE(unit[0], u'\uFFFD');
    fs::create_directory(dir_.path() / "sub");
    ASSERT_TRUE(os::ReplaceFile(base_ + "\\sub\\" + name + ".txt", "data"));
    const std::string utf8 = Utf16ToUtf8(unit);
    std::string read;
    ASSERT_TRUE(os::ReadWholeFile(base_ + "/sub/" + name + ".txt", read));
    EXPECT_EQ(read, "data");
    EXPECT_TRUE(fs::exists(dir_.path() / "sub" / fs::path(std::u8string(utf8.begin(), utf8.end()) + u8".txt")));
    EXPECT_EQ(EntriesIn(dir_.path() / "sub"), 1u);
}

TEST_F(PosixFiles, ReadStatAndReplace) {
    std::string out = "untouched";
    EXPECT_FALSE(os::ReadWholeFile(base_ + "\\none", out));
    EXPECT_FALSE(os::ReadWholeFile(base_, out));  // a folder is no file
    EXPECT_EQ(out, "untouched");
    os::FileStamp first, second;
    EXPECT_FALSE(os::StatFile(base_ + "\\none", first));
    EXPECT_FALSE(os::StatFile(base_, first));

    const std::string data("a\0b\r\n", 5);
    ASSERT_TRUE(os::ReplaceFile(base_ + "\\f", data));
    ASSERT_TRUE(os::StatFile(base_ + "\\f", first));
    EXPECT_EQ(first.size, 5u);
    fs::permissions(dir_.path() / "f", fs::perms(0640));
    ASSERT_TRUE(os::ReplaceFile(base_ + "\\f", "new"));
    ASSERT_TRUE(os::StatFile(base_ + "\\f", second));
    EXPECT_NE(first, second);  // a new inode at least
    EXPECT_EQ(fs::status(dir_.path() / "f").permissions(), fs::perms(0640));  // permissions kept
    ASSERT_TRUE(os::ReadWholeFile(base_ + "\\f", out));
    EXPECT_EQ(out, "new");
    EXPECT_EQ(EntriesIn(dir_.path()), 1u);  // no temporary file left
    EXPECT_FALSE(os::ReplaceFile(base_ + "\\no-such-folder\\f", "x"));
}

// A file made for the user alone is 0600 whatever the umask lets through;
// a file that exists keeps its mode, whichever access a write asks for.
TEST_F(PosixFiles, NewFileAccessAppliesOnlyToNewFiles) {
    const mode_t oldMask = ::umask(022);
    const struct {
        os::NewFileAccess access;
        Opt<mode_t> before;  // none: no file yet
        mode_t after;
    } cases[] = {
        {os::NewFileAccess::OwnerOnly, {}, 0600},
        {os::NewFileAccess::Shared, {}, 0644},
        {os::NewFileAccess::OwnerOnly, 0640, 0640},
        {os::NewFileAccess::OwnerOnly, 0644, 0644},
        {os::NewFileAccess::Shared, 0600, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        const Text name = "f" + ToText(++n) + ".ini";
        const std::string native = (dir_.path() / name).string();
        if (c.before) {
            ASSERT_TRUE(os::ReplaceFile(base_ + "\\" + name, "old"));
            ASSERT_EQ(::chmod(native.c_str(), *c.before), 0);
        }
        ASSERT_TRUE(os::ReplaceFile(base_ + "\\" + name, "[Pelko]\r\n推送=TOKEN\r\n", c.access));
        struct stat st {};
        ASSERT_EQ(::stat(native.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << name;
    }
    ::umask(oldMask);
}

TEST_F(PosixFiles, FailedRenameLeavesNoTemporaryFile) {
    fs::create_directories(dir_.path() / "config.ini" / "inside");
    EXPECT_FALSE(os::ReplaceFile(base_ + "\\config.ini", "x"));
    EXPECT_FALSE(WriteIniValue(base_ + "\\config.ini", "Pelko", Text("k"), Text("v")));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "config.ini" / "inside"));
    EXPECT_EQ(EntriesIn(dir_.path()), 1u);
}

TEST_F(PosixFiles, FailedWriteLeavesTheOldFileWhole) {
    const Text file = base_ + "\\config.ini";
    const std::string old = "; mine\r\n[Pelko]\r\nk=old\r\n";
    dir_.Write(u8"config.ini", old);
    EXPECT_EQ(ReadIniValue(file, "Pelko", "k"), "old");
    {
        FileSizeLimit limit(old.size() + 10);
        EXPECT_FALSE(os::ReplaceFile(file, std::string(4096, 'x')));
        EXPECT_FALSE(WriteIniValue(file, "Pelko", Text("k"), Text(4096, 'n')));
    }
    EXPECT_EQ(dir_.Read(u8"config.ini"), old);
    EXPECT_EQ(EntriesIn(dir_.path()), 1u);
    // What is read is what is on disk, not the write that failed.
    EXPECT_EQ(ReadIniValue(file, "Pelko", "k"), "old");
    ASSERT_TRUE(WriteIniValue(file, "Pelko", Text("k2"), Text("v")));
    EXPECT_EQ(dir_.Read(u8"config.ini"), old + "k2=v\r\n");
}

// A file written from many pieces, more than one system call takes, empty
// ones among them, holds every byte in order.
TEST_F(PosixFiles, ManyPiecesAreWrittenWholeAndInOrder) {
    const Text file = base_ + "\\pieces.ini";
    std::vector<std::string> owned;
    for (int i = 0; i < 5000; ++i) owned.push_back(i % 7 == 0 ? std::string() : "k" + std::to_string(i) + "=v\r\n");
    owned.push_back(std::string(1 << 20, 'x'));  // one large run among them
    std::vector<std::string_view> pieces(owned.begin(), owned.end());
    std::string expected;
    for (const std::string& piece : owned) expected += piece;
    ASSERT_TRUE(os::ReplaceFile(file, pieces, os::NewFileAccess::Shared));
    EXPECT_TRUE(dir_.Read(u8"pieces.ini") == expected);
}

// A writer killed before its rename leaves its temporary file; the next write
// of the same file removes those whose process is gone, and nothing else.
TEST_F(PosixFiles, WriteRemovesTemporariesOfDeadWritersOnly) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), self = std::to_string(getpid());
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {".config.ini.tmp" + dead + "-0-123", true},
        {".config.ini.tmp" + dead + "-17-9", true},
        {".config.ini.tmp1-0-5", false},  // pid 1 lives
        {".config.ini.tmp" + self + "-0-5", false},
        {".store.ini.tmp" + dead + "-0-1", false},  // another file's
        {".config.ini.tmp" + dead + "-0", false},  // not the writer's pattern
        {".config.ini.tmp" + dead + "-0-1x", false},
        {".config.ini.tmpnotes", false},
        {"config.ini.tmp" + dead + "-0-1", false},
    };
    for (const auto& f : files) std::ofstream(dir_.path() / f.name) << "partial";
    ASSERT_TRUE(os::ReplaceFile(base_ + "\\config.ini", "new"));
    for (const auto& f : files) EXPECT_EQ(!fs::exists(dir_.path() / f.name), f.removed) << f.name;
    EXPECT_EQ(dir_.Read(u8"config.ini"), "new");
}

}  // namespace
}  // namespace pelko

#endif
