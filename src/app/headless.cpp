#include "app/headless.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "app/settings.h"
#include "app/stop_signal.h"
#include "app/words.h"
#include "config/paths.h"
#include "monitor/deliveries.h"
#include "monitor/history.h"
#include "monitor/monitor.h"
#include "monitor/observer.h"
#include "textutil/clock_os.h"
#include "notify/push.h"
#include "textutil/codepage.h"
#include "textutil/files_os.h"

namespace pelko {

namespace {

Text Now() { return words::LocalTime(static_cast<int64_t>(std::time(nullptr)), true); }

// How loud a line is: a warning and an error go to stderr.
using Severity = words::Line::Tone;

// Output is UTF-8 whatever the program's own code page.  Failures go to
// stderr; under the system journal (JOURNAL_STREAM set) they carry its
// priority prefix, so they show as warnings and errors there.  A line stays
// one line whatever a report or a service's answer holds: whoever reads the
// output a line an event is never fooled by a title's line break.
void PrintLine(const Text& line, Severity severity = Severity::Plain) {
    FILE* stream = severity == Severity::Plain ? stdout : stderr;
    Text out;
    const char* journal = std::getenv("JOURNAL_STREAM");
    if (severity != Severity::Plain && journal && *journal) out = severity == Severity::Error ? "<3>" : "<4>";
    out += AnsiToUtf8(OneLineText(line)) + "\n";
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fflush(stream);
}

// Prints what each pass did, one line an event, as it happens.
class HeadlessPrinter : public MonitorObserver {
public:
    // Every keyword asked in the last pass failed (the site down, or all
    // keywords refused).
    bool AllKeywordsFailed() const { return last_.keywords > 0 && last_.failedKeywords == last_.keywords; }
    // The deliveries in the outbox, as the run last told.
    int Waiting() const { return waiting_; }

    void OnEvent(const MonitorEvent& event) override {
        if (const auto* e = std::get_if<event::Refused>(&event)) {
            Text out = "pelko-monitor: " + AnsiToUtf8(words::Refused(*e)) + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);
            std::fflush(stderr);
            return;
        }
        if (const auto* e = std::get_if<event::PassDone>(&event)) {
            last_ = e->summary;
            waiting_ = e->summary.waiting;
        }
        if (const auto* e = std::get_if<event::OutboxChanged>(&event)) waiting_ = e->waiting;
        const words::Line line = words::HeadlessLine(event);
        if (line.text.empty()) return;
        PrintLine(Now() + " " + line.text, line.tone);
    }

private:
    PassSummary last_;
    int waiting_ = 0;
};

// The monitor's reload after each wait: a file that an editor or a deploy
// tool is replacing is missing or empty for a moment, and one saved wrongly
// is refused; none of them may turn the run to the built-in keywords.  Only
// a file that is read and has section Pelko changes the settings.  Called
// on the monitor's thread alone.
class ConfigReload {
public:
    ConfigReload(MonitorSettings start, bool startWasRead) : last_(std::move(start)), quiet_(!startWasRead) {}

    MonitorSettings operator()() {
        const ConfigSettings read = ReadConfigSettings(ConfigPath());
        if (read.state == ConfigState::Read && read.hasSection) {
            last_ = read.settings;
            quiet_ = false;
            return last_;
        }
        // Once until the file is read well again: a deploy that takes long
        // must not fill the log.
        if (!quiet_) PrintLine(Why(read) + ": keeping the settings read before", Severity::Warning);
        quiet_ = true;
        // The services and the time limits have a last good read of their
        // own (a file with section Services but without Pelko still sets them).
        ReadServiceSettings(ConfigPath(), last_);
        return last_;
    }

private:
    static Text Why(const ConfigSettings& read) {
        const Text path = DisplayPath(ConfigPath());
        switch (read.state) {
            case ConfigState::Missing:
                return Now() + " " + path + " is gone";
            case ConfigState::Refused:
                return Now() + " " + RefusalInEnglish(path, read.refusal);
            case ConfigState::Empty:
            case ConfigState::Read:
                break;
        }
        return Now() + " " + path + " has no section [Pelko]";
    }

    MonitorSettings last_;
    bool quiet_;
};

}  // namespace

int PrintHistory(int count) {
    History history(HistoryPath(StateDirectory()));
    history.Load();
    const auto& entries = history.entries();
    if (entries.empty()) {
        PrintLine("no reports found yet (" + DisplayPath(HistoryPath(StateDirectory())) + ")");
        return 0;
    }
    int shown = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && shown < count; ++it, ++shown)
        PrintLine(words::HistoryLine(*it));
    return 0;
}

