#include "app/headless.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "app/settings.h"
#include "app/stop_signal.h"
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

Text TimeText(int64_t unixSeconds, bool withDate) {
    CivilTime t;
    if (!os::LocalTimeOf(unixSeconds, t)) return {};
    char buf[32];
    if (withDate)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

Text Now() { return TimeText(static_cast<int64_t>(std::time(nullptr)), true); }

// A moment to come: the time alone today, with the date otherwise.
Text AtText(int64_t unixMs) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const Text day = TimeText(now, true).substr(0, 10);
    const Text at = TimeText(unixMs / 1000, true);
    return at.substr(0, 10) == day ? at.substr(11) : at;
}

Text Ago(int64_t ms) {
    const int64_t minutes = ms / 60000;
    if (minutes < 1) return ToText(ms / 1000) + " s";
    if (minutes < 120) return ToText(minutes) + " min";
    return ToText(minutes / 60) + " h";
}

enum class Severity { Normal, Warning, Error };

// Output is UTF-8 whatever the program's own code page.  Failures go to
// stderr; under the system journal (JOURNAL_STREAM set) they carry its
// priority prefix, so they show as warnings and errors there.  A line stays
// one line whatever a report or a service's answer holds: whoever reads the
// output a line an event is never fooled by a title's line break.
void PrintLine(const Text& line, Severity severity = Severity::Normal) {
    FILE* stream = severity == Severity::Normal ? stdout : stderr;
    Text out;
    const char* journal = std::getenv("JOURNAL_STREAM");
    if (severity != Severity::Normal && journal && *journal) out = severity == Severity::Error ? "<3>" : "<4>";
    out += AnsiToUtf8(OneLineText(line)) + "\n";
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fflush(stream);
}

// What to do about a refusal, after the line's facts; empty when nothing is known.
Text Advice(const PushTarget& target, const Text& reason) {
    const Text advice = RefusalAdvice(target.kind, reason);
    return advice.empty() ? Text() : " (" + advice + ")";
}

Text ReportText(const FeedItem& item) { return "[" + item.article_mall + "] " + item.article_title; }

// Prints what each pass did, one line an event, as it happens.
class HeadlessPrinter : public MonitorObserver {
public:
    // Every keyword asked in the last pass failed (the site down, or all
    // keywords refused).
    bool AllKeywordsFailed() const { return last_.keywords > 0 && last_.failedKeywords == last_.keywords; }

    void OnEvent(const MonitorEvent& event) override {
        std::visit(Overloaded{
                       [](const event::Refused& e) {
                           Text out = "pelko-monitor: " + AnsiToUtf8(e.message) + "\n";
                           std::fwrite(out.data(), 1, out.size(), stderr);
                           std::fflush(stderr);
                       },
                       [this](const event::PassDone& e) {
                           last_ = e.summary;
                           PassLine(e.summary);
                       },
                       [](const event::Trouble& e) {
                           if (e.message.empty()) PrintLine(Now() + " the files are written again");
                           else PrintLine(Now() + " " + e.message, Severity::Error);
                       },
                       [](const event::NoPushTarget&) {
                           PrintLine(Now() + " no push target set: new reports are only remembered");
                       },
                       [](const event::KeywordFailed& e) {
                           PrintLine(Now() + " keyword failed: " + e.keyword + ": " + e.reason, Severity::Warning);
                       },
                       [](const event::NewReport& e) {
                           const FeedItem& item = e.item;
                           PrintLine(Now() + " new: [" + item.article_mall + "] " + item.article_title + " " +
                                     item.article_subtitle + " " + item.article_url +
                                     (e.verdict == ReportVerdict::Push
                                          ? Text()
                                          : Text(" (not pushed: ") + VerdictWord(e.verdict) + ")"));
                       },
                       [](const event::DeliveryFailed& d) {
                           PrintLine(Now() + " delivery failed: " + TargetName(d.target) + " " + ReportText(d.item) +
                                         ": " + d.reason + "; retry " +
                                         (d.retryAtMs ? "at " + AtText(d.retryAtMs) : Text("at the next pass")) +
                                         Advice(d.target, d.reason),
                                     Severity::Warning);
                       },
                       [](const event::Delivered& d) {
                           if (!d.late) return;
                           PrintLine(Now() + " late delivery: " + TargetName(d.target) + " " + ReportText(d.item) +
                                     " (" + Ago(WallClockMs() - d.queuedMs) + " after it was found, try " +
                                     ToText(d.tries) + ")");
                       },
                       [](const event::GaveUp& d) {
                           PrintLine(Now() + " given up: " + TargetName(d.target) + " " + ReportText(d.item) +
                                         " not delivered within 24 h (tries: " + ToText(d.tries) +
                                         "; last: " + d.reason + ")" + Advice(d.target, d.reason),
                                     Severity::Error);
                       },
                       [](const event::Held& e) {
                           PrintLine(Now() + " holding " + TargetName(e.target) + " until " + AtText(e.untilMs) +
                                     ": " + e.reason + Advice(e.target, e.reason));
                       },
                       [](const auto&) {},
                   },
                   event);
    }

private:
    PassSummary last_;

