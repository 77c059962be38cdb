// The sentences the fronts build from the facts the monitor's events carry:
// the window's status line and list, the headless lines and the desktop
// notices all take their words from here, so a second language is a second
// table in this one place.  The window speaks Chinese; a headless run
// speaks the language it chose at its start, given as `language`.  A push
// service's advice on its own refusals is its kind's (notify/targets/),
// which knows the codes it stands for, in both languages.
#pragma once

#include "app/hosts.h"
#include "config/config_file.h"
#include "config/folder_choice.h"
#include "monitor/deliveries.h"
#include "monitor/history.h"
#include "monitor/keywords.h"
#include "monitor/observer.h"
#include "notify/target_lines.h"
#include "textutil/language.h"
#include "textutil/text.h"

namespace pelko::words {

// A failure as the user reads it: what went wrong, naming `host` for a
// failed connection, and what to do, the raw reason kept in brackets
// ("连不上 api.example: 请检查网络、代理或防火墙 (Couldn't connect to
// server)").  A push service's own refusals take its kind's advice first.
Text ExplainFailure(FailedService service, const Failure& reason, const Text& host);
// True for the reason of a request broken off by a stop: no failure at all.
bool IsCancelled(const Failure& reason);
// A test push's reason as shown: a target held by its pace or a hold says
// until when, its hold's reason in brackets.
Failure TestPushReason(const pelko::TestPushAnswer& answer, Language language = Language::Chinese);

// What a trouble with a run's file means and what to do; empty when it is over.
Text Trouble(const event::Trouble& trouble, Language language = Language::Chinese);
// A file's journal found damaged, what was kept and where the damaged one lies.
Text JournalDamaged(const event::JournalDamaged& damaged, Language language = Language::Chinese);
// The window cannot open: no X display (`display` as DISPLAY names it, `set`
// false when it is not set).
Text NoDisplay(const Text& display, bool set, Language language);
// Why a run did not start: another monitor holds the folder, or a file of
// it cannot be written by this user.
Text Refused(const event::Refused& refused, Language language = Language::Chinese);
// A report's state with one target, as the list shows it.
const char* State(DeliveryState state, ReportVerdict verdict);
// A report's link that did not open, shown so it can be copied by hand;
// `web`: it is a web address (no browser opened it).
Text LinkNotOpened(const Text& url, bool web);

// The lines of 更多推送 that cannot be used, as one message; empty when
// there are none.
// `inFile`: as config.ini holds them (on one line), not as the box does.
Text TargetLinesProblem(const std::vector<TargetLineProblem>& problems, Language language = Language::Chinese,
                        bool inFile = false);

// The status line.  `clock` is a time of day as the line shows it, `why` a
// failure as ExplainFailure tells it, `name` a target's.
Text Duration(int64_t seconds);  // "25秒", "3分05秒", "2时03分"
Text PieceSeparator();           // between the second line's pieces
Text NotMonitoring();
Text FirstPassRunning();
// What the last pass did; `waiting` is the outbox now.
Text PassFacts(bool monitoring, const Text& clock, const PassSummary& pass, int waiting);
Text Querying();                 // after the facts, while a pass runs
Text NextPassIn(int64_t seconds);
Text TestPushSending();
Text TestPushAnswer(const Text& who, bool accepted, const Text& why);
Text TestPushNoTarget();
// A test push of more than two targets: how many, and how many failed.
Text TestPushSummary(size_t targets, int failed);
// A test message the service refused as a message: the channel is good.
Text TestMessageRefused(const Text& reason);
Text KeywordFailure(const Text& keyword, const Text& why);
// A keyword that found more new reports than one pass reads back, or whose
// page failed on the way (`why`: ExplainFailure's words, or the reason as
// it came): the older ones were not read.
// "显卡: 超过 100 条新爆料, 更早的没有读取".
Text ReadBackCut(const event::ReadBack& readBack, const Text& why, Language language = Language::Chinese);
Text DeliveryFailure(const Text& name, const Text& why);
// A target that has refused every message for an hour.
Text FailingChannel(const Text& name, const Text& why);
Text GaveUp(const Text& name, const Text& why);
// The quiet hours hold the phones' targets until `clock`.
Text QuietUntil(const Text& clock);
Text HeldUntil(const Text& name, const Text& clock, const Text& why);
Text NoTarget();         // on the line
Text NoTargetDetails();  // in the details, with what to do
Text NothingFailed();

// The window's questions and what it says of the settings.  The answers
// are button captions, "&" before a letter making it the key.
Text SettingsSaved(const Text& path);
// Keywords a push target names that are not watched; empty when there are none.
Text UnwatchedKeywords(const TextArray& keywords, Language language = Language::Chinese);
// Quiet hours that do not read as a range of two times of day.
Text QuietHoursProblem(const Text& typed, Language language = Language::Chinese);
Text QuietHoursIgnored(const Text& problem, Language language);
// A push box whose options after its bar cannot be read.
Text BoxOptionsProblem(const char* box, const OptionProblem& problem, Language language = Language::Chinese);
// What is wrong with one option after a bar, without where it stands.
Text OptionProblemText(const OptionProblem& problem, Language language = Language::Chinese);
// What in the keyword box is likely not meant, a line each; `separator` as
// typed.  KeywordOptionsProblem: the options that cannot be read alone.
Text KeywordDoubts(const std::vector<KeywordDoubt>& doubts, const Text& separator,
                   Language language = Language::Chinese);
Text KeywordOptionsProblem(const std::vector<KeywordDoubt>& doubts);
// After doubts told at 开始监控: the run began all the same.
Text MonitoringStartedAnyway();
Text AskSaveOnClose();
TextArray SaveOnCloseAnswers();  // save, do not save, cancel
// `boxes`: the names of the boxes that hold something that would be cleared.
Text AskRestoreDefaults(const TextArray& boxes);
TextArray RestoreDefaultsAnswers();  // restore, cancel
Text PriceNotSaved(const Text& problem);
// 重新推送 on a row of the list: nothing of it was given up or kept back for
// a target set now; the folder is busy; or it waits in the outbox now.
Text NothingToResend();
// Of the targets it could go to again, none takes the report's keyword now.
Text NoTargetTakes(const Text& keyword);
Text ResendRefused();
// `names`: the targets it goes to.
Text Resent(bool monitoring, const TextArray& names);
// After what keeps 开始监控 from starting.
Text MonitoringNotStarted();
// The keyword box holds no keyword: what to fill in.
Text NoKeyword();
// A scan count that is no whole number from 1 up: the list would answer
// with a number of its own choosing.  For the window, and a headless run's
// warning (which runs on).
Text ScanCountProblem(const Text& typed);
// A pause that cannot be one (`typed` trimmed; empty, 0, negative, no
// number): the run waits `seconds` instead.  `file`: said of config.ini's
// key, else of the window's box.
Text IntervalTaken(const Text& typed, int32_t seconds, Language language, bool file = false);
// A first start without config.ini: what to fill in, and what 恢复默认
// does, on the line's two lines, and both at length in the details.
Text FirstStart();
Text FirstStartRestore();
Text FirstStartDetails();
// Above the notes of the user's last actions in the details.
Text NotesHeading();
Text ScanCountWarning(const Text& typed, Language language);

// Headless mode.  A line an event, after the time; empty text: the event is
// not printed.  `tone` says how loud: a warning and an error go to stderr.
struct Line {
    enum class Tone { Plain, Warning, Error };
    Text text;
    Tone tone = Tone::Plain;
};
// `services`, when given, names the hosts in the advice on a failure.
Line HeadlessLine(const MonitorEvent& event, Language language, const Services* services = nullptr);
// `--test-push`: a line a target, failures first; a target that did not
// take the message is an error, one that refused the message alone (its
// address and token are good) a warning.
std::vector<Line> TestPushLines(const std::vector<pelko::TestPushAnswer>& answers, Language language);
// A test push with no config.ini at all.
Text TestPushNoConfigLine(const Text& configPath, Language language);
Text TestPushNoTargetLine(const Text& configPath, Language language);
// A headless run ended by a stop request (Ctrl-C, a service stop): the
// deliveries left in the outbox go at the next start.
Text StoppedOnRequest(int waiting, Language language);
// Why a headless run has nothing to do and does not start: config.ini at
// `path` is missing, or names no keyword or no push target (or neither).
Text NothingToDo(const Text& path, bool missing, bool noKeyword, bool noTarget, Language language);
// The push targets config.ini sets cannot be used (`problem` names the
// lines and boxes and what is wrong with each), and none else is set.
Text NoUsableTarget(const Text& path, bool noKeyword, const Text& problem, Language language);
// Options written after the bar of `tokenKey` (`afterBar`) that are not
// read: those of `optionsKey` (`options`) are.
Text OptionsNotRead(const char* tokenKey, const char* optionsKey, const Text& afterBar, const Text& options,
                    Language language);
// One report of `--history`, the newest first.
Text HistoryLine(const HistoryEntry& entry, Language language);
Text NoHistoryYet(const Text& path, Language language);
// The first line of a run: it runs, and where its files are (`folders`).
Text RunningLine(const Text& folders, Language language);
// Which folders hold the files, and why those: a run's first line and
// --help say it.
Text FoldersInUse(const DataFolders& folders, Language language);
// A data folder that cannot be made.  `named`: the user named the folder
// (--dir, PELKO_DIR), so the program stops rather than run with another.
Text FolderNotMade(const Text& folder, bool named);
// config.ini read again could not be used (`why`): the last good read holds.
Text KeepingSettings(const Text& why, Language language);
Text ConfigGone(const Text& path, Language language);
Text ConfigWithoutSection(const Text& path, Language language);
// Why config.ini at `path` cannot be taken (`refusal`): the file, the line
// and what to do.
Text ConfigRefused(const Text& path, const ConfigRefusal& refusal, Language language = Language::Chinese);
// config.ini refused (`refusal` says why): the run does not start, or a
// test push sends nothing.
Text RefusedConfig(const Text& refusal, bool testPush, Language language);
// A highest price that is no number, which a run takes as no limit.
Text PriceIgnored(const Text& problem, Language language);
// Lines of 更多推送 that cannot be used: not pushed (or test-pushed) to.
Text LinesSkipped(const Text& problem, bool testPush, Language language);
// "2026-12-13 14:20:54", or the time of day alone.
Text LocalTime(int64_t unixSeconds, bool withDate);

// A target failing for an hour, or working again: the desktop notice's title.
Text ChannelNoticeTitle(const event::ChannelFailing& news);

// The program's own messages the push services carry: the test message, and
// word of a target failing for an hour or working again (the desktop
// notice's text is ChannelText too).  OwnMessages gives them to the monitor.
OwnMessage TestPushMessage(int64_t nowMs);
Text ChannelText(const event::ChannelFailing& news);
OwnMessage ChannelMessage(const event::ChannelFailing& news, int64_t nowMs);
OwnWords OwnMessages();

// The desktop notices: one report's title, and a burst's.
Text NoticeTitle(const FeedItem& item);
Text BurstTitle(size_t count);

}  // namespace pelko::words
