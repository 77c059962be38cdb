// The Debian packages as a user gets them: each unpacked into a scratch
// root, its program run against loopback services the way a user and the
// service would run it, and its systemd unit checked; then installed with
// dpkg into scratch roots, its maintainer scripts run on them, and installed,
// removed, purged and swapped for the other package.  The packages come from
// the package.build test (PELKO_PACKAGE_DIR_GIVEN names another folder, such
// as dist/ after make deb).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "app/headless.h"
#include "app/settings.h"
#include "support/fake_window.h"
#include "support/feed_answer.h"
#include "support/monitor_run.h"
#include "support/temp_dir.h"
#include "textutil/codepage.h"
#include "textutil/utf8.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using testing::kStoreName;
using testing::ReadAll;
using testing::RunCommand;
using testing::U8;

struct Package {
    const char* name;
    const char* other;  // the package it conflicts with
    bool window;
};
void PrintTo(const Package& p, std::ostream* os) { *os << p.name; }

const Package kWindow{"pelko-monitor", "pelko-monitor-headless", true};
const Package kHeadless{"pelko-monitor-headless", "pelko-monitor", false};

fs::path PackageFolder() {
    if (const char* given = std::getenv("PELKO_PACKAGE_DIR_GIVEN"); given && *given) return given;
    return PELKO_PACKAGE_DIR;
}

