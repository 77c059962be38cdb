/*
 * Builds the sentences the monitor shows, logs or pushes: window status pieces, headless log
 * lines, problems with config.ini and the run files, advice on failed requests, test-push results
 * and history rows. Most functions take a Language and return Chinese or English text; many
 * window-only texts exist in Chinese alone. HeadlessLine dispatches a MonitorEvent to a formatter
 * per event kind. Failure advice goes through Advice and AdviceOn: a target kind's own refusal
 * advice first, then its denial advice on 401/403, then a general explanation chosen by the
 * failure's cause with the host put in for "%h". Times come from the local clock through
 * os::LocalTimeOf and std::time, and no state is kept between calls.
 */
#include "app/words.h"

#include <cstring>
#include <string_view>

#include <cstdio>
#include <ctime>

#include "config/config_file.h"
#include "config/paths.h"
#include "monitor/deliveries.h"
#include "monitor/history.h"
#include "monitor/outbox.h"
#include "notify/push.h"
#include "notify/target_kind.h"
#include "storage/clock_os.h"
#include "storage/file_access_os.h"
#include "storage/files_os.h"

namespace pelko::words {

namespace {

// Maps a run file to the name it is shown by; Outbox breaks out of the switch so it shares the
// fallback return with any value no case names.
Text FileName(RunFile file) {
    switch (file) {
        case RunFile::Store: return kStoreName;
        case RunFile::History: return kHistoryName;
        case RunFile::Outbox: break;
    }
    return kOutboxName;
}

// A moment to come: the time alone today, with the date otherwise.
Text AtText(int64_t unixMs) {
    // std::time gives whole seconds, which is the unit LocalTime takes.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The first ten characters of the "yyyy-mm-dd hh:mm:ss" form are the date alone, so two
    // moments on the same local day compare equal here.
    const Text day = LocalTime(now, true).substr(0, 10);
    const Text at = LocalTime(unixMs / 1000, true);
    // Position 11 is just past the date and its blank, so only "hh:mm:ss" is kept when the moment
    // falls today.
    return at.substr(0, 10) == day ? at.substr(11) : at;
}

// A past span in the largest unit that still reads well: under a minute in seconds, under 120
// minutes in minutes, else in whole hours, each truncated. For example 59999 ms gives 59 s,
// 7199999 ms gives 119 min and 7200000 ms gives 2 h.
Text Ago(int64_t ms, Language language) {
    const int64_t minutes = ms / 60000;
    if (minutes < 1) return ToText(ms / 1000) + InLanguage(language, "秒", " s");
    if (minutes < 120) return ToText(minutes) + InLanguage(language, "分钟", " min");
    return ToText(minutes / 60) + InLanguage(language, "小时", " h");
}

// Declared ahead so Advice can call it; it is defined in the failure section below, and the
// default for `retried` lives only on this declaration.
Text AdviceOn(FailedService service, const Failure& reason, const Text& host, Language language, bool retried = true);

// What to do about a failed push, after the line's facts: the kind's own
// advice on its codes and on a denial, else what the failure's cause means;
// empty when nothing is known.  `host` names where the target is reached,
// empty: the target's name.  `retried`: false for a message never sent again.
Text Advice(const PushTarget& target, const Failure& reason, Language language, const Text& host = {},
            bool retried = true) {
    // The host picked for the advice's "%h": the caller's host if given, else the host part of the
    // target's own address, else the target's display name.
    const Text who = !host.empty()             ? host
                     : !target.host.empty() ? HostOf(target.host)
                                            : TargetName(target, language);
    const Text advice = AdviceOn(target.kind, reason, who, language, retried);
    // A leading blank and parentheses let the advice be appended straight onto a log line; no
    // advice appends nothing.
    return advice.empty() ? Text() : " (" + advice + ")";
}

// A report as "[mall] title", the short form the delivery and history lines share.
Text ReportText(const FeedItem& item) { return "[" + item.article_mall + "] " + item.article_title; }

// One line per finished pass: the asked keywords joined by ", ", and the failed and resting counts
// only when they are above zero, so a clean pass reads "pass: keywords 2 (a, b), rows 5, ...".
Text PassLine(const PassSummary& s, Language language) {
    Text asked;
    for (const Text& k : s.askedKeywords) asked += (asked.empty() ? "" : ", ") + k;
    if (language == Language::Chinese)
        return "一轮查完: 关键词" + ToText(s.keywords) + " (" + asked + ")" +
               (s.failedKeywords ? " 失败" + ToText(s.failedKeywords) : Text()) +
               (s.restingKeywords ? " 暂缓" + ToText(s.restingKeywords) : Text()) + " 查到" + ToText(s.rows) + " 新" +
               ToText(s.newReports) + " 送达" + ToText(s.accepted) + " 待发" + ToText(s.waiting);
    return "pass: keywords " + ToText(s.keywords) + " (" + asked + ")" +
           (s.failedKeywords ? ", failed " + ToText(s.failedKeywords) : Text()) +
           (s.restingKeywords ? ", resting " + ToText(s.restingKeywords) : Text()) + ", rows " + ToText(s.rows) +
           ", new reports " + ToText(s.newReports) + ", accepted " + ToText(s.accepted) + ", waiting " +
           ToText(s.waiting);
}

// A file (or folder) the system's permissions keep this user from writing,
// with whom it belongs to and the command that gives it back (left there
// by a run of another user, say root's).
Text NotYours(const Text& file, const Text& owner, const Text& folder, bool en) {
    // The repair command needs a user to hand the folder to; without a user name no command is
    // offered and the English text says "this user" instead.
    const Text user = os::CurrentUserName();
    // "user:" with a trailing colon makes chown also set the group to that user's login group; -R
    // hands back everything under the folder, not just the one file.
    const Text fix = user.empty() ? Text() : "sudo chown -R " + user + ": " + DisplayPath(folder);
    if (en)
        return file + " cannot be written by " + (user.empty() ? Text("this user") : user) +
               ": permission denied" + (owner.empty() ? Text() : " (it belongs to " + owner + ")") +
               (fix.empty() ? Text() : "; give the folder back with: " + fix);
    return file + " 没有写入权限" + (owner.empty() ? Text() : " (属于 " + owner + ")") +
           (user.empty() ? Text() : ", 本程序以 " + user + " 运行") +
           (fix.empty() ? Text() : "; 请把文件夹还给它: " + fix);
}

}  // namespace

// The text for a run-file trouble; Problem::None gives empty text, which HeadlessLine turns into
// its own "written again" line before calling here.
Text Trouble(const event::Trouble& t, Language language) {
    using Problem = event::Trouble::Problem;
    const bool en = language == Language::English;
    switch (t.problem) {
        case Problem::None: return {};
        case Problem::UnreadableEntries: {
            // Section names of the unreadable entries, joined by ", " inside brackets.
            Text sections;
            for (const Text& s : t.entries) sections += (sections.empty() ? "" : ", ") + s;
            if (en)
                return FileName(t.file) + " holds entries that cannot be read, left as they are and not sent: [" +
                       sections + "]";
            return FileName(t.file) + " 里有读不懂的条目, 原样留在文件里没有发送: [" + sections + "]";
        }
        case Problem::Unwritable:
            // A permission denial reads as the ownership text plus what now waits in memory; for
            // the outbox that is the deliveries as well as the marks, so the user is also asked to
            // keep the program running.
            if (t.denied) return NotYours(FileName(t.file), t.owner, t.folder, en) + "; " +
                                 (t.file == RunFile::Outbox
                                      ? InLanguage(language, "新爆料的推送和标记暂存在内存里, 别关掉程序",
                                                   "new reports' deliveries and marks wait in memory; keep the program running")
                                      : InLanguage(language, "新爆料的标记暂存在内存里", "new reports' marks wait in memory"));
            // While the outbox cannot be written the deliveries wait in memory too.
            if (en)
                return FileName(t.file) + " cannot be written (disk full or read-only): " +
                       (t.file == RunFile::Outbox ? "new reports' deliveries and marks wait in memory; free some space "
                                                    "and keep the program running"
                                                  : "new reports' marks wait in memory; free some space");
            return FileName(t.file) + " 写不进去 (磁盘满或不可写): " +
                   (t.file == RunFile::Outbox ? "新爆料的推送和标记暂存在内存里, 请腾出空间, 别关掉程序"
                                              : "新爆料的标记暂存在内存里, 请腾出空间");
    }
    // Reached only for a Problem value the switch does not name.
    return {};
}

// `keptAside` is where the damaged journal was kept, shown through DisplayPath so the user can
// find it.
Text JournalDamaged(const event::JournalDamaged& d, Language language) {
    if (language == Language::English)
        return FileName(d.file) + "'s journal was damaged (not by a stop or a kill: a disk or another program changed "
               "it): what could be read is kept, the rest may be missing; the damaged journal is kept as " +
               DisplayPath(d.keptAside);
    return FileName(d.file) + " 的日志文件损坏了 (不是停止或强制结束造成的, 可能是磁盘或别的程序改了它): 能读的都留下了, "
           "其余可能丢了; 损坏的日志另存为 " + DisplayPath(d.keptAside);
}

// `set` tells whether DISPLAY had a value: the value is then named, else the text says DISPLAY is
// not set; both point to --headless.
Text NoDisplay(const Text& display, bool set, Language language) {
    if (language == Language::English)
        return "cannot open the X display" + (set ? " " + display : Text(" (DISPLAY is not set)")) +
               "; run it on a desktop, or use --headless to monitor without a window";
    return "打不开 X 显示" + (set ? " " + display : Text(" (没有设置 DISPLAY)")) +
           ": 请在桌面里运行, 或者用 --headless 不开窗口监控";
}

// A file that cannot be written is told first, since monitoring would then push the same reports
// at every start; otherwise the folder is held by another monitor, named by its process when
// `holder` is known.
Text Refused(const event::Refused& r, Language language) {
    if (!r.unwritable.empty())
        return NotYours(DisplayPath(r.unwritable), r.owner, r.folder, language == Language::English) +
               InLanguage(language, "; 这样推送出去的爆料记不下来, 每次启动都会重推, 所以没有开始监控",
                          "; what is pushed could not be kept and would be pushed again at every start, so monitoring "
                          "did not start");
    if (language == Language::English)
        return "another monitor is running on this folder" + (r.holder.empty() ? Text() : " (process " + r.holder + ")") +
               "; stop it first:\n" + r.folder;
    return "这个文件夹已有另一个监控在运行" + (r.holder.empty() ? Text() : " (进程 " + r.holder + ")") + "，请先停止它：\n" +
           r.folder;
}

// The Chinese word for a delivery state; the verdict is read only for Filtered, where it names
// which filter held the report back, and the Push verdict or any unnamed one gives the plain
// filtered word. An unnamed state gives an empty string.
const char* State(DeliveryState state, ReportVerdict verdict) {
    switch (state) {
        case DeliveryState::None: return "未设";
        case DeliveryState::Waiting: return "待发";
        case DeliveryState::Accepted: return "已送达";
        case DeliveryState::GaveUp: return "已放弃";
        case DeliveryState::Filtered:
            switch (verdict) {
                case ReportVerdict::LeftOut: return "已过滤(排除词)";
                case ReportVerdict::Expensive: return "已过滤(价格)";
                case ReportVerdict::FirstPass: return "已过滤(首轮)";
                case ReportVerdict::KeywordLeftOut: return "已过滤(关键词的排除词)";
                case ReportVerdict::KeywordLacks: return "已过滤(关键词的必含)";
                case ReportVerdict::KeywordExpensive: return "已过滤(关键词的价格)";
                case ReportVerdict::Push: break;
            }
            return "已过滤";
    }
    return "";
}

// `web` tells whether the link was a web address: true means the browser failed to open and the
// user is asked to copy it; false means the link was never opened.
Text LinkNotOpened(const Text& url, bool web) {
    return web ? "没能打开浏览器。请把链接复制到浏览器里打开:\n" + url : "这条爆料的链接不是网页地址, 没有打开:\n" + url;
}

// Lists unusable push-target lines, one per problem below a heading with their count; no problems
// give empty text. `inFile` is true for config.ini, where the targets are named without line
// numbers.
Text TargetLinesProblem(const std::vector<TargetLineProblem>& problems, Language language, bool inFile) {
    if (problems.empty()) return {};
    // config.ini holds the box's lines on one line: there a target is named
    // by itself alone, not by a line the file does not have.
    const auto where = [&](const TargetLineProblem& p) {
        if (inFile) return p.shown;
        return language == Language::English ? "line " + ToText(p.number) + " " + p.shown
                                             : "第" + ToText(p.number) + "行 " + p.shown;
    };
    if (language == Language::English) {
        // The English heading picks "target" or "line" and its plural by the count, so one problem
        // reads "has 1 line that cannot be used".
        const int count = static_cast<int>(problems.size());
        Text text = "更多推送 has " + ToText(count) +
                    (inFile ? (count == 1 ? " target" : " targets") : (count == 1 ? " line" : " lines")) +
                    " that cannot be used:";
        for (const TargetLineProblem& p : problems) {
            // The reason is the option problem's text for an option fault, else the target kind's
            // own words, which the next two cases replace.
            Text why =
                p.why == TargetLineProblem::Why::Options ? OptionProblemText(p.options, language) : p.kindSays.english;
            if (p.why == TargetLineProblem::Why::Unknown)
                why = "no push address known (see the push address table in the README)";
            else if (p.why == TargetLineProblem::Why::Twice)
                why = inFile ? "the same push target as one before it" : "the same push target as a line before it";
            text += "\n" + where(p) + ": " + why;
        }
        return text;
    }
    // The Chinese heading counts targets or lines by `inFile` in the same way, without a plural
    // form.
    Text text = "更多推送里有" + ToText(static_cast<int>(problems.size())) + (inFile ? "个目标" : "行") + "不能用, 不会推送:";
    for (const TargetLineProblem& p : problems) {
        Text why =
            p.why == TargetLineProblem::Why::Options ? OptionProblemText(p.options, language) : p.kindSays.chinese;
        if (p.why == TargetLineProblem::Why::Unknown) why = "不是认得的推送地址 (各种写法见 README 的推送地址表)";
        else if (p.why == TargetLineProblem::Why::Twice) why = inFile ? "与前面的一个是同一个推送目标" : "与前面的一行是同一个推送目标";
        text += "\n" + where(p) + ": " + why;
    }
    return text;
}

// A span for the status line: under 100 seconds in seconds, under an hour in minutes and two-digit
// seconds, else hours and two-digit minutes. For example 95 gives "95秒", 125 gives "2分05秒" and
// 3725 gives "1时02分"; 48 bytes hold any 64-bit count.
Text Duration(int64_t seconds) {
    char buf[48];
    if (seconds < 100) std::snprintf(buf, sizeof buf, "%lld秒", static_cast<long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(buf, sizeof buf, "%lld分%02lld秒", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld时%02lld分", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return buf;
}

Text PieceSeparator() { return "；"; }
Text NotMonitoring() { return "未在监控"; }
Text FirstPassRunning() { return "监控中: 第一轮查询中…"; }

// The compact status piece of the last pass, prefixed when monitoring has stopped; the waiting
// count comes from the caller rather than from the summary, and failed keywords appear only when
// there are any.
Text PassFacts(bool monitoring, const Text& clock, const PassSummary& s, int waiting) {
    Text line = (monitoring ? Text() : Text("已停止 ")) + clock + " 关键词" + ToText(s.keywords);
    if (s.failedKeywords) line += "(失败" + ToText(s.failedKeywords) + ")";
    return line + " 查到" + ToText(s.rows) + " 新" + ToText(s.newReports) + " 送达" + ToText(s.accepted) + " 待发" +
           ToText(waiting);
}

Text Querying() { return " 查询中…"; }
Text NextPassIn(int64_t seconds) { return " 下轮" + Duration(seconds); }
Text TestPushSending() { return "测试推送: 发送中…"; }

// Names the answered target with "accepted" or with the reason it was not.
Text TestPushAnswer(const Text& who, bool accepted, const Text& why) {
    return "测试推送 " + who + (accepted ? Text(" 已送达") : ": " + why);
}

Text TestPushNoTarget() { return "测试推送: 钉钉、Server酱和更多推送都未填写"; }
// The count of targets is shown as an int; any failure points to the details, else all arrived.
Text TestPushSummary(size_t targets, int failed) {
    return "测试推送 " + ToText(static_cast<int>(targets)) + "个目标: " +
           (failed ? ToText(failed) + "个失败 (详情里有每个的回答)" : Text("全部已送达"));
}
Text TestMessageRefused(const Text& reason) {
    return "服务拒收了这条测试消息, 但地址和令牌是对的, 爆料照常推送 (" + reason + ")";
}
Text KeywordFailure(const Text& keyword, const Text& why) { return "列表 " + keyword + ": " + why; }
// `e.failure` not failed means reading stopped because more than `rows` new reports were found;
// failed means a page failed after `rows` had been read. Either way the older reports were not
// read, and `why`, when not empty, follows.
Text ReadBackCut(const event::ReadBack& e, const Text& why, Language language) {
    const Text rows = ToText(e.rows);
    if (language == Language::English)
        return e.keyword + ": " + (!e.failure.failed() ? "more than " + rows + " new reports" : rows + " new reports, then a page failed") +
               "; older ones were not read" + (why.empty() ? Text() : ": " + why);
    return e.keyword + ": " + (!e.failure.failed() ? "超过 " + rows + " 条新爆料" : rows + " 条新爆料后翻页失败") +
           ", 更早的没有读取" + (why.empty() ? Text() : ": " + why);
}
Text DeliveryFailure(const Text& name, const Text& why) { return name + ": " + why; }
// Wording for a target that refused every message within an hour.
Text FailingChannel(const Text& name, const Text& why) { return name + ": 一小时里每条都拒收: " + why; }
// Wording for a delivery given up after a day.
Text GaveUp(const Text& name, const Text& why) { return name + ": 一天未送达, 已放弃: " + why; }

Text QuietUntil(const Text& clock) { return "免打扰到 " + clock; }
Text HeldUntil(const Text& name, const Text& clock, const Text& why) {
    return name + ": 暂停到 " + clock + " (" + why + ")";
}

Text NoTarget() { return "未设推送目标, 新爆料只记下"; }
Text NoTargetDetails() { return "未设推送目标: 新爆料只记下, 不推送。请填写钉钉推送、Server酱或更多推送。"; }
Text NothingFailed() { return "没有失败。"; }

Text SettingsSaved(const Text& path) { return "设置已保存到 " + path; }
// Keywords that push targets name but the keyword list lacks; empty gives empty text. English
// joins them with ", ", Chinese with the ideographic comma.
Text UnwatchedKeywords(const TextArray& keywords, Language language) {
    if (keywords.empty()) return {};
    Text names;
    if (language == Language::English) {
        for (const Text& k : keywords) names += (names.empty() ? "" : ", ") + k;
        return "keywords a push target names are not among 关键词, so no report reaches it through them: " + names;
    }
    for (const Text& k : keywords) names += (names.empty() ? "" : "、") + k;
    return "推送目标所列的关键词 " + names + " 不在关键词里, 不会有爆料推送给它";
}
// Shown when the quiet-hours box does not hold two times of day; the typed text is quoted back as
// it stands.
Text QuietHoursProblem(const Text& typed, Language language) {
    if (language == Language::English)
        return "免打扰 \"" + typed + "\" should be two times of day, start-end, such as 23:00-07:30; leave it empty "
               "for none.";
    return "免打扰 \"" + typed + "\" 应写成 开始-结束 的时刻, 如 23:00-07:30, 留空则不免打扰。";
}
Text QuietHoursIgnored(const Text& problem, Language language) {
    return problem + InLanguage(language, " (这次不免打扰)", " (no quiet hours are kept)");
}
// `box` names the config key whose text after "|" could not be used.
Text BoxOptionsProblem(const char* box, const OptionProblem& problem, Language language) {
    if (language == Language::English)
        return Text(box) + ": the options after \"|\" cannot be used: " + OptionProblemText(problem, language);
    return Text(box) + " \"|\" 后面的选项不能用, 不会推送: " + OptionProblemText(problem, language);
}
// One option problem in words. `keyword` tells whether the options followed a keyword, whose valid
// names are price, must-have and left-out words, or a push target, whose valid names are keyword,
// price and quiet hours; the example and the Unknown text follow from it.
Text OptionProblemText(const OptionProblem& p, Language language) {
    using What = OptionProblem::What;
    const bool en = language == Language::English;
    const bool keyword = p.of == OptionProblem::Of::Keyword;
    const Text quoted = "\"" + p.text + "\"";
    switch (p.what) {
        case What::None: return {};
        case What::NotNameValue: {
            // Each kind of option gets an example of the other form: a keyword's options show a
            // price, a target's show a keyword list.
            const Text example = keyword ? "最高价格=3000" : "关键词=奶粉,纸尿裤";
            return en ? quoted + " is written name=value, as in " + example : quoted + " 应写成 名称=值, 如 " + example;
        }
        case What::NoNumber: return en ? "最高价格 " + quoted + " is no number" : "最高价格 " + quoted + " 不是数字";
        // For NoWord, `p.text` holds the option's name rather than its value, so the text reads
        // "name= names no word".
        case What::NoWord: return en ? p.text + "= names no word" : p.text + "= 后面没有词";
        case What::NoKeyword: return en ? "关键词= names no keyword" : "关键词= 后面没有关键词";
        case What::NotYesNo: return en ? "免打扰 is written 是 (yes) or 否 (no)" : "免打扰 应写成 是 或 否";
        case What::Unknown:
            if (keyword)
                return en ? quoted + " is no option: 最高价格, 必含 or 排除词" : "不认得 " + quoted + ": 可写 最高价格、必含、排除词";
            return en ? quoted + " is no option: 关键词, 最高价格 or 免打扰" : "不认得 " + quoted + ": 可写 关键词、最高价格、免打扰";
        case What::NoKeywordBefore: return en ? "options without a keyword before them" : "选项前面没有关键词";
    }
    // Reached only for a What value the switch does not name.
    return {};
}
namespace {

// One keyword doubt in words; an empty separator is shown as ",", which KeywordOptionsProblem
// relies on when it passes none.
Text KeywordDoubt1(const KeywordDoubt& d, const Text& separator, Language language) {
    const Text k = "\"" + d.keyword + "\"";
    const Text sep = "\"" + (separator.empty() ? Text(",") : separator) + "\"";
    const bool en = language == Language::English;
    switch (d.kind) {
        case KeywordDoubt::Kind::Blank:
            return en ? "keyword " + k + " begins or ends with a blank, which is asked for too: remove it if not meant"
                      : "关键词 " + k + " 的开头或结尾有空格, 查询时空格也算在内; 不需要请删掉";
        case KeywordDoubt::Kind::Mark:
            // Mark: the keyword holds `d.mark`, a mark that looks like a separator but is not the
            // configured one, so it is asked for as one keyword.
            return en ? "keyword " + k + " holds \"" + d.mark + "\", but the separator is " + sep +
                            ": it is asked for as one keyword; to part keywords, use " + sep
                      : "关键词 " + k + " 里有 \"" + d.mark + "\", 而分割符号是 " + sep + ": 它按一个关键词查询; 要分成几个关键词, 请用 " +
                            sep + " 隔开";
        case KeywordDoubt::Kind::Option:
            return en ? "keyword " + k + ": an option after \"|\" cannot be used and is not applied: " +
                            OptionProblemText(d.problem, language)
                      : "关键词 " + k + " \"|\" 后面的选项不能用, 没有生效: " + OptionProblemText(d.problem, language);
        case KeywordDoubt::Kind::Twice:
            // Twice: the same keyword appears more than once with options, and only the first
            // occurrence's options apply.
            return en ? "keyword " + k + " is named more than once with options: only the first one's options apply"
                      : "关键词 " + k + " 写了不止一次且带选项: 只有第一次写的选项生效";
    }
    return {};
}

}  // namespace

// All doubts, one per line in the given order; none give empty text.
Text KeywordDoubts(const std::vector<KeywordDoubt>& doubts, const Text& separator, Language language) {
    Text text;
    for (const KeywordDoubt& d : doubts) text += (text.empty() ? "" : "\n") + KeywordDoubt1(d, separator, language);
    return text;
}
Text MonitoringStartedAnyway() { return "监控已照常开始。"; }
// Only the option doubts, in Chinese, one per line; the Option case does not show the separator,
// so passing none changes nothing.
Text KeywordOptionsProblem(const std::vector<KeywordDoubt>& doubts) {
    Text text;
    for (const KeywordDoubt& d : doubts)
        if (d.kind == KeywordDoubt::Kind::Option)
            text += (text.empty() ? "" : "\n") + KeywordDoubt1(d, {}, Language::Chinese);
    return text;
}
Text AskSaveOnClose() { return "设置改过了, 还没有保存。关闭前要保存吗?"; }
// Three answers to the unsaved-settings question, in the order save, don't save, cancel.
TextArray SaveOnCloseAnswers() { return {"保存(&S)", "不保存(&N)", "取消"}; }
// Names every box that restoring the defaults would clear or replace, joined by the ideographic
// comma, then asks.
Text AskRestoreDefaults(const TextArray& boxes) {
    Text names;
    for (const Text& b : boxes) names += (names.empty() ? "" : "、") + b;
    return "恢复默认会清空或替换" + names + "里填写的内容, 换成内置的设置; 之后只能重新填写。\n要恢复默认吗?";
}
TextArray RestoreDefaultsAnswers() { return {"恢复默认(&R)", "取消"}; }
Text PriceNotSaved(const Text& problem) { return problem + "\n\n设置没有保存。"; }
Text NothingToResend() { return "重新推送: 这条爆料没有已放弃或被过滤的推送目标 (按现在填写的推送目标)"; }
Text ResendRefused() { return "重新推送: 另一个监控在用这个文件夹, 或监控正在开始或停止: 请稍后再试"; }
Text NoTargetTakes(const Text& keyword) {
    return "重新推送: 现在填写的推送目标都不接关键词 \"" + keyword + "\" 的爆料 (见各目标的 关键词=)";
}
// The targets a report was queued for again; `monitoring` tells whether it goes at once or after
// monitoring starts.
Text Resent(bool monitoring, const TextArray& names) {
    Text to;
    for (const Text& n : names) to += (to.empty() ? "" : "、") + n;
    return "重新推送: 已加入待推送 (发往 " + to + "), " + (monitoring ? "马上发送" : "开始监控后发送");
}
Text MonitoringNotStarted() { return "监控没有开始: 请先改好上面所说的, 再按开始监控。"; }
// An empty box and a value that is no whole number from 1 up get different first halves, followed
// by the same request for a count.
Text ScanCountProblem(const Text& typed) {
    // Named as the box is labelled.
    const Text what = typed.empty() ? Text("数量是空的") : "数量 \"" + typed + "\" 不是从 1 起的整数";
    return what + ": 请填写每个关键词要查的爆料条数 (如 1 或 20)。";
}
// `file` picks the config.ini key name over the window's box label; `seconds` is the default
// interval then used, named in the text.
Text IntervalTaken(const Text& typed, int32_t seconds, Language language, bool file) {
    const Text name = file ? "间隔时间" : "间隔";
    if (language == Language::English)
        return name + (typed.empty() ? Text(" is empty") : " \"" + typed + "\" is no number of seconds from 1 up") +
               ": waiting " + ToText(seconds) + " s between passes (the default)";
    return (typed.empty() ? name + "是空的" : name + " \"" + typed + "\" 不是从 1 起的秒数") + ": 按默认每轮之间停 " +
           ToText(seconds) + " 秒";
}
Text FirstStart() { return "首次使用: 请填写关键词和推送目标, 再按保存设置"; }
Text FirstStartRestore() { return "恢复默认: 填入全部内置设置 (连同示例关键词)"; }
Text FirstStartDetails() {
    return "首次使用: 还没有 config.ini。请在关键词框里填写要监控的词, 在钉钉推送、Server酱或更多推送里填写至少一个推送目标, "
           "再按保存设置; 数量、间隔和分割已是内置的设置。恢复默认会填入全部内置设置 (连同示例关键词)。";
}
Text NotesHeading() { return "最近的提示:"; }
// Shown when the scan count is no whole number from 1 up; the list then answers with a count it
// chooses itself.
Text ScanCountWarning(const Text& typed, Language language) {
    if (language == Language::Chinese)
        return "扫描数量 \"" + typed + "\" 不是从 1 起的整数: 列表会按它自己定的条数回答";
    return "扫描数量 \"" + typed + "\" is no whole number from 1 up: the list answers with as many reports as it "
           "chooses";
}
Text NoKeyword() { return "关键词是空的: 请在关键词框里填写要监控的词, 几个词之间用分割符号隔开。"; }

// A desktop notice title: the mall in brackets when known, then the price with blanks trimmed when
// not empty.
Text NoticeTitle(const FeedItem& item) {
    Text title = "新爆料";
    if (!item.article_mall.empty()) title += " [" + item.article_mall + "]";
    if (!TrimText(item.article_price).empty()) title += " " + TrimText(item.article_price);
    return title;
}

// Title of a push-channel notice, chosen by whether the channel works again.
Text ChannelNoticeTitle(const event::ChannelFailing& news) { return news.working ? "推送恢复" : "推送失败"; }

// Title of a notice covering several new reports at once; `count` is shown as an int.
Text BurstTitle(size_t count) { return "新爆料 " + ToText(static_cast<int>(count)) + " 条"; }

// Local time of a Unix second count, as "yyyy-mm-dd hh:mm:ss" with `withDate`, else "hh:mm:ss";
// empty when os::LocalTimeOf cannot convert it.
Text LocalTime(int64_t unixSeconds, bool withDate) {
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

// One headless log line for an event, with its tone. `services` may be null: the hosts then stay
// empty, so list failures say "the server" and push advice falls back to the target's own address
// or name.
Line HeadlessLine(const MonitorEvent& event, Language language, const Services* services) {
    // A default FailedService means no push target, so this asks for the host of the report list.
    const Text listHost = services ? ServiceHost(FailedService{}, *services) : Text();
    // A push target's host as the window names it; empty: its line's or its name.
    auto host = [services](const PushTarget& target) { return services ? TargetHost(target, *services) : Text(); };
    using Tone = Line::Tone;
    const bool en = language == Language::English;
    auto say = [language](const char* chinese, const char* english) {
        return Text(InLanguage(language, chinese, english));
    };
    auto name = [language](const PushTarget& target) { return TargetName(target, language); };
    // A retry time of zero means the next pass rather than a set moment; a set moment is shown by
    // AtText, time only when it is today.
    auto at = [&](int64_t ms) { return ms ? say("", "at ") + AtText(ms) : say("下一轮", "at the next pass"); };
    // Overloaded joins the lambdas into one visitor; the generic lambda at the end catches every
    // event with no handler of its own and gives an empty Line.
    return std::visit(
        Overloaded{
            [&](const event::PassDone& e) { return Line{PassLine(e.summary, language)}; },
            [&](const event::Trouble& e) {
                if (e.problem == event::Trouble::Problem::None)
                    return Line{say("文件又能写入了", "the files are written again")};
                return Line{Trouble(e, language), Tone::Error};
            },
            [&](const event::JournalDamaged& e) { return Line{JournalDamaged(e, language), Tone::Error}; },
            [&](const event::NoPushTarget&) {
                return Line{en ? Text("no push target set: new reports are only remembered") : NoTarget()};
            },
            [&](const event::KeywordFailed& e) {
                // A server error is the site's own trouble, said as a push service's is.
                Text advice;
                // A 5xx answer from the list gets its own words that promise the next pass; any
                // other failure takes AdviceOn with no service, which selects the list's general
                // explanations.
                if (e.reason.cause == Failure::Cause::Status && e.reason.StatusClass(5))
                    advice = say(" (列表服务器那边出了问题, 下一轮会再查)",
                                 " (the list's server had trouble on its side; it is asked again at the next pass)");
                else if (const Text general = AdviceOn(FailedService{}, e.reason, listHost, language); !general.empty())
                    advice = " (" + general + ")";
                return Line{say("关键词查询失败: ", "keyword failed: ") + e.keyword + ": " + e.reason.detail + advice,
                            Tone::Warning};
            },
            [&](const event::ReadBack& e) {
                if (e.cutShort) return Line{ReadBackCut(e, e.failure.detail, language), Tone::Warning};
                Text line = en ? e.keyword + ": read back " + ToText(e.pages) + " pages, " + ToText(e.rows) + " new reports"
                               : e.keyword + ": 往回读了 " + ToText(e.pages) + " 页, 新爆料 " + ToText(e.rows) + " 条";
                if (e.older)
                    line += en ? ", " + ToText(e.older) + " older than a day taken as seen"
                               : ", 超过一天的 " + ToText(e.older) + " 条当作已看过";
                return Line{line};
            },
            [&](const event::NewReport& e) {
                const FeedItem& item = e.item;
                Text verdict;
                // A report that will be pushed gets no suffix; any other verdict says why it is
                // not pushed.
                if (e.verdict != ReportVerdict::Push)
                    verdict = en ? Text(" (not pushed: ") + VerdictWord(e.verdict) + ")"
                                 : Text(" (不推送: ") + State(DeliveryState::Filtered, e.verdict) + ")";
                return Line{say("新爆料: [", "new: [") + item.article_mall + "] " + item.article_title + " " +
                            item.article_subtitle + " " + item.article_url + verdict};
            },
            [&](const event::DeliveryFailed& d) {
                return Line{say("推送失败: ", "delivery failed: ") + name(d.target) + " " + ReportText(d.item) + ": " +
                                d.reason.detail + say("; 重试 ", "; retry ") + at(d.retryAtMs) +
                                Advice(d.target, d.reason, language, host(d.target)),
                            Tone::Warning};
            },
            [&](const event::Delivered& d) {
                // A delivery made in time gives an empty Line; only late ones are logged.
                if (!d.late) return Line{};
                if (!en)
                    return Line{"迟到送达: " + name(d.target) + " " + ReportText(d.item) + " (找到后" +
                                Ago(WallClockMs() - d.queuedMs, language) + ", 第" + ToText(d.tries) + "次)"};
                return Line{"late delivery: " + name(d.target) + " " + ReportText(d.item) + " (" +
                            Ago(WallClockMs() - d.queuedMs, language) + " after it was found, try " + ToText(d.tries) +
                            ")"};
            },
            [&](const event::GaveUp& d) {
                if (!en)
                    return Line{"已放弃: " + name(d.target) + " " + ReportText(d.item) + " 一天未送达 (试了" +
                                    ToText(d.tries) + "次; 最后: " + d.reason.detail + ")" +
                                    Advice(d.target, d.reason, language, host(d.target)),
                                Tone::Error};
                return Line{"given up: " + name(d.target) + " " + ReportText(d.item) +
                                " not delivered within 24 h (tries: " + ToText(d.tries) + "; last: " + d.reason.detail + ")" +
                                Advice(d.target, d.reason, language, host(d.target)),
                            Tone::Error};
            },
            [&](const event::ChannelFailing& e) {
                // A channel that works again gets a plain line; one that has refused for an hour
                // gets the reason and advice at Error tone.
                if (e.working) return Line{name(e.target) + say(" 又能收消息了", " takes messages again")};
                return Line{name(e.target) + say(" 一小时里每条消息都拒收: ", " has refused every message for an hour: ") +
                                e.reason.detail + Advice(e.target, e.reason, language, host(e.target)),
                            Tone::Error};
            },
            [&](const event::Held& e) {
                // Quiet hours hold a delivery without any failure, so only the held-until moment
                // is shown; any other hold also gives the reason and advice.
                if (e.quiet)
                    return Line{say("免打扰: ", "quiet hours: holding ") + name(e.target) + say(" 的推送等到 ", " until ") +
                                AtText(e.untilMs)};
                return Line{say("暂停 ", "holding ") + name(e.target) + say(" 到 ", " until ") + AtText(e.untilMs) +
                            ": " + e.reason.detail + Advice(e.target, e.reason, language, host(e.target))};
            },
            [](const auto&) { return Line{}; },
        },
        event);
}

// Lines for a test push's answers: the outer loop runs over failures first and acceptances second,
// so refused targets head the list while each group keeps the order of `answers`.
std::vector<Line> TestPushLines(const std::vector<pelko::TestPushAnswer>& answers, Language language) {
    using Tone = Line::Tone;
    const bool en = language == Language::English;
    std::vector<Line> lines;
    for (bool accepted : {false, true}) {
        for (const pelko::TestPushAnswer& a : answers) {
            if (a.accepted != accepted) continue;
            // The monitor names the target as the window does.
            const Text name = TargetName(a.target);
            // When the monitor's `who` starts with the target's language-neutral name, that prefix
            // is swapped for the name in the chosen language and the rest kept.
            const Text who =
                TextStartsWith(a.who, name) ? TargetName(a.target, language) + a.who.substr(name.size()) : a.who;
            const Text head = (en ? "test push: " : "测试推送: ") + who;
            // TestPushReason rewrites the detail for a target held at the time of the test.
            const Failure reason = TestPushReason(a, language);
            if (a.accepted)
                lines.push_back({head + (en ? " accepted" : " 已送达")});
            else if (a.messageOnly)
                lines.push_back({en ? head +
                                          ": the test message was refused, but the address and token work and "
                                          "reports go through (" +
                                          reason.detail + ")"
                                    : head + ": " + TestMessageRefused(reason.detail),
                                 Tone::Warning});
            else
                lines.push_back({head + ": " + reason.detail + Advice(a.target, reason, language, {}, false), Tone::Error});
        }
    }
    return lines;
}

Text TestPushNoTargetLine(const Text& configPath, Language language) {
    if (language == Language::Chinese)
        return "测试推送: " + configPath + " 里没有推送目标 (推送、Server酱和更多推送都未填写)";
    return "test push: no push target set in " + configPath + " (推送, Server酱 or 更多推送)";
}

Text TestPushNoConfigLine(const Text& configPath, Language language) {
    if (language == Language::Chinese)
        return "测试推送: " + configPath + " 不存在; 请写一个, 填上推送目标 (推送=、Server酱= 或 更多推送=)";
    return "test push: there is no config.ini at " + configPath + "; write one with a push target (推送=, Server酱= or 更多推送=)";
}

// Waiting deliveries stay in the outbox for the next start; English picks singular or plural by
// the count.
Text StoppedOnRequest(int waiting, Language language) {
    if (language == Language::Chinese) {
        if (waiting == 0) return "已按要求停止; 没有待发的推送";
        return "已按要求停止; " + ToText(waiting) + "条推送在 " + kOutboxName + " 里待发, 下次开始时发送";
    }
    if (waiting == 0) return "stopped on request; no delivery waits";
    return "stopped on request; " + ToText(waiting) + (waiting == 1 ? " delivery waits" : " deliveries wait") + " in " +
           kOutboxName + " for the next start";
}

// Why monitoring did not start: a missing config.ini is told alone; otherwise `lacks` names what
// is absent and `fill` the keys to fill in, and the last branch of each serves a missing push
// target alone.
Text NothingToDo(const Text& path, bool missing, bool noKeyword, bool noTarget, Language language) {
    if (language == Language::Chinese) {
        const Text targets = "推送目标 (推送= 填钉钉, Server酱= 或 更多推送= 的一行)";
        if (missing) return "没有开始: " + path + " 不存在; 请写一个, 填上 关键词= 和" + targets;
        const Text lacks = noKeyword && noTarget ? "没有关键词, 也没有推送目标"
                           : noKeyword           ? "没有关键词"
                                                 : "没有推送目标";
        const Text fill = noKeyword && noTarget ? "关键词= 和" + targets : noKeyword ? Text("关键词=") : targets;
        return "没有开始: " + path + " 里" + lacks + "; 请填写" + fill;
    }
    const Text targets = "a push target (推送= for DingTalk, Server酱= or a line of 更多推送=)";
    if (missing) return "not started: there is no config.ini at " + path + "; write one with 关键词= and " + targets;
    const Text lacks = noKeyword && noTarget ? "no keyword and no push target"
                       : noKeyword           ? "no keyword"
                                             : "no push target";
    const Text fill = noKeyword && noTarget ? "关键词= and " + targets : noKeyword ? Text("关键词=") : targets;
    return "not started: " + path + " sets " + lacks + "; fill in " + fill;
}

// No push target can be used; `problem` says why, and when `noKeyword` is set the text also asks
// for keywords.
Text NoUsableTarget(const Text& path, bool noKeyword, const Text& problem, Language language) {
    if (language == Language::Chinese)
        return "没有开始: " + path + " 里" + (noKeyword ? "没有关键词, 也" : "") + "没有能用的推送目标: " + problem +
               "; 请改好" + (noKeyword ? "它并填写 关键词=" : "它") +
               ", 或填写别的推送目标 (推送= 填钉钉, Server酱= 或 更多推送= 的一行)";
    return "not started: " + path + " sets " + (noKeyword ? "no keyword, and " : "") +
           "no push target that can be used: " + problem + "; mend " + (noKeyword ? "it and fill in 关键词=" : "it") +
           ", or fill in another push target (推送= for DingTalk, Server酱= or a line of 更多推送=)";
}

// Told when both a token key and an options key carry options: those after the token's "|" are
// ignored in favour of the options key's.
Text OptionsNotRead(const char* tokenKey, const char* optionsKey, const Text& afterBar, const Text& options,
                    Language language) {
    if (language == Language::Chinese)
        return Text(tokenKey) + " 的 \"|\" 后面的选项 (" + afterBar + ") 没有用上: 用的是 " + optionsKey + " 的 (" + options +
               "); 请把选项都写在 " + optionsKey + " 里";
    return Text(tokenKey) + ": the options after its \"|\" (" + afterBar + ") are not read: those of " + optionsKey +
           " are (" + options + "); keep the options in " + optionsKey + " alone";
}

// One history row: found time, keyword, report, price, then each target's state and finally the
// link. The fixed boxes come first, in kBoxes order, indexed into `e.state` and `e.reason` through
// BoxIndex, followed by the extra targets in `e.more`.
Text HistoryLine(const HistoryEntry& e, Language language) {
    const bool en = language == Language::English;
    // English uses the plain state word and adds the verdict separately; Chinese State already
    // names the filter for a filtered report.
    auto state = [&](DeliveryState s) { return Text(en ? StateWord(s) : State(s, e.verdict)); };
    Text states;
    for (const PushTarget& t : kBoxes) {
        const int i = BoxIndex(t);
        states += Text(states.empty() ? "" : ", ") + TargetName(t, language) + " " + state(e.state[i]);
        if (en && e.state[i] == DeliveryState::Filtered) states += Text(" (") + VerdictWord(e.verdict) + ")";
        // A failure's detail is shown only while the delivery has not been accepted, so a late
        // success is not followed by its earlier error.
        if (e.reason[i].failed() && e.state[i] != DeliveryState::Accepted) states += " (" + e.reason[i].detail + ")";
    }
    for (const TargetRecord& r : e.more) {
        states += ", " + TargetName(r.target, language) + " " + state(r.state);
        if (en && r.state == DeliveryState::Filtered) states += Text(" (") + VerdictWord(e.verdict) + ")";
        if (r.reason.failed() && r.state != DeliveryState::Accepted) states += " (" + r.reason.detail + ")";
    }
    // foundMs is milliseconds; LocalTime takes whole seconds.
    return LocalTime(e.foundMs / 1000, true) + " " + e.keyword + " " + ReportText(e.item) + " " + e.item.article_price +
           " | " + states + " | " + e.item.article_url;
}

// --- a failure explained --------------------------------------------------

namespace {

using Cause = Failure::Cause;

// What a failure of a request means for the user, by its cause, in Chinese
// and in English; "%h" stands for the host.  Null: the detail alone says it.
struct General {
    // Either pointer in a General is never null; a cause with no words gives no General at all.
    const char* chinese;
    const char* english;
};

// The general explanation of a failure by cause. `listApi` is true for the report list, the only
// source whose ListError and NoRows causes have words. For Status, 5xx is tested first, then 429,
// then other 4xx, so 429 gets its interval advice before the broader refusal text.
Opt<General> GeneralExplanation(const Failure& f, bool listApi) {
    switch (f.cause) {
        case Cause::Resolve:
            return General{"找不到服务器 %h: 请检查网络连接和 DNS", "cannot find the server %h: check the network connection and DNS"};
        case Cause::Connect:
            return General{"连不上 %h: 请检查网络、代理或防火墙", "cannot connect to %h: check the network, the proxy or the firewall"};
        case Cause::NoAnswer:
            return General{"%h 没有回答: 请检查网络、代理或防火墙, 稍后会自动重试",
                           "%h does not answer: check the network, the proxy or the firewall; it is tried again later"};
        case Cause::Timeout:
            return General{"%h 回答太慢: 网络慢或服务忙, 稍后会自动重试",
                           "%h answers too slowly: the network is slow or the service busy; it is tried again later"};
        case Cause::Tls:
            return General{"与 %h 的安全连接失败: 请检查电脑的时间和代理设置",
                           "the secure connection to %h failed: check the computer's clock and the proxy settings"};
        case Cause::Status:
            if (f.StatusClass(5))
                return General{"%h 出错了: 服务暂时有问题, 稍后会自动重试", "%h had trouble on its side; it is tried again later"};
            if (f.status == 429)
                return General{"%h 嫌请求太多: 请把间隔调大一些", "%h finds the requests too many: make the interval longer"};
            if (f.StatusClass(4))
                return General{"%h 拒绝了请求: 请检查地址和设置", "%h refused the request: check the address and the settings"};
            // A status outside those classes, 3xx for example, leaves the detail to speak alone.
            return {};
        case Cause::Unexpected:
            return General{"%h 的回答不是预期的内容: 可能被网络拦截, 或服务在维护, 稍后会自动重试",
                           "the answer of %h is not what was expected: the network may have blocked it, or the service "
                           "is being mended; it is tried again later"};
        case Cause::ListError:
            if (!listApi) return {};
            return General{"爆料列表报错: 请检查这个关键词, 稍后会自动重试",
                           "the list reported an error: check this keyword; it is asked again later"};
        case Cause::NoRows:
            if (!listApi) return {};
            return General{"爆料列表的回答里没有列表: 服务可能改了格式",
                           "the list's answer holds no list: the service may have changed its format"};
        default: return {};
    }
}

// The general words for a failure, the host put in; empty when the detail
// alone says it.
Text GeneralWords(const Failure& f, bool listApi, const Text& host, Language language, bool retried) {
    // No General means nothing can be added beyond the detail, so empty text.
    const Opt<General> g = GeneralExplanation(f, listApi);
    if (!g) return {};
    // Without a host the text names "the server" in the chosen language.
    const Text shown = host.empty() ? Text(InLanguage(language, "服务器", "the server")) : host;
    Text words = ReplaceText(InLanguage(language, g->chinese, g->english), "%h", shown);
    // A message sent once only (a test) promises no later try.
    if (!retried)
        for (const char* promise : {", 稍后会自动重试", "; it is tried again later", "; it is asked again later"})
            if (std::string_view(words).ends_with(promise)) words.resize(words.size() - std::strlen(promise));
    return words;
}

// What to do about a failure: a service's own advice on its codes and on a
// denial, else what the cause means (`service` none: the list's failure);
// empty when nothing is known.
Text AdviceOn(FailedService service, const Failure& reason, const Text& host, Language language, bool retried) {
    // `service` set means a push target's kind. Its refusal advice on its own codes wins; next its
    // denial advice, only on 401 or 403 and only when the kind has advice in that language;
    // otherwise the general words, for the list when there is no service.
    if (service) {
        if (Text advice = RefusalAdvice(*service, reason, language); !advice.empty()) return advice;
        const TargetKindInfo& info = KindInfo(*service);
        const char* denied = language == Language::Chinese ? info.deniedAdvice : info.deniedAdviceEn;
        if (denied && reason.cause == Cause::Status && (reason.status == 401 || reason.status == 403)) return denied;
    }
    return GeneralWords(reason, !service, host, language, retried);
}

}  // namespace

// Whether the failure came from stopping the monitor rather than from the request.
bool IsCancelled(const Failure& reason) { return reason.cancelled(); }

Failure TestPushReason(const pelko::TestPushAnswer& answer, Language language) {
    Failure reason = answer.reason;
    // A target held at the time of the test was not sent to, so the detail says until when,
    // keeping the hold's reason in parentheses.
    if (answer.heldUntilMs)
        reason.detail = InLanguage(language, "没有发送: 暂停到 ", "not sent: held until ") +
                        LocalTime(answer.heldUntilMs / 1000, true) + " (" + reason.detail + ")";
    return reason;
}

// Chinese explanation for the window: a stop-cancelled delivery is resent at the next start;
// otherwise the advice leads with the detail in parentheses, or the detail alone when there is no
// advice.
Text ExplainFailure(FailedService service, const Failure& reason, const Text& host) {
    if (reason.cancelled()) return "因停止而中断, 下次开始时重发";
    const Text advice = AdviceOn(service, reason, host, Language::Chinese);
    return advice.empty() ? reason.detail : advice + " (" + reason.detail + ")";
}

// --- config.ini refused ---------------------------------------------------

namespace {

// Chinese text for each kind of config.ini refusal, telling the user how to mend the file in an
// editor.
Text RefusalForUserOnly(const Text& path, const ConfigRefusal& r) {
    // The "file, line n" prefix; Unreadable and NotWritten do not use it, as they concern the
    // whole file or a key.
    const Text at = path + " 第" + ToText(r.line) + "行";
    const Text save = "请用编辑器把这个文件另存为 UTF-8 或 GBK (ANSI) 编码。";
    switch (r.kind) {
        case ConfigRefusal::Kind::Unreadable:
            return "无法读取 " + path + "。请关闭锁住它的程序 (如正在打开它的编辑器), 并确认本程序有权读取它。";
        case ConfigRefusal::Kind::Neither:
            return at + "既不是 UTF-8 也不是 GBK 编码的文字。" + save;
        case ConfigRefusal::Kind::ZeroBytes:
            return at + "有空字节 (多半是写入时断电或死机留下的), 文件已损坏, 另存也去不掉它们。"
                        "请在编辑器里删掉这一行和后面的乱码, 重新填写缺少的设置, 再保存。";
        case ConfigRefusal::Kind::Mixed:
            return at + (r.lineIsUtf8 ? "是 UTF-8 编码, 文件其余各行却是 GBK 编码" : "是 GBK 编码, 文件其余各行却是 UTF-8 编码") +
                   " (多半是在另一个编辑器里改过这一行)。请在编辑器里重新输入这一行, 再把整个文件另存为 UTF-8 或 GBK 编码。";
        case ConfigRefusal::Kind::MixedInLine:
            return at + "一部分是 UTF-8 编码, 一部分是 GBK 编码 (多半是编辑器把 GBK 文件当成 UTF-8 打开, 新输入的字成了 UTF-8)。"
                        "请在编辑器里重新输入这一行, 再把整个文件另存为 UTF-8 或 GBK 编码。";
        case ConfigRefusal::Kind::NotHeld:
            return at + " (" + r.key + ") 含有本程序无法保存的字符 (如表情符号)。请在编辑器里删去这些字符。";
        case ConfigRefusal::Kind::NotWritten:
            return r.key + " 含有无法以 UTF-8 写入 " + path + " 的字符。请删去这些字符再保存。";
    }
    return {};
}

// The English counterpart of RefusalForUserOnly, kind for kind.
Text RefusalInEnglishOnly(const Text& path, const ConfigRefusal& r) {
    const Text at = path + " line " + ToText(r.line);
    switch (r.kind) {
        case ConfigRefusal::Kind::Unreadable:
            return path + " cannot be read: close the program that holds it (an editor, say) and check that this "
                          "user may read it";
        case ConfigRefusal::Kind::Neither:
            return at + " is neither UTF-8 nor GBK text; save the file as UTF-8 or GBK";
        case ConfigRefusal::Kind::ZeroBytes:
            return at + " holds zero bytes (what a write cut off by a power loss or a crash leaves): the file is "
                        "damaged and saving it again keeps them; delete that line and any garbage after it in an "
                        "editor, fill in what is missing and save";
        case ConfigRefusal::Kind::Mixed:
            return at + (r.lineIsUtf8 ? " is UTF-8 while the rest of the file is GBK"
                                      : " is GBK while the rest of the file is UTF-8") +
                   "; type the line again and save the whole file as UTF-8 or GBK";
        case ConfigRefusal::Kind::MixedInLine:
            return at + " holds both UTF-8 and GBK text (an editor took the GBK file for UTF-8 and what was typed "
                        "into the line came out as UTF-8); type the line again and save the whole file as UTF-8 or GBK";
        case ConfigRefusal::Kind::NotHeld:
            return at + " (" + r.key + ") holds characters the program cannot keep (emoji, say); remove them";
        case ConfigRefusal::Kind::NotWritten:
            return r.key + " holds characters that cannot be written to " + path + " in UTF-8";
    }
    return {};
}

// How a file of code page 936 becomes UTF-8 where the system's tools
// expect that: its lines typed in UTF-8 out first, or they would come
// out as other characters.  `cat >` keeps the file's owner and mode: it
// holds the tokens.
Text ConvertCommand(const Text& path) {
    // Converts into a side file, copies it over the original and deletes it; each && stops the
    // chain at the first failing step, so a failed iconv leaves the original untouched.
    return "iconv -f GBK -t UTF-8 " + path + " -o " + path + ".utf8 && cat " + path + ".utf8 > " + path + " && rm " +
           path + ".utf8";
}

// Conversion is offered only where new user files are expected in UTF-8 and the refusal is a UTF-8
// line in a GBK file or a line mixing both.
bool ConversionHelps(const ConfigRefusal& r) {
    return os::NewUserFilesInUtf8() &&
           ((r.kind == ConfigRefusal::Kind::Mixed && r.lineIsUtf8) || r.kind == ConfigRefusal::Kind::MixedInLine);
}

}  // namespace

// The refusal text, plus the conversion command when it helps; the user is told to take the
// offending line out before converting and to type it again after.
Text ConfigRefused(const Text& path, const ConfigRefusal& r, Language language) {
    if (language == Language::English) {
        const Text convert = ConversionHelps(r) ? "; to turn a GBK file into UTF-8, take line " + ToText(r.line) +
                                                      " out, run\n  " + ConvertCommand(path) + "\nand type the line again"
                                                : Text();
        return RefusalInEnglishOnly(path, r) + convert;
    }
    const Text convert = ConversionHelps(r) ? "\n要把 GBK 编码的文件转成 UTF-8: 先删掉第" + ToText(r.line) + "行, 运行\n  " +
                                                  ConvertCommand(path) + "\n再重新输入这一行。"
                                            : Text();
    return RefusalForUserOnly(path, r) + convert;
}

// --- the program's own messages --------------------------------------------

namespace {

// What it is in the title, when below.
OwnMessage Own(const Text& what, const Text& text, int64_t nowMs) {
    // Every message the program pushes of its own carries the program name and `what` in the
    // title, and the local time of sending on the body's last line.
    return {"Pelko爆料监控: " + what, text + "\n" + LocalTime(nowMs / 1000, true)};
}

}  // namespace

// The test push message, telling the receiver that pushing is set up.
OwnMessage TestPushMessage(int64_t nowMs) { return Own("测试推送", "收到这条消息, 推送就设好了", nowMs); }

// Body of a channel notice: a channel working again says the reports refused meanwhile are being
// resent; a failing one gives the kind's refusal advice, or the bare detail when there is none.
Text ChannelText(const event::ChannelFailing& news) {
    const Text name = TargetName(news.target);
    if (news.working) return name + "又能推送了: 拒收时没送到的爆料正在补发";
    const Text advice = RefusalAdvice(news.target.kind, news.reason);
    return name + "已一小时拒收: " + (advice.empty() ? news.reason.detail : advice);
}

OwnMessage ChannelMessage(const event::ChannelFailing& news, int64_t nowMs) {
    return Own(news.working ? "推送恢复" : "推送失败", ChannelText(news), nowMs);
}

// Hands the two message builders to the monitor as function pointers.
OwnWords OwnMessages() { return {.testPush = TestPushMessage, .channel = ChannelMessage}; }

Text NoHistoryYet(const Text& path, Language language) {
    return InLanguage(language, "还没有找到过爆料 (", "no reports found yet (") + path + ")";
}

Text RunningLine(const Text& folders, Language language) {
    // PELKO_VERSION must be a string literal, since it is joined to the literal before it at
    // compile time.
    return "pelko-monitor " PELKO_VERSION + Text(InLanguage(language, " 无窗口运行; ", " running without a window; ")) +
           folders;
}

// Where settings and state live and why: when both are one folder it is named once, else each is
// named; `why` comes from the folder's source.
Text FoldersInUse(const DataFolders& folders, Language language) {
    const bool en = language == Language::English;
    const char* why = "";
    switch (folders.source) {
        case FolderSource::Option: why = en ? "given by --dir" : "由 --dir 指定"; break;
        case FolderSource::Environment: why = en ? "given by PELKO_DIR" : "由 PELKO_DIR 指定"; break;
        case FolderSource::Program: why = en ? "beside the program" : "在程序旁边"; break;
        case FolderSource::UserFolders: why = en ? "the user's config and state folders" : "用户的配置和状态文件夹"; break;
    }
    const Text config = DisplayPath(folders.config), state = DisplayPath(folders.state);
    const Text source = Text(" (") + why + ")";
    if (folders.config == folders.state) return (en ? "data folder " : "数据文件夹 ") + config + source;
    if (en) return "settings in " + config + ", state in " + state + source;
    return "设置在 " + config + ", 状态在 " + state + source;
}

// English only; when the folder was not named by the user the text adds that settings and pushed
// reports cannot be kept.
Text FolderNotMade(const Text& folder, bool named) {
    return "cannot create the folder " + DisplayPath(folder) +
           (named ? "" : "; settings and reports pushed cannot be kept");
}

Text KeepingSettings(const Text& why, Language language) {
    return why + InLanguage(language, ": 沿用之前读到的设置", ": keeping the settings read before");
}

Text ConfigGone(const Text& path, Language language) { return path + InLanguage(language, " 不见了", " is gone"); }

Text ConfigWithoutSection(const Text& path, Language language) {
    return path + InLanguage(language, " 里没有 [Pelko] 一节", " has no section [Pelko]");
}

// `testPush` picks whether the refusal meant nothing was sent or monitoring did not start.
Text RefusedConfig(const Text& refusal, bool testPush, Language language) {
    if (language == Language::Chinese) return refusal + (testPush ? " 什么也没有发送。" : " 没有开始。");
    return refusal + (testPush ? "; nothing sent" : "; not started");
}

Text PriceIgnored(const Text& problem, Language language) {
    return problem + InLanguage(language, " (不限价格)", " (no highest price is applied)");
}

// The English problem text does not yet say the lines are skipped, so the suffix adds it, worded
// for a test push or for monitoring.
Text LinesSkipped(const Text& problem, bool testPush, Language language) {
    if (language == Language::Chinese) return problem;  // "不会推送" is said already
    return problem + (testPush ? " (those lines are not sent to)" : " (those lines are not pushed to)");
}

}  // namespace pelko::words
