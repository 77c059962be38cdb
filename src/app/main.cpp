/*
 * Reads the command line, settles the data folders once, and runs exactly one mode: help, version,
 * history listing, test push, the headless monitor, or the settings window. Every command-line
 * error ends with status 2 before any folder is made. WindowApp builds the window's parts in the
 * order its fields are declared and wires each window event to them. LoggedMessages sits between
 * those parts and the real window so that every message box and answer also reaches the status
 * log. RunWindow runs the event loop and closes the front once the loop returns.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/autostart.h"
#include "app/deal_list.h"
#include "app/desktop_notices.h"
#include "app/open_link.h"
#include "app/headless.h"
#include "app/settings.h"
#include "app/status_line.h"
#include "app/window.h"
#include "app/window_front.h"
#include "app/window_thread.h"
#include "app/words.h"
#include "config/paths.h"
#include "monitor/deliveries.h"
#include "storage/clock_os.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"

namespace {

#ifdef PELKO_WINDOWLESS
// Built without the window (the server package): --headless is the only way to run.
constexpr bool kHasWindow = false;
// These macros are joined into the usage strings by adjacent-literal concatenation, so the
// no-option line matches what this build does with no option.
#define PELKO_NO_OPTION "  (no option)   nothing: this build has no window, use --headless\n"
#define PELKO_NO_OPTION_ZH "  (不带选项)    什么也不做: 这个版本没有窗口, 请用 --headless\n"
#else
// When this is false, main refuses a run that names none of --headless, --history or --test-push.
constexpr bool kHasWindow = true;
#define PELKO_NO_OPTION "  (no option)   open the settings window\n"
#define PELKO_NO_OPTION_ZH "  (不带选项)    打开设置窗口\n"
#endif

// The statuses listed here must agree with what the runs return: for example, 7 is kNothingToDo in
// headless.h, and 2 is what UsageError returns.
const char kUsage[] =
    "Usage: pelko-monitor [--dir DIR] [--start | --headless [--once] | --history [N] | --test-push]\n"
    "\n"
    "Watches the deal list for new reports matching the keywords and pushes each\n"
    "new one once to DingTalk, ServerChan and every target of 更多推送.\n"
    "\n"
    PELKO_NO_OPTION
    "  --start       open the settings window and start monitoring at once, as\n"
    "                开始监控 would (the entry of 登录系统时自动启动 carries it)\n"
    "  --headless    run without a window; settings come from config.ini, read\n"
    "                again before every pass (status 5 when it cannot be read:\n"
    "                neither UTF-8 nor GBK, or the two mixed; status 7 when it\n"
    "                is missing or names no keyword or no push target)\n"
    "  --once        with --headless: run one pass and exit (status 4 when the\n"
    "                query of every keyword failed)\n"
    "  --history [N] print the last N reports found (default 20), newest first,\n"
    "                with where each push stands, and exit\n"
    "  --test-push   send a test message to every target config.ini sets, print\n"
    "                each one's answer and exit (status 6 when one did not take it)\n"
    "  --dir DIR     keep config.ini and 已爆料商品.ini in DIR (made if missing)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n";

// The same, for a user whose language is Chinese.
const char kUsageChinese[] =
    "用法: pelko-monitor [--dir 文件夹] [--start | --headless [--once] | --history [N] | --test-push]\n"
    "\n"
    "盯着爆料列表, 找到与关键词相符的新爆料, 就把每条新爆料推送一次到钉钉、\n"
    "Server酱和更多推送里的每个目标.\n"
    "\n"
    PELKO_NO_OPTION_ZH
    "  --start       打开设置窗口并立即开始监控, 如同按了开始监控\n"
    "                (登录系统时自动启动的条目带着它)\n"
    "  --headless    不开窗口运行; 设置来自 config.ini, 每轮之前重新读取 (读不了\n"
    "                时以状态 5 退出: 既不是 UTF-8 也不是 GBK, 或两种混在一起;\n"
    "                文件不存在、没有关键词或没有推送目标时以状态 7 退出)\n"
    "  --once        与 --headless 一起用: 只查一轮就退出 (每个关键词都查询失败\n"
    "                时状态为 4)\n"
    "  --history [N] 列出最近找到的 N 条爆料 (默认 20 条), 最新的在前, 附每个推送\n"
    "                的状态, 然后退出\n"
    "  --test-push   给 config.ini 里的每个推送目标发一条测试消息, 列出各自的回答\n"
    "                后退出 (有目标没收下时状态为 6)\n"
    "  --dir 文件夹  把 config.ini 和 已爆料商品.ini 放在这个文件夹里 (没有就建)\n"
    "  --help        显示本说明\n"
    "  --version     显示版本\n"
    "\n";

// Help appends one of these two texts after the usage, chosen by os::KeepsFilesBesideProgram().
const char kFoldersBesideProgram[] =
    "The files live beside the program unless --dir names another folder.\n";
const char kFoldersElsewhere[] =
    "The files live in the folder named by --dir or else by PELKO_DIR; without\n"
    "either, beside the program when they are there already, or when it can\n"
    "write there and that is no bin folder; else config.ini goes in\n"
    "$XDG_CONFIG_HOME/pelko-monitor (~/.config) and 已爆料商品.ini in\n"
    "$XDG_STATE_HOME/pelko-monitor (~/.local/state).\n";
const char kFoldersBesideProgramChinese[] = "除非 --dir 指定了别的文件夹, 文件都放在程序旁边.\n";
const char kFoldersElsewhereChinese[] =
    "文件放在 --dir 指定的文件夹里, 没有 --dir 时放在 PELKO_DIR 指定的文件夹里;\n"
    "两者都没有时, 如果程序旁边已经有这些文件, 或者程序旁边可以写入而且不是 bin\n"
    "文件夹, 就放在程序旁边; 否则 config.ini 放在 $XDG_CONFIG_HOME/pelko-monitor\n"
    "(~/.config), 已爆料商品.ini 放在 $XDG_STATE_HOME/pelko-monitor (~/.local/state).\n";

// Everything the program prints is UTF-8, whatever its own code page.
void Print(std::FILE* stream, const pelko::Text& text) {
    // fwrite writes exactly out.size() bytes and adds no newline, so callers supply their own line
    // ends.
    const pelko::Text out = pelko::AnsiToUtf8(text);
    std::fwrite(out.data(), 1, out.size(), stream);
}

// A command line that cannot be run, said in the user's language.
int UsageError(const pelko::Text& english, const pelko::Text& chinese) {
    // Any language other than English gets the Chinese text.
    if (pelko::os::UserLanguage() == pelko::Language::English)
        Print(stderr, "pelko-monitor: " + english + "\nTry 'pelko-monitor --help'.\n");
    else
        Print(stderr, "pelko-monitor: " + chinese + "\n用 'pelko-monitor --help' 查看用法.\n");
    // This is the exit status for every command line that is refused.
    return 2;
}

#ifndef PELKO_WINDOWLESS
// The window as the fronts use it, with every message box's text also
// handed to the status log: what the user was told is on record, and the
// window tests read it there.
class LoggedMessages : public pelko::Window {
public:
    // log_ may be empty, so each logging call checks it first. Every other call is passed straight
    // to inner_.
    LoggedMessages(pelko::Window& inner, std::function<void(const pelko::Text&)> log)
        : inner_(inner), log_(std::move(log)) {}
    pelko::Text GetText(pelko::Control c) override { return inner_.GetText(c); }
    void SetText(pelko::Control c, const pelko::Text& t) override { inner_.SetText(c, t); }
    pelko::Text GetCaption(pelko::Control c) override { return inner_.GetCaption(c); }
    void SetCaption(pelko::Control c, const pelko::Text& t) override { inner_.SetCaption(c, t); }
    void SetEnabled(pelko::Control c, bool enabled) override { inner_.SetEnabled(c, enabled); }
    bool IsDisabled(pelko::Control c) override { return inner_.IsDisabled(c); }
    void SetListRows(pelko::Control c, const std::vector<pelko::TextArray>& rows) override {
        inner_.SetListRows(c, rows);
    }
    void ShowMessage(const pelko::Text& text) override {
        if (log_) log_("message: " + text);
        inner_.ShowMessage(text);
    }
    void ShowInfo(const pelko::Text& text) override {
        if (log_) log_("message: " + text);
        inner_.ShowInfo(text);
    }
    // The question is logged before the box blocks, so the record shows it even while it is
    // unanswered.
    size_t Ask(const pelko::Text& question, const pelko::TextArray& answers) override {
        if (log_) log_("question: " + question);
        const size_t chosen = inner_.Ask(question, answers);
        // at() throws std::out_of_range if the inner window returns an index past the answers
        // given.
        if (log_) log_("answer: " + answers.at(chosen));
        return chosen;
    }

private:
    // A reference, so the wrapped window must outlive this object. RunWindow keeps the window
    // alive until after the app is destroyed.
    pelko::Window& inner_;
    std::function<void(const pelko::Text&)> log_;
};

// The window's parts, made in this order and let go in the reverse, and what
// each of its events does.
class WindowApp {
public:
    // Fields are initialised in declaration order, not in the order of this list. The lambdas and
    // references handed to status_, dealNotices_ and front_ use w_, notices_, deals_ and thread_,
    // which are all declared earlier. Reordering the fields would let a part use one that is not
    // yet built.
    WindowApp(pelko::Window& window, std::function<void()> wake, const pelko::DataFolders& folders,
              bool startMonitoring)
        : folders_(folders),
          configPath_(pelko::ConfigPath(folders)),
          log_(pelko::StatusLogFromEnvironment()),
          w_(window, log_),
          thread_(std::move(wake)),
          notices_(pelko::CreateDesktopNotices(pelko::OpenLink)),
          status_([this](const pelko::Text& text) { ShowStatus(text); },
                  [this] { return w_.GetText(Control::编辑框_间隔时间); }, pelko::WallClockMs),
          deals_(w_, pelko::OpenLink, pelko::WallClockMs, pelko::HistoryPath(folders.state)),
          dealNotices_([this](const pelko::DesktopNotice& n) { notices_->Show(n); }, pelko::WallClockMs, 2000,
                       [this](int64_t nowMs) { return QuietEnd(nowMs); }),
          front_(w_, thread_, status_, folders.state, configPath_, {&deals_, &dealNotices_}),
          startMonitoring_(startMonitoring) {}

    // Every handler captures this, so the app must stay alive for as long as window->Run is
    // running.
    pelko::WindowEvents Events() {
        return {
            .created = [this] { Created(); },
            .restoreDefaults = [this] { pelko::RestoreDefaults(w_); },
            .saveSettings = [this] { Save(); },
            .toggleMonitoring = [this] { ToggleMonitoring(); },
            .testPush = [this] { front_.TestPush(); },
            .everySecond = [this] { EverySecond(); },
            .showDetails = [this] { ShowDetails(); },
            .mayClose = [this] { return MayClose(); },
            .closing = [this] { front_.Close(); },
            .woken =
                [this] {
                    // Drain runs the events queued by the monitor thread. The deal list is redrawn
                    // afterwards, so rows added by those events appear.
                    thread_.Drain();
                    deals_.Show();
                },
            .rowOpened = [this](size_t row) { deals_.Open(row); },
            .rowResend =
                [this](size_t row) {
                    // Row returns null for a row with no history entry, and then nothing is
                    // resent.
                    if (const pelko::HistoryEntry* entry = deals_.Row(row)) front_.Resend(*entry);
                },
        };
    }

    // RunWindow calls this after the loop ends, whether or not the closing event already called
    // front_.Close.
    void Close() { front_.Close(); }

private:
    using Control = pelko::Control;

    // Each status goes to three places: the status label, the desktop notices' tip, and the log
    // when one is set.
    void ShowStatus(const pelko::Text& text) {
        w_.SetText(Control::标签_状态, text);
        notices_->SetTip(text);
        if (log_) log_(text);
    }

    // The quiet hours as the box holds them: locked while monitoring runs.
    int64_t QuietEnd(int64_t nowMs) {
        pelko::QuietHours quiet;
        // QuietEndsAt turns the box's text into the time the quiet hours end, which dealNotices_
        // uses to hold desktop notices back.
        pelko::ReadQuietHours(w_.GetText(Control::编辑框_免打扰), quiet);
        return pelko::QuietEndsAt(quiet, nowMs);
    }

    // The hosts that failures name, from config.ini when the window opens
    // and at each start (the last good read while the file is being replaced).
    void ReadServices() {
        pelko::ReadServiceSettings(configPath_, services_);
        status_.SetServices(services_.push.services);
        deals_.SetServices(services_.push.services);
    }

    // The autostart tick is appended to the saved form, so changing only that box still counts as
    // unsaved when closing.
    pelko::TextArray Boxes() {
        pelko::TextArray form = pelko::SavedForm(w_);
        form.push_back(w_.GetText(Control::选择框_开机启动));
        return form;
    }

    // Returns false only when the settings file could not be written. MayClose then keeps the
    // window open.
    bool Save() {
        if (!pelko::SaveSettings(w_, configPath_)) return false;
        // Saved as typed, so nothing is lost; the user is told what will not be used.
        if (const pelko::Text problem = pelko::TargetsProblem(w_); !problem.empty()) w_.ShowMessage(problem);
        if (const pelko::Text doubts = pelko::KeywordDoubts(w_, true); !doubts.empty()) w_.ShowMessage(doubts);
        // The tick box holds the text "1" when ticked and anything else otherwise.
        const bool wanted = w_.GetText(Control::选择框_开机启动) == "1";
        // Ticked, the entry is written again, so one made by an older
        // version starts monitoring too from now on.
        if ((wanted || pelko::AutostartEnabled()) &&
            !pelko::SetAutostart(wanted, pelko::AutostartArguments(folders_))) {
            w_.ShowMessage(wanted ? "无法设置登录时自动启动: 系统拒绝了写入。" : "无法取消登录时自动启动: 系统拒绝了写入。");
            // After a refused write, the box is reset to what the system actually holds.
            w_.SetText(Control::选择框_开机启动, pelko::AutostartEnabled() ? "1" : "0");
        }
        // Taken after any reset of the tick box, so the snapshot matches what config.ini and the
        // system really hold.
        saved_ = Boxes();
        status_.SetFirstStart(false);
        const pelko::Text unwatched = pelko::UnwatchedKeywords(w_);
        // Example: with keywords that will not be watched, the note reads as the saved-path text,
        // then the separator, then that list.
        status_.Note(pelko::words::SettingsSaved(pelko::DisplayPath(configPath_)) +
                     (unwatched.empty() ? pelko::Text() : pelko::words::PieceSeparator() + unwatched));
        return true;
    }

    // The snapshot saved_ is taken last, so values filled in by loading do not count as unsaved
    // changes.
    void Created() {
        bool firstStart = false;
        pelko::LoadSettings(w_, configPath_, &firstStart);
        status_.SetFirstStart(firstStart);
        ReadServices();
        // The tick box comes from the system's autostart state, not from config.ini.
        w_.SetText(Control::选择框_开机启动, pelko::AutostartEnabled() ? "1" : "0");
        w_.SetText(Control::标签_状态, status_.Current());
        deals_.Load();
        saved_ = Boxes();
    }

    void ToggleMonitoring() {
        front_.ToggleMonitoring();
        // Services are re-read only when this toggle started monitoring, not when it stopped it.
        if (front_.Monitoring()) ReadServices();
    }

    void EverySecond() {
        // --start: once the window is on screen, so what keeps
        // monitoring from starting is shown over it.
        if (std::exchange(startMonitoring_, false) && !front_.Monitoring()) ToggleMonitoring();
        status_.Tick();
        dealNotices_.Tick();
        notices_->Poll();
    }

    void ShowDetails() {
        const pelko::Text details = status_.Details();
        // All well gets an information box; anything else gets the message box used for problems.
        if (status_.AllWell()) w_.ShowInfo(details);
        else w_.ShowMessage(details);
    }

    // Answer 0 saves, and the window closes only if the save succeeded. Answer 1 closes without
    // saving. Any other answer keeps the window open.
    bool MayClose() {
        if (Boxes() == saved_) return true;
        switch (w_.Ask(pelko::words::AskSaveOnClose(), pelko::words::SaveOnCloseAnswers())) {
            case 0: return Save();
            case 1: return true;
            default: return false;
        }
    }

    const pelko::DataFolders folders_;
    const pelko::Text configPath_;
    const std::function<void(const pelko::Text&)> log_;
    // Each part is handed w_, not the raw window, so all of their message boxes are logged.
    LoggedMessages w_;
    pelko::WindowThread thread_;
    const std::unique_ptr<pelko::DesktopNotices> notices_;
    pelko::StatusLine status_;
    pelko::DealList deals_;
    pelko::DealNotices dealNotices_;
    pelko::WindowFront front_;
    // Not set in the constructor: it is filled by ReadServices when the window is created and at
    // each start.
    pelko::MonitorSettings services_;
    // What config.ini and the system hold, as the boxes showed it after the
    // last load or save: closing asks before anything else is lost.
    pelko::TextArray saved_;
    bool startMonitoring_;
};

// The passes run on the monitor's own thread, so the window answers while
// they wait on the network; their events reach the window thread through
// the app's WindowThread, which the window drains whenever it is woken.
int RunWindow(const pelko::DataFolders& folders, bool startMonitoring) {
    auto window = pelko::CreateMainWindow();
    // The wake function captures window by reference. The window outlives app, because app is
    // declared later and is destroyed first.
    WindowApp app(*window, [&] { window->Wake(); }, folders, startMonitoring);
    const int code = window->Run(app.Events());
    app.Close();
    return code;
}
#endif

}  // namespace

// All options are parsed first, then help and version are handled, then option conflicts are
// checked, then the folders are prepared, then exactly one mode runs.
int main(int argc, char** argv) {
    // Whatever an option makes the program print goes to the console it was started from.
    if (argc > 1) pelko::AttachParentConsole();
    bool headless = false, help = false, version = false, testPush = false, start = false;
    // Zero means --history was not given, which is why the checks below test it as a flag.
    int history = 0;  // --history: how many to print
    pelko::Text dirOption;  // --dir: the folder named, empty when none
    pelko::HeadlessOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--start") {
            start = true;
        } else if (arg == "--test-push") {
            testPush = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--history") {
            history = 20;
            // The next argument is taken as the count only if it does not start with '-'. So
            // "--history --once" keeps 20, and --once is read on the next pass. An empty next
            // argument starts with '\0', so it is taken as the count and then refused.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                const std::string_view n = argv[++i];
                char* end = nullptr;
                const long value = std::strtol(argv[i], &end, 10);
                // *end catches trailing text. For example, "12x" leaves end at "x" and is refused.
                // A value too big for long comes back as LONG_MAX and fails the upper bound. "0"
                // fails the lower bound.
                if (n.empty() || *end || value < 1 || value > 100000)
                    return UsageError("--history takes a number of reports from 1 to 100000, not '" +
                                          pelko::ArgumentText(i, argv[i]) + "'",
                                      "--history 后面要跟 1 到 100000 之间的条数, 不是 '" +
                                          pelko::ArgumentText(i, argv[i]) + "'");
                history = static_cast<int>(value);
            }
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--dir" || arg.starts_with("--dir=")) {
            pelko::Text dir;
            // Six is the length of "--dir=". So "--dir=" with nothing after it yields an empty
            // folder and is refused.
            if (arg != "--dir") dir = pelko::ArgumentText(i, argv[i]).substr(6);
            else if (i + 1 < argc) ++i, dir = pelko::ArgumentText(i, argv[i]);
            if (dir.empty()) return UsageError("--dir needs a folder", "--dir 后面要跟一个文件夹");
            // A later --dir replaces an earlier one.
            dirOption = dir;
        } else {
            return UsageError("unknown option '" + pelko::ArgumentText(i, argv[i]) + "'",
                              "没有这个选项: '" + pelko::ArgumentText(i, argv[i]) + "'");
        }
    }
    // Chosen once: the window, the run and the reader of config.ini never
    // split the files between two folders.
    const pelko::DataFolders folders = pelko::FindDataFolders(dirOption);
    // Help and version are handled before the option conflicts are checked, so "--help --once"
    // prints help with status 0.
    if (help) {
        // In the user's language, as a headless run speaks.
        const pelko::Language language = pelko::os::UserLanguage();
        const bool en = language == pelko::Language::English;
        const bool beside = pelko::os::KeepsFilesBesideProgram();
        Print(stdout, pelko::Text(en ? kUsage : kUsageChinese) +
                          (beside ? (en ? kFoldersBesideProgram : kFoldersBesideProgramChinese)
                                  : (en ? kFoldersElsewhere : kFoldersElsewhereChinese)) +
                          (en ? "In use: " : "正在使用: ") + pelko::words::FoldersInUse(folders, language) + "\n");
        return 0;
    }
    if (version) {
        std::puts("pelko-monitor " PELKO_VERSION);
        return 0;
    }
    if (options.once && !headless) return UsageError("--once needs --headless", "--once 要和 --headless 一起用");
    // Each mode is exclusive. Example: "--history 5 --test-push" passes the history check and is
    // then refused by the --test-push check, with status 2.
    if (start && (headless || history || testPush))
        return UsageError("--start is for the window: --headless always monitors, --history and --test-push do not",
                          "--start 是给窗口用的: --headless 本来就会监控, --history 和 --test-push 不监控");
    if (history && (headless || options.once)) return UsageError("--history runs on its own, without --headless",
                                                               "--history 单独使用, 不能和 --headless 一起用");
    if (testPush && (headless || options.once || history))
        return UsageError("--test-push runs on its own, without --headless or --history",
                          "--test-push 单独使用, 不能和 --headless 或 --history 一起用");
    if (!headless && !history && !testPush && !kHasWindow) return UsageError("this build has no window: run it with --headless", "这个版本没有窗口: 请加 --headless 运行");
    // The text names the folder that could not be made, and is empty when all folders were made.
    if (const pelko::Text unmade = pelko::PrepareDataFolders(folders); !unmade.empty()) {
        // A folder the user named is one they meant: do not run with another.
        const bool named =
            folders.source == pelko::FolderSource::Option || folders.source == pelko::FolderSource::Environment;
        Print(stderr, "pelko-monitor: " + pelko::words::FolderNotMade(unmade, named) + "\n");
        // Folders found by the program's own search only get a warning, and the run goes on.
        if (named) return 1;
    }
    if (history) return pelko::PrintHistory(folders, history);
    if (testPush) return pelko::RunTestPush(folders);
#ifdef PELKO_WINDOWLESS
    return pelko::RunHeadless(folders, options);
#else
    // --start reaches only the window, because the checks above refused it with any other mode.
    return headless ? pelko::RunHeadless(folders, options) : RunWindow(folders, start);
#endif
}