fs::path PackageFile(const std::string& name) {
    const fs::path file = PackageFolder() / (name + "_" PELKO_VERSION "_amd64.deb");
    return fs::is_regular_file(file) ? file : fs::path();
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A command's output, or the failure with its output.
std::string Output(const std::string& command) {
    std::string out;
    const int status = RunCommand(command, out);
    return status == 0 ? out : "(" + command + " failed with " + std::to_string(status) + ") " + out;
}

std::string NoteWhereThePackagesAre() {
    return "no package in " + PackageFolder().string() +
           "; run ctest -R package (or make deb and PELKO_PACKAGE_DIR_GIVEN=dist)";
}

// Each package unpacked once for the whole suite.
struct Unpacked {
    fs::path deb, root;
    std::string error;
};

class InstalledPackage : public ::testing::TestWithParam<Package> {
protected:
    static void TearDownTestSuite() {
        std::error_code ec;
        for (auto& [name, u] : unpacked_) fs::remove_all(u.root, ec);
        unpacked_.clear();
    }
    void SetUp() override {
        const Package& p = GetParam();
        if (!unpacked_.count(p.name)) {
            Unpacked u;
            u.deb = PackageFile(p.name);
            if (!u.deb.empty()) {
                u.root = testing::FreshFolder("pelko-deb-root-");
                std::string out;
                if (RunCommand("dpkg -x " + Quoted(u.deb) + " " + Quoted(u.root), out) != 0) {
                    u.error = out;
                } else {
                    // /usr/bin as installed: nobody else writes there.
                    fs::permissions(u.root / "usr/bin", fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec);
                }
            }
            unpacked_[p.name] = u;
        }
        const Unpacked& u = unpacked_[p.name];
        ASSERT_FALSE(u.deb.empty()) << NoteWhereThePackagesAre();
        ASSERT_TRUE(u.error.empty()) << u.error;
        deb_ = u.deb;
        root_ = u.root;
        scratch = testing::FreshFolder("pelko-deb-run-");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    fs::path Installed(const std::string& inside) const { return root_ / inside; }
    std::string Unit() const { return ReadAll(Installed("usr/lib/systemd/system/pelko-monitor.service")); }
    std::string Field(const char* name) const { return Output("dpkg-deb -f " + Quoted(deb_) + " " + name); }

    // A unit setting's value, or empty.
    static std::string Setting(const std::string& unit, const std::string& key) {
        std::smatch m;
        return std::regex_search(unit, m, std::regex("(^|\n)" + key + "=([^\n]*)")) ? m[2].str() : std::string();
    }

    fs::path scratch;
    fs::path deb_, root_;
    static inline std::map<std::string, Unpacked> unpacked_;
};

INSTANTIATE_TEST_SUITE_P(Packages, InstalledPackage, ::testing::Values(kWindow, kHeadless),
                         [](const auto& info) { return info.param.window ? "Window" : "Headless"; });

TEST_P(InstalledPackage, HoldsTheProgramItsServiceItsDocumentsAndTheirDependencies) {
    const Package& p = GetParam();
    const std::string doc = std::string("usr/share/doc/") + p.name + "/";
    for (const std::string& file :
         {std::string("usr/bin/pelko-monitor"), std::string("usr/lib/systemd/system/pelko-monitor.service"),
          std::string("usr/share/man/man1/pelko-monitor.1.gz"), std::string("usr/share/pelko-monitor/config.sample.ini"),
          doc + "README.md", doc + "copyright", doc + "changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
    // The desktop entry and its icons belong to the window alone.
    for (const char* file : {"usr/share/applications/pelko-monitor.desktop",
                             "usr/share/icons/hicolor/scalable/apps/pelko-monitor.svg",
                             "usr/share/icons/hicolor/48x48/apps/pelko-monitor.png"})
        EXPECT_EQ(fs::is_regular_file(Installed(file)), p.window) << file;
    if (p.window) {
        const std::string desktop = ReadAll(Installed("usr/share/applications/pelko-monitor.desktop"));
        EXPECT_EQ(Setting(desktop, "Exec"), "pelko-monitor");
        EXPECT_EQ(Setting(desktop, "Icon"), "pelko-monitor");
    }
    EXPECT_EQ(ReadAll(Installed(doc + "README.md")), ReadAll(PELKO_SOURCE_DIR "/README.md"));
    // The newest changelog entry is this version's.
    const std::string changelog = Output("gzip -dc " + Quoted(Installed(doc + "changelog.gz")));
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')), "pelko-monitor (" PELKO_VERSION ") unstable; urgency=medium");

    // Filled from the libraries the program links, not written by hand; the
    // windowless program needs no GUI library.  The C++ runtime and FLTK are
    // linked into the program, so neither is loaded nor needed at run time;
    // so are the lean libcurl and its TLS library, which leaves only HTTP/2
    // and zlib.
    const std::string depends = Field("Depends");
    const std::string needed = Output("readelf -d " + Quoted(Installed("usr/bin/pelko-monitor")));
    for (const char* library : {"libc6", "passwd"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    if (PELKO_SYSTEM_CURL) {
        EXPECT_NE(depends.find("libcurl4"), std::string::npos) << depends;
    } else {
        for (const char* library : {"libnghttp2", "zlib1g"})
            EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
        // Nothing of what the distribution's libcurl brings along, and no TLS
        // library loaded: the program's own is linked in.
        for (const char* library : {"libcurl", "libldap", "libgnutls", "libssh2", "libgssapi", "librtmp", "libssl",
                                    "libcrypto", "libmbed"}) {
            EXPECT_EQ(depends.find(library), std::string::npos) << library << " in " << depends;
            EXPECT_EQ(needed.find(library), std::string::npos) << library << " in " << needed;
        }
    }
    EXPECT_EQ(depends.find("libx11") != std::string::npos, p.window) << depends;
    EXPECT_EQ(needed.find("libX11") != std::string::npos, p.window) << needed;
    // The desktop notices load libdbus only when there is a session bus:
    // the package names it though the program does not link it.
    EXPECT_EQ(depends.find("libdbus-1-3") != std::string::npos, p.window) << depends;
    EXPECT_EQ(needed.find("libdbus"), std::string::npos) << needed;
    for (const char* library : {"libstdc++", "libfltk"}) {
        // A sanitizer build keeps the shared C++ runtime its runtime needs.
        if (!PELKO_LEAN_PROGRAMS && std::string(library) == "libstdc++") continue;
        EXPECT_EQ(depends.find(library), std::string::npos) << library << " in " << depends;
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in " << needed;
    }
    // The description names every service a report can reach, so a search
    // for one finds the package.
    const std::string description = Field("Description");
    for (const char* service :
         {"DingTalk", "ServerChan", "WeCom", "Feishu", "PushPlus", "Bark", "Telegram", "ntfy", "Gotify"})
        EXPECT_NE(description.find(service), std::string::npos) << service << " in " << description;
    // Every caption of the window is Chinese: a CJK font comes with it,
    // whether or not recommended packages are installed.
    EXPECT_EQ(depends.find("fonts-wqy-microhei | fonts-noto-cjk") != std::string::npos, p.window) << depends;
    for (int size : {16, 32, 48, 256})
        EXPECT_EQ(fs::is_regular_file(Installed("usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                                                std::to_string(size) + "/apps/pelko-monitor.png")),
                  p.window)
            << size;
    // Both install /usr/bin/pelko-monitor and the service: one or the other.
    EXPECT_EQ(Field("Conflicts"), std::string(p.other) + "\n");
    EXPECT_EQ(Field("Replaces"), std::string(p.other) + "\n");

    // The user is made on install; the script itself neither enables nor
    // starts the service (its closing message tells the administrator how).
    const std::string postinst = Output("dpkg-deb --ctrl-tarfile " + Quoted(deb_) + " | tar -xO ./postinst");
    EXPECT_NE(postinst.find("useradd --system"), std::string::npos);
    const std::string commands = std::regex_replace(postinst, std::regex("<<MESSAGE\n[^]*?\nMESSAGE\n"), "");
    EXPECT_NE(commands.size(), postinst.size()) << "the message is gone";
    EXPECT_FALSE(std::regex_search(commands, std::regex("systemctl[^\n]*\\b(enable|start)\\b"))) << commands;
}

TEST_P(InstalledPackage, SaysWhatItDoesWithoutOptions) {
    const Package& p = GetParam();
    const std::string program = Quoted(Installed("usr/bin/pelko-monitor"));
    const std::string env = "env -u PELKO_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" + Quoted(scratch) + " ";
    std::string help;
    ASSERT_EQ(RunCommand(env + program + " --help", help), 0) << help;
    EXPECT_NE(help.find(p.window ? "(no option)   open the settings window" : "(no option)   nothing: this build has no window"),
              std::string::npos)
        << help;
    // The manual page has an entry for every option --help names, and its
    // header names the version.
    const std::string manual = Output("gzip -dc " + Quoted(Installed("usr/share/man/man1/pelko-monitor.1.gz")));
    EXPECT_NE(manual.find("\"pelko-monitor " PELKO_VERSION "\""), std::string::npos) << manual.substr(0, 200);
    const std::regex option("--([a-z]+)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
        bool documented = false;
        for (const char* macro : {".TP\n.B \\-\\-", ".TP\n.BR \\-\\-", ".TP\n.BI \\-\\-"})
            documented = documented || manual.find(macro + (*it)[1].str()) != std::string::npos;
        EXPECT_TRUE(documented) << (*it)[0] << " has no entry in the manual page";
    }
    if (p.window) return;  // without options it opens the window
    std::string out;
    EXPECT_EQ(RunCommand(env + program, out), 2) << out;
    EXPECT_EQ(out, "pelko-monitor: this build has no window: run it with --headless\nTry 'pelko-monitor --help'.\n");
    EXPECT_TRUE(fs::is_empty(scratch)) << "no folder is made for a run that does not happen";
}

// The samples a first install puts in place (English, and Chinese for an
// administrator whose locale is Chinese): the defaults of 恢复默认 under
// their keys, every other line a comment, in UTF-8 with LF line ends, as
// cat, grep and the editors of the system read them.
TEST_P(InstalledPackage, SampleSettingsAreTheDefaultsInUtf8) {
    for (const char* name : {"config.sample.ini", "config.sample.zh.ini"}) {
        SCOPED_TRACE(name);
        const std::string sample = ReadAll(Installed(std::string("usr/share/pelko-monitor/") + name));
        ASSERT_FALSE(sample.empty());
        EXPECT_EQ(sample.find('\r'), std::string::npos) << "a line with CR LF";
        EXPECT_TRUE(IsValidUtf8(sample));
        EXPECT_NE(sample.find(U8(u8"\n推送=\n")), std::string::npos) << "grep finds the key";

        testing::TempDirectory dir;
        dir.Write(u8"config.ini", sample);
        testing::FakeWindow defaults, loaded;
        const auto before = defaults.texts;
        RestoreDefaults(defaults);
        for (auto& [box, text] : defaults.texts)
            if (!before.count(box)) loaded.texts[box] = "stale";
        LoadSettings(loaded, dir.config());
        EXPECT_EQ(loaded.texts, defaults.texts);

        // Nothing outside a comment but the two sections and the keys of [Pelko].
        const std::set<std::string> sections = {"[Pelko]", "[Services]"};
        std::set<std::string> keys;
        for (const char* key : {"关键词", "扫描数量", "间隔时间", "分割符号", "推送", "Server酱", "钉钉加签", "排除词",
                                "最高价格", "新关键词首轮不推", "更多推送", "免打扰"})
            keys.insert(AnsiToUtf8(key));
        size_t at = 0;
        for (size_t end; (end = sample.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string text = sample.substr(at, end - at);
            if (text.empty() || text[0] == ';' || sections.count(text)) continue;
            EXPECT_TRUE(keys.count(text.substr(0, text.find('=')))) << text;
        }
        EXPECT_EQ(at, sample.size()) << "the last line ends with LF";

        // The file a first install leaves names no target: a run on it (the
        // service's) stops at once, saying so.
        std::string out;
        EXPECT_EQ(RunCommand(Quoted(Installed("usr/bin/pelko-monitor")) + " --headless --once --dir " +
                                 Quoted(dir.path().string()),
                             out),
                  kNothingToDo)
            << out;
        EXPECT_NE(out.find("sets no push target"), std::string::npos) << out;
    }
}

TEST_P(InstalledPackage, RunsWithItsFilesWhereTheyBelong) {
    struct Case {
        const char* name;
        std::string env, args;  // "@" stands for the scratch folder
        const char* configAt;   // below the scratch folder
        const char* stateAt;
        const char* why;
    };
    // The service's own command line, its data folder moved into the scratch folder.
    std::string service = Setting(Unit(), "ExecStart");
    const std::string serviceArgs = service.substr(service.find(' ') + 1);
    const std::string varLib = "/var/lib/pelko-monitor";
    ASSERT_NE(serviceArgs.find(varLib), std::string::npos) << service;
    const Case cases[] = {
        {"the user's folders, as XDG names them", "HOME=@/home XDG_CONFIG_HOME=@/cfg XDG_STATE_HOME=@/st", "",
         "cfg/pelko-monitor", "st/pelko-monitor", "the user's config and state folders"},
        {"the user's folders by default", "HOME=@/home", "", "home/.config/pelko-monitor",
         "home/.local/state/pelko-monitor", "the user's config and state folders"},
        {"as the service runs it", "HOME=@/home",
         std::regex_replace(serviceArgs, std::regex(varLib), "@/var/lib/pelko-monitor"), "var/lib/pelko-monitor",
         "var/lib/pelko-monitor", "given by --dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        auto fill = [&](std::string s) {
            for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, scratch.string());
            return s;
        };
        const fs::path config = scratch / c.configAt, state = scratch / c.stateAt;
        testing::LoopbackServices services;
        services.WriteConfig(config / "config.ini");
        std::string out;
        ASSERT_EQ(RunCommand("env -u PELKO_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME " + fill(c.env) + " " +
                                 Quoted(Installed("usr/bin/pelko-monitor")) + " " + fill(c.args) + " --headless --once",
                             out),
                  0)
            << out;
        const std::string where = config == state ? "data folder " + config.string()
                                                  : "settings in " + config.string() + ", state in " + state.string();
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  "pelko-monitor " PELKO_VERSION " running without a window; " + where + " (" + c.why + ")");
        EXPECT_EQ(services.ding.requests().size(), 1u) << out;
        EXPECT_EQ(services.sc.requests().size(), 1u) << out;
        EXPECT_NE(ReadAll(state / kStoreName).find("alice"), std::string::npos) << out;
        if (config != state) {
            EXPECT_FALSE(fs::exists(config / kStoreName));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(Installed("usr/bin")), fs::directory_iterator()), 1);
    }
}

TEST_P(InstalledPackage, ServiceUnitIsValidAndKeepsItsDataInItsStateDirectory) {
    const std::string unit = Unit();
    EXPECT_EQ(Setting(unit, "Restart"), "on-failure");
    // Nothing to do (no keyword, no target) is said once, not every 30 s.
    EXPECT_EQ(Setting(unit, "RestartPreventExitStatus"), std::to_string(kNothingToDo));
    EXPECT_FALSE(Setting(unit, "User").empty());
    EXPECT_EQ(Setting(unit, "WantedBy"), "multi-user.target");
    // The folder the program is pointed at is the one systemd makes and hands
    // to the service's user.
    const std::string state = Setting(unit, "StateDirectory");
    ASSERT_FALSE(state.empty());
    const std::string exec = Setting(unit, "ExecStart");
    EXPECT_TRUE(exec.starts_with("/usr/bin/pelko-monitor ")) << exec;
    EXPECT_NE(exec.find(" --headless"), std::string::npos) << exec;
    EXPECT_NE((exec + " ").find(" --dir /var/lib/" + state + " "), std::string::npos) << exec;

    std::string out;
    if (RunCommand("command -v systemd-analyze", out) != 0) GTEST_SKIP() << "no systemd-analyze here";
    // Verified with the system's own units, the program path led into the
    // scratch root (verify wants it to exist); any complaint is a failure.
    const fs::path copy = scratch / "pelko-monitor.service";
    std::ofstream(copy) << std::regex_replace(unit, std::regex("\nExecStart=/usr/bin/"),
                                              "\nExecStart=" + Installed("usr/bin/").string());
    // Its documentation is the package's manual page.
    EXPECT_EQ(RunCommand("MANPATH=" + Quoted(Installed("usr/share/man")) + " systemd-analyze verify " + Quoted(copy), out),
              0)
        << out;
    EXPECT_EQ(out, "");
}

// --- the maintainer scripts ------------------------------------------------
//
// dpkg installs into a scratch root and runs the scripts outside it with
// DPKG_ROOT naming it, as it does for any root of its own; Debian's systemd
// helper keeps its records there too.  The account commands are stand-ins
// that note their calls (a user "exists" once useradd was called), and so
// are systemctl and deb-systemd-invoke, which must not be reached: this
// machine's own services are no part of the test.
class ScratchSystem : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Package& p : {kWindow, kHeadless}) {
            debs_[p.name] = PackageFile(p.name);
            ASSERT_FALSE(debs_[p.name].empty()) << NoteWhereThePackagesAre();
        }
        std::string out;
        if (RunCommand("command -v deb-systemd-helper", out) != 0) GTEST_SKIP() << "no deb-systemd-helper here";
        top_ = testing::FreshFolder("pelko-dpkg-");
        root = top_ / "root";
        fs::create_directories(root / "var/lib/dpkg/info");
        fs::create_directories(root / "var/lib/dpkg/updates");
        std::ofstream(root / "var/lib/dpkg/status");
        std::ofstream(root / "var/lib/dpkg/available");
        const fs::path bin = top_ / "bin";
        fs::create_directories(bin);
        const std::string log = Quoted(top_ / "calls"), users = Quoted(top_ / "users");
        const std::pair<const char*, std::string> stubs[] = {
            {"getent", "grep -qx \"$2\" " + users + " 2>/dev/null"},
            {"useradd", "for last; do :; done; echo \"$last\" >> " + users},
            {"chown", ""},
            {"systemctl", ""},
            {"deb-systemd-invoke", ""},
        };
        for (const auto& [name, body] : stubs) {
            std::ofstream(bin / name) << "#!/bin/sh\necho \"" << name << " $*\" >> " << log << "\n" << body << "\n";
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        dpkg_ = "env PATH=" + Quoted(bin) + ":\"$PATH\" dpkg --root=" + Quoted(root) +
                " --force-script-chrootless --force-not-root --force-depends ";
    }
    void TearDown() override {
        std::error_code ec;
        if (!top_.empty()) fs::remove_all(top_, ec);
    }

    // dpkg's exit status; its output in `out`.
    int Dpkg(const std::string& args, std::string& out) { return RunCommand(dpkg_ + args, out); }
    void Install(const Package& p, std::string& out) {
        ASSERT_EQ(Dpkg("-i " + Quoted(debs_[p.name]), out), 0) << out;
    }
    void Install(const Package& p) {
        std::string out;
        Install(p, out);
    }
    void Run(const std::string& args) {
        std::string out;
        ASSERT_EQ(Dpkg(args, out), 0) << out;
    }
    // The calls the stand-ins noted since the last look.
    std::string Calls() {
        std::string calls = ReadAll(top_ / "calls");
        fs::remove(top_ / "calls");
        return calls;
    }

    // What `systemctl enable pelko-monitor` makes.
    const std::string wants = "etc/systemd/system/multi-user.target.wants/pelko-monitor.service";
    void Enable() {
        fs::create_directories((root / wants).parent_path());
        fs::create_symlink("/usr/lib/systemd/system/pelko-monitor.service", root / wants);
    }
    // A link's target, or "" when there is none.
    std::string Link(const std::string& inside) const {
        std::error_code ec;
        return fs::is_symlink(fs::symlink_status(root / inside)) ? fs::read_symlink(root / inside, ec).string() : "";
    }
    std::string Mask() const { return Link("etc/systemd/system/pelko-monitor.service"); }
    // Every file and link below a folder of the root.
    std::string Below(const std::string& inside) const {
        std::string found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root / inside, ec); !ec && it != fs::end(it); it.increment(ec))
            if (!it->is_directory() || it->is_symlink()) found += it->path().lexically_relative(root).string() + "\n";
        return found;
    }

    fs::path root;
    const fs::path data = "var/lib/pelko-monitor";

private:
    fs::path top_;
    std::string dpkg_;
    std::map<std::string, fs::path> debs_;
};

TEST_F(ScratchSystem, FirstInstallMakesTheUserAndCommentedSettingsAndSaysWhatToDoNext) {
    std::string out;
    ASSERT_NO_FATAL_FAILURE(Install(kWindow, out));
    // Words that fit any editor, and the whole path to it.
    EXPECT_NE(out.find("sudoedit /var/lib/pelko-monitor/config.ini"), std::string::npos) << out;
    EXPECT_NE(out.find("sudo systemctl enable --now pelko-monitor"), std::string::npos) << out;
    const std::string calls = Calls();
    EXPECT_NE(calls.find("useradd --system"), std::string::npos) << calls;
    EXPECT_NE(calls.find("chown pelko-monitor:pelko-monitor " + (root / data).string() + "\n"), std::string::npos)
        << calls;
    EXPECT_EQ(calls.find("systemctl"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("deb-systemd-invoke"), std::string::npos) << calls;

    // The settings: the sample, readable by the service's group, by no one else.
    const fs::path config = root / data / "config.ini";
    EXPECT_EQ(ReadAll(config), ReadAll(root / "usr/share/pelko-monitor/config.sample.ini"));
    EXPECT_EQ(fs::status(config).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(calls.find("chown root:pelko-monitor " + config.string()), std::string::npos) << calls;
    EXPECT_EQ(fs::status(root / data).permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_EQ(Link(wants), "") << "not enabled";

    // Installing again (an upgrade does the same) keeps the user's settings,
    // makes no second user and says nothing more.
    std::ofstream(config, std::ios::binary) << "[Pelko]\r\n推送=TOKEN\r\n";
    ASSERT_NO_FATAL_FAILURE(Install(kWindow, out));
    EXPECT_EQ(ReadAll(config), "[Pelko]\r\n推送=TOKEN\r\n");
    EXPECT_EQ(out.find("Next steps"), std::string::npos) << out;
    EXPECT_EQ(Calls().find("useradd"), std::string::npos);
}

TEST_F(ScratchSystem, RemoveMasksAnEnabledServiceAndTheNextInstallBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(Install(kWindow));
    Enable();
    ASSERT_NO_FATAL_FAILURE(Run("-r pelko-monitor"));
    EXPECT_FALSE(fs::exists(root / "usr/lib/systemd/system/pelko-monitor.service"));
    // The link left behind leads nowhere systemd would go: the unit is masked.
    EXPECT_EQ(Mask(), "/dev/null");
    EXPECT_TRUE(fs::exists(root / data / "config.ini"));

    ASSERT_NO_FATAL_FAILURE(Install(kWindow));
    EXPECT_EQ(Mask(), "");
    EXPECT_EQ(Link(wants), "/usr/lib/systemd/system/pelko-monitor.service");
}

TEST_F(ScratchSystem, PurgeLeavesNothingOfTheServiceButItsDataFolder) {
    struct Case {
        const char* name;
        bool enabled, removeFirst;
    };
    const Case cases[] = {
        {"enabled, removed, then purged", true, true},
        {"enabled, purged at once", true, false},
        {"never enabled, removed, then purged", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Install(kWindow));
        if (c.enabled) Enable();
        if (c.removeFirst) {
            ASSERT_NO_FATAL_FAILURE(Run("-r pelko-monitor"));
        }
        std::string out;
        ASSERT_EQ(Dpkg("-P pelko-monitor", out), 0) << out;
        EXPECT_EQ(Below("etc"), "");
        EXPECT_EQ(Below("var/lib/systemd"), "") << "what the helpers recorded";
        // Settings and history stay, and the purge says where.
        EXPECT_TRUE(fs::exists(root / data / "config.ini"));
        EXPECT_NE(out.find("kept /var/lib/pelko-monitor"), std::string::npos) << out;
    }
}

TEST_F(ScratchSystem, SwitchingToTheOtherPackageKeepsTheServiceAsItWas) {
    // window -> headless -> window, the service enabled throughout; purging
    // the package that was swapped out leaves the other one's service alone.
    ASSERT_NO_FATAL_FAILURE(Install(kWindow));
    Enable();
    Calls();
    for (const Package& p : {kHeadless, kWindow}) {
        SCOPED_TRACE(p.name);
        ASSERT_NO_FATAL_FAILURE(Install(p));
        EXPECT_TRUE(fs::exists(root / "usr/lib/systemd/system/pelko-monitor.service"));
        EXPECT_EQ(Mask(), "");
        EXPECT_EQ(Link(wants), "/usr/lib/systemd/system/pelko-monitor.service");
        ASSERT_NO_FATAL_FAILURE(Run(std::string("-P ") + p.other));
        EXPECT_EQ(Mask(), "");
        EXPECT_EQ(Link(wants), "/usr/lib/systemd/system/pelko-monitor.service");
    }
    EXPECT_EQ(Calls().find("useradd"), std::string::npos) << "one user for both";
}

}  // namespace
}  // namespace pelko