int RunTestPush() {
    const ConfigSettings read = ReadConfigSettings(ConfigPath());
    if (read.state == ConfigState::Refused) {
        PrintLine(RefusalInEnglish(DisplayPath(ConfigPath()), read.refusal) + "; nothing sent", Severity::Error);
        return 5;
    }
    if (const Text problem = ConfigTargetsProblem(ConfigPath()); !problem.empty())
        PrintLine(problem + " (those lines are not sent to)", Severity::Warning);
    // The answers come on the test's own thread, which is joined before they are read.
    struct Answers : MonitorObserver {
        std::vector<TestPushAnswer> got;
        void OnEvent(const MonitorEvent& event) override {
            if (const auto* done = std::get_if<event::TestPushDone>(&event)) got = done->answers;
        }
    } answers;
    {
        // Through the monitor, so each message counts in its target's pace
        // as the run of this folder keeps it.
        Monitor monitor(answers, StateDirectory());
        monitor.TestPush(read.settings.push, read.settings.limits);
        monitor.WaitTestPush();
    }
    if (answers.got.empty()) {
        PrintLine(words::TestPushNoTargetLine(DisplayPath(ConfigPath())), Severity::Error);
        return 6;
    }
    bool failed = false;
    for (const words::Line& line : words::TestPushLines(answers.got)) {
        PrintLine(line.text, line.tone);
        failed = failed || line.tone == Severity::Error;
    }
    return failed ? 6 : 0;
}

int RunHeadless(const HeadlessOptions& options) {
    HeadlessPrinter printer;
    Monitor monitor(printer, StateDirectory());
    // A stop breaks off the request in flight instead of waiting for it.
    InstallStopHandler([&monitor] { monitor.Stop(); });
    struct Drop {
        ~Drop() { DropStopHandler(); }
    } drop;  // before the monitor goes
    const ConfigSettings start = ReadConfigSettings(ConfigPath());
    // A run that would ask for nothing, or push nowhere, is no run: said in
    // the first line, with a status of its own that a service manager does
    // not restart on (an untouched config.ini names no target).
    const bool noKeyword = start.settings.keywords.empty(), noTarget = !start.settings.push.any();
    if (start.state != ConfigState::Refused && (noKeyword || noTarget)) {
        PrintLine("pelko-monitor: " + words::NothingToDo(DisplayPath(ConfigPath()),
                                                         start.state == ConfigState::Missing, noKeyword, noTarget),
                  Severity::Error);
        return kNothingToDo;
    }
    PrintLine("pelko-monitor " PELKO_VERSION " running without a window; " + DescribeDataFolders());
    if (start.state == ConfigState::Refused) {
        // Neither the defaults nor a guess: the user's keywords and targets are in there.
        PrintLine(RefusalInEnglish(DisplayPath(ConfigPath()), start.refusal) + "; not started", Severity::Error);
        return 5;
    }
    if (const Text problem = ConfigProblem(ConfigPath()); !problem.empty())
        PrintLine(problem + " (no highest price is applied)", Severity::Warning);
    if (const Text problem = ConfigScanCountProblem(ConfigPath()); !problem.empty())
        PrintLine(problem, Severity::Warning);
    if (const Text problem = ConfigQuietHoursProblem(ConfigPath()); !problem.empty())
        PrintLine(problem + " (no quiet hours are kept)", Severity::Warning);
    if (const Text problem = ConfigTargetsProblem(ConfigPath()); !problem.empty())
        PrintLine(problem + " (those lines are not pushed to)", Severity::Warning);
    if (const Text unwatched = UnwatchedKeywords(start.settings); !unwatched.empty())
        PrintLine("config.ini: " + unwatched, Severity::Warning);
    // config.ini is read again after every wait, so a running monitor picks up edits.
    ConfigReload reload(start.settings, start.state == ConfigState::Read && start.hasSection);
    if (!monitor.Start(start.settings, {.once = options.once, .reload = std::ref(reload)}))
        return 3;  // another monitor holds the folder
    // A stop that came before the run began ends it at once.
    if (StopRequested()) monitor.Stop();
    monitor.Join();
    // Whoever stopped it learns that it did, and what the next start owes.
    if (StopRequested()) PrintLine(Now() + " " + words::StoppedOnRequest(printer.Waiting()));
    // A single pass that reached nothing is a failure a caller should see.
    return options.once && printer.AllKeywordsFailed() ? 4 : 0;
}

}  // namespace pelko
