#include "app/headless.h"

#include <algorithm>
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
#include "storage/clock_os.h"
#include "notify/push.h"
#include "textutil/codepage.h"
#include "storage/files_os.h"

namespace pelko {

namespace {

Text Now() { return words::LocalTime(static_cast<int64_t>(std::time(nullptr)), true); }

// Why config.ini is refused, in the run's language.
Text Refusal(const Text& path, const ConfigRefusal& refusal, Language language) {
    return words::ConfigRefused(path, refusal, language);
}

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
    explicit HeadlessPrinter(Language language) : language_(language) {}
    // Where the list and the services are reached, for the advice on a failure.
    void SetServices(Services services) { services_ = std::move(services); }

    // Every keyword asked in the last pass failed (the site down, or all
    // keywords refused).
    bool AllKeywordsFailed() const { return last_.keywords > 0 && last_.failedKeywords == last_.keywords; }
    // The deliveries in the outbox, as the run last told.
    int Waiting() const { return waiting_; }
    // The run did not start because a file of the folder cannot be written.
    bool Unwritable() const { return unwritable_; }

    void OnEvent(const MonitorEvent& event) override {
        if (const auto* e = std::get_if<event::Refused>(&event)) {
            unwritable_ = !e->unwritable.empty();
            Text out = "pelko-monitor: " + AnsiToUtf8(words::Refused(*e, language_)) + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);
            std::fflush(stderr);
            return;
        }
        if (const auto* e = std::get_if<event::PassDone>(&event)) {
            last_ = e->summary;
            waiting_ = e->summary.waiting;
        }
        if (const auto* e = std::get_if<event::OutboxChanged>(&event)) waiting_ = e->waiting;
        const words::Line line = words::HeadlessLine(event, language_, &services_);
        if (line.text.empty()) return;
        PrintLine(Now() + " " + line.text, line.tone);
    }

private:
    const Language language_;
    Services services_;
    PassSummary last_;
    int waiting_ = 0;
    bool unwritable_ = false;
};

// The monitor's reload after each wait: a file that an editor or a deploy
// tool is replacing is missing or empty for a moment, and one saved wrongly
// is refused; none of them may turn the run to the built-in keywords.  Only
// a file that is read and has section Pelko changes the settings.  Called
// on the monitor's thread alone.
class ConfigReload {
public:
    ConfigReload(Text configPath, MonitorSettings start, bool startWasRead, Language language)
        : configPath_(std::move(configPath)), last_(std::move(start)), quiet_(!startWasRead), language_(language) {}

    MonitorSettings operator()() {
        const ConfigSettings read = ReadConfigSettings(configPath_);
        if (read.state == ConfigState::Read && read.hasSection) {
            last_ = read.settings;
            quiet_ = false;
            return last_;
        }
        // Once until the file is read well again: a deploy that takes long
        // must not fill the log.
        if (!quiet_) PrintLine(words::KeepingSettings(Why(read), language_), Severity::Warning);
        quiet_ = true;
        // The services and the time limits have a last good read of their
        // own (a file with section Services but without Pelko still sets them).
        ReadServiceSettings(configPath_, last_);
        return last_;
    }

private:
    Text Why(const ConfigSettings& read) const {
        const Text path = DisplayPath(configPath_);
        switch (read.state) {
            case ConfigState::Missing:
                return Now() + " " + words::ConfigGone(path, language_);
            case ConfigState::Refused:
                return Now() + " " + Refusal(path, read.refusal, language_);
            case ConfigState::Empty:
            case ConfigState::Read:
                break;
        }
        return Now() + " " + words::ConfigWithoutSection(path, language_);
    }

    const Text configPath_;
    MonitorSettings last_;
    bool quiet_;
    const Language language_;
};

}  // namespace

int PrintHistory(const DataFolders& folders, int count) {
    const Language language = os::UserLanguage();
    History history(HistoryPath(folders.state));
    history.Load();
    const auto& entries = history.entries();
    if (entries.empty()) {
        PrintLine(words::NoHistoryYet(DisplayPath(HistoryPath(folders.state)), language));
        return 0;
    }
    int shown = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && shown < count; ++it, ++shown)
        PrintLine(words::HistoryLine(*it, language));
    return 0;
}