    static void PassLine(const PassSummary& s) {
        Text asked;
        for (const Text& k : s.askedKeywords) asked += (asked.empty() ? "" : ", ") + k;
        PrintLine(Now() + " pass: keywords " + ToText(s.keywords) + " (" + asked + ")" +
                  (s.failedKeywords ? ", failed " + ToText(s.failedKeywords) : Text()) +
                  (s.restingKeywords ? ", resting " + ToText(s.restingKeywords) : Text()) + ", rows " + ToText(s.rows) +
                  ", new reports " + ToText(s.newReports) + ", accepted " + ToText(s.accepted) + ", waiting " +
                  ToText(s.waiting));
    }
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
        const ConfigSettings read = ReadConfigSettings();
        if (read.state == ConfigState::Read && read.hasSection) {
            last_ = read.settings;
            quiet_ = false;
            return last_;
        }
        // Once until the file is read well again: a deploy that takes long
        // must not fill the log.
        if (!quiet_) PrintLine(Why(read) + ": keeping the settings read before", Severity::Warning);
        quiet_ = true;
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
    History history;
    history.Load();
    const auto& entries = history.entries();
    if (entries.empty()) {
        PrintLine("no reports found yet (" + DisplayPath(HistoryPath()) + ")");
        return 0;
    }
    int shown = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && shown < count; ++it, ++shown) {
        const HistoryEntry& e = *it;
        Text states;
        for (const PushTarget& t : {kDingTalkBox, kServerChanBox}) {
            const int i = BoxIndex(t);
            states += Text(states.empty() ? "" : ", ") + TargetName(t) + " " + StateWord(e.state[i]);
            if (e.state[i] == DeliveryState::Filtered) states += Text(" (") + VerdictWord(e.verdict) + ")";
            if (!e.reason[i].empty() && e.state[i] != DeliveryState::Accepted) states += " (" + e.reason[i] + ")";
        }
        for (const TargetRecord& r : e.more) {
            states += ", " + TargetName(r.target) + " " + StateWord(r.state);
            if (!r.reason.empty() && r.state != DeliveryState::Accepted) states += " (" + r.reason + ")";
        }
        PrintLine(TimeText(e.foundMs / 1000, true) + " " + e.keyword + " " + ReportText(e.item) + " " +
                  e.item.article_price + " | " + states + " | " + e.item.article_url);
    }
    return 0;
}

int RunHeadless(const HeadlessOptions& options) {
    HeadlessPrinter printer;
    Monitor monitor(printer);
    // A stop breaks off the request in flight instead of waiting for it.
    InstallStopHandler([&monitor] { monitor.Stop(); });
    struct Drop {
        ~Drop() { DropStopHandler(); }
    } drop;  // before the monitor goes
    PrintLine("pelko-monitor " PELKO_VERSION " running without a window; " + DescribeDataFolders());
    const ConfigSettings start = ReadConfigSettings();
    if (start.state == ConfigState::Refused) {
        // Neither the defaults nor a guess: the user's keywords and targets are in there.
        PrintLine(RefusalInEnglish(DisplayPath(ConfigPath()), start.refusal) + "; not started", Severity::Error);
        return 5;
    }
    if (start.state == ConfigState::Missing)
        PrintLine("no config.ini found at " + DisplayPath(ConfigPath()) +
                  "; running on the defaults with no push target");
    if (const Text problem = ConfigProblem(); !problem.empty())
        PrintLine(problem + " (no highest price is applied)", Severity::Warning);
    if (const Text problem = ConfigTargetsProblem(); !problem.empty())
        PrintLine(problem + " (those lines are not pushed to)", Severity::Warning);
    // config.ini is read again after every wait, so a running monitor picks up edits.
    ConfigReload reload(start.settings, start.state == ConfigState::Read && start.hasSection);
    if (!monitor.Start(start.settings, {.once = options.once, .reload = std::ref(reload)}))
        return 3;  // another monitor holds the folder
    // A stop that came before the run began ends it at once.
    if (StopRequested()) monitor.Stop();
    monitor.Join();
    // A single pass that reached nothing is a failure a caller should see.
    return options.once && printer.AllKeywordsFailed() ? 4 : 0;
}

}  // namespace pelko