int RunTestPush(const DataFolders& folders) {
    const Language language = os::UserLanguage();
    const Text configPath = ConfigPath(folders);
    const ConfigSettings read = ReadConfigSettings(configPath);
    if (read.state == ConfigState::Refused) {
        PrintLine(words::RefusedConfig(Refusal(DisplayPath(configPath), read.refusal, language), true, language),
                  Severity::Error);
        return 5;
    }
    // A target that cannot be read is one that did not take the message:
    // a check before the service starts must not pass over it.
    const Text badLines = ConfigTargetsProblem(configPath, language);
    if (!badLines.empty()) PrintLine(words::LinesSkipped(badLines, true, language), Severity::Warning);
    if (const Text unread = ConfigOptionsNotRead(configPath, language); !unread.empty())
        PrintLine(unread, Severity::Warning);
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
        Monitor monitor(answers, folders.state);
        monitor.TestPush(read.settings.push, read.settings.limits);
        monitor.WaitTestPush();
    }
    if (answers.got.empty()) {
        PrintLine(read.state == ConfigState::Missing ? words::TestPushNoConfigLine(DisplayPath(configPath), language)
                                                     : words::TestPushNoTargetLine(DisplayPath(configPath), language),
                  Severity::Error);
        return 6;
    }
    for (const words::Line& line : words::TestPushLines(answers.got, language)) PrintLine(line.text, line.tone);
    // A target that did not take the test message, whatever the reason
    // (its refusal of this message alone too), or a line that cannot be
    // read: a script learns of it.
    const bool failed = std::any_of(answers.got.begin(), answers.got.end(),
                                    [](const TestPushAnswer& a) { return !a.accepted; });
    return failed || !badLines.empty() ? 6 : 0;
}

int RunHeadless(const DataFolders& folders, const HeadlessOptions& options) {
    // One language for the whole run, the user's.
    const Language language = os::UserLanguage();
    const Text configPath = ConfigPath(folders);
    HeadlessPrinter printer(language);
    Monitor monitor(printer, folders.state);
    // A stop breaks off the request in flight instead of waiting for it.
    InstallStopHandler([&monitor] { monitor.Stop(); });
    struct Drop {
        ~Drop() { DropStopHandler(); }
    } drop;  // before the monitor goes
    const ConfigSettings start = ReadConfigSettings(configPath);
    printer.SetServices(start.settings.push.services);
    // A run that would ask for nothing, or push nowhere, is no run: said in
    // the first line, with a status of its own that a service manager does
    // not restart on (an untouched config.ini names no target).
    const bool noKeyword = start.settings.keywords.empty(), noTarget = !start.settings.push.any();
    if (start.state != ConfigState::Refused && (noKeyword || noTarget)) {
        // Targets filled in that cannot be used are named, with what is wrong.
        const Text problem = noTarget ? TargetsProblem(start.settings.push, language) : Text();
        PrintLine("pelko-monitor: " +
                      (problem.empty() ? words::NothingToDo(DisplayPath(configPath), start.state == ConfigState::Missing,
                                                            noKeyword, noTarget, language)
                                       : words::NoUsableTarget(DisplayPath(configPath), noKeyword, problem, language)),
                  Severity::Error);
        return kNothingToDo;
    }
    PrintLine(words::RunningLine(words::FoldersInUse(folders, language), language));
    if (start.state == ConfigState::Refused) {
        // Neither the defaults nor a guess: the user's keywords and targets are in there.
        PrintLine(words::RefusedConfig(Refusal(DisplayPath(configPath), start.refusal, language), false, language),
                  Severity::Error);
        return 5;
    }
    if (const Text problem = ConfigProblem(configPath, language); !problem.empty())
        PrintLine(words::PriceIgnored(problem, language), Severity::Warning);
    if (const Text problem = ConfigScanCountProblem(configPath, language); !problem.empty())
        PrintLine(problem, Severity::Warning);
    if (const Text problem = ConfigIntervalProblem(configPath, language); !problem.empty())
        PrintLine(problem, Severity::Warning);
    if (const Text problem = ConfigQuietHoursProblem(configPath, language); !problem.empty())
        PrintLine(words::QuietHoursIgnored(problem, language), Severity::Warning);
    if (const Text problem = ConfigTargetsProblem(configPath, language); !problem.empty())
        PrintLine(words::LinesSkipped(problem, false, language), Severity::Warning);
    if (const Text unread = ConfigOptionsNotRead(configPath, language); !unread.empty())
        PrintLine(unread, Severity::Warning);
    if (const Text unwatched = UnwatchedKeywords(start.settings, language); !unwatched.empty())
        PrintLine("config.ini: " + unwatched, Severity::Warning);
    // A line each, and the keywords are watched all the same.
    for (const Text& doubt : SplitText(ConfigKeywordDoubts(configPath, language), Text("\n")))
        PrintLine("config.ini: " + doubt, Severity::Warning);
    // config.ini is read again after every wait, so a running monitor picks up edits.
    ConfigReload reload(configPath, start.settings, start.state == ConfigState::Read && start.hasSection, language);
    if (!monitor.Start(start.settings, {.once = options.once, .reload = std::ref(reload)}))
        return printer.Unwritable() ? 1 : 3;  // a file it may not write, or another monitor holds the folder
    // A stop that came before the run began ends it at once.
    if (StopRequested()) monitor.Stop();
    monitor.Join();
    // Whoever stopped it learns that it did, and what the next start owes.
    if (StopRequested()) PrintLine(Now() + " " + words::StoppedOnRequest(printer.Waiting(), language));
    // A single pass that reached nothing is a failure a caller should see.
    return options.once && printer.AllKeywordsFailed() ? 4 : 0;
}

}  // namespace pelko
