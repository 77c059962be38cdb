#include "app/words.h"

#include <cstdio>
#include <ctime>

#include "app/failure_text.h"
#include "config/paths.h"
#include "monitor/deliveries.h"
#include "monitor/outbox.h"
#include "notify/push.h"
#include "textutil/clock_os.h"

namespace pelko::words {

namespace {

Text FileName(RunFile file) { return file == RunFile::Store ? Text(kStoreName) : Text(kOutboxName); }

// A moment to come: the time alone today, with the date otherwise.
Text AtText(int64_t unixMs) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const Text day = LocalTime(now, true).substr(0, 10);
    const Text at = LocalTime(unixMs / 1000, true);
    return at.substr(0, 10) == day ? at.substr(11) : at;
}

Text Ago(int64_t ms) {
    const int64_t minutes = ms / 60000;
    if (minutes < 1) return ToText(ms / 1000) + " s";
    if (minutes < 120) return ToText(minutes) + " min";
    return ToText(minutes / 60) + " h";
}

// What to do about a refusal, after the line's facts; empty when nothing is known.
Text Advice(const PushTarget& target, const Text& reason) {
    Text advice = RefusalAdvice(target.kind, reason);
    // A server error is the service's own trouble, whichever the service,
    // as the window says it (with the host, where the line names one).
    if (advice.empty() && TextStartsWith(reason, "HTTP 5"))
        advice = (target.host.empty() ? Text("the service") : HostOf(target.host)) +
                 " had trouble on its side; it is tried again later";
    return advice.empty() ? Text() : " (" + advice + ")";
}

Text ReportText(const FeedItem& item) { return "[" + item.article_mall + "] " + item.article_title; }

Text PassLine(const PassSummary& s) {
    Text asked;
    for (const Text& k : s.askedKeywords) asked += (asked.empty() ? "" : ", ") + k;
    return "pass: keywords " + ToText(s.keywords) + " (" + asked + ")" +
           (s.failedKeywords ? ", failed " + ToText(s.failedKeywords) : Text()) +
           (s.restingKeywords ? ", resting " + ToText(s.restingKeywords) : Text()) + ", rows " + ToText(s.rows) +
           ", new reports " + ToText(s.newReports) + ", accepted " + ToText(s.accepted) + ", waiting " +
           ToText(s.waiting);
}

}  // namespace

Text Trouble(const event::Trouble& t) {
    using Problem = event::Trouble::Problem;
    switch (t.problem) {
        case Problem::None: return {};
        case Problem::UnreadableEntries: {
            Text sections;
            for (const Text& s : t.entries) sections += (sections.empty() ? "" : ", ") + s;
            return FileName(t.file) + " 里有读不懂的条目, 原样留在文件里没有发送: [" + sections + "]";
        }
        case Problem::Unwritable:
            // While the outbox cannot be written the deliveries wait in memory too.
            return FileName(t.file) + " 写不进去 (磁盘满或不可写): " +
                   (t.file == RunFile::Outbox ? "新爆料的推送和标记暂存在内存里, 请腾出空间, 别关掉程序"
                                              : "新爆料的标记暂存在内存里, 请腾出空间");
    }
    return {};
}

Text Refused(const event::Refused& r) { return "这个文件夹已有另一个监控在运行，请先停止它：\n" + r.folder; }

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
                case ReportVerdict::Push: break;
            }
            return "已过滤";
    }
    return "";
}

Text LinkNotOpened(const Text& url, bool web) {
    return web ? "没能打开浏览器。请把链接复制到浏览器里打开:\n" + url : "这条爆料的链接不是网页地址, 没有打开:\n" + url;
}

Text TargetLinesProblem(const std::vector<TargetLineProblem>& problems) {
    if (problems.empty()) return {};
    Text text = "更多推送里有" + ToText(static_cast<int>(problems.size())) + "行不能用, 不会推送:";
    for (const TargetLineProblem& p : problems) {
        Text why = p.kindSays;
        if (p.why == TargetLineProblem::Why::Unknown) why = "不是认得的推送地址 (各种写法见 README 的推送地址表)";
        else if (p.why == TargetLineProblem::Why::Twice) why = "与前面的一行是同一个推送目标";
        text += "\n第" + ToText(p.number) + "行 " + p.shown + ": " + why;
    }
    return text;
}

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

Text PassFacts(bool monitoring, const Text& clock, const PassSummary& s, int waiting) {
    Text line = (monitoring ? Text() : Text("已停止 ")) + clock + " 关键词" + ToText(s.keywords);
    if (s.failedKeywords) line += "(失败" + ToText(s.failedKeywords) + ")";
    return line + " 查到" + ToText(s.rows) + " 新" + ToText(s.newReports) + " 送达" + ToText(s.accepted) + " 待发" +
           ToText(waiting);
}

Text Querying() { return " 查询中…"; }
Text NextPassIn(int64_t seconds) { return " 下轮" + Duration(seconds); }
Text TestPushSending() { return "测试推送: 发送中…"; }

Text TestPushAnswer(const Text& who, bool accepted, const Text& why) {
    return "测试推送 " + who + (accepted ? Text(" 已送达") : ": " + why);
}

Text TestPushNoTarget() { return "测试推送: 钉钉、Server酱和更多推送都未填写"; }
Text TestPushSummary(size_t targets, int failed) {
    return "测试推送 " + ToText(static_cast<int>(targets)) + "个目标: " +
           (failed ? ToText(failed) + "个失败 (详情里有每个的回答)" : Text("全部已送达"));
}
Text TestMessageRefused(const Text& reason) {
    return "服务拒收了这条测试消息, 但地址和令牌是对的, 爆料照常推送 (" + reason + ")";
}
Text KeywordFailure(const Text& keyword, const Text& why) { return "列表 " + keyword + ": " + why; }
Text DeliveryFailure(const Text& name, const Text& why) { return name + ": " + why; }
Text GaveUp(const Text& name, const Text& why) { return name + ": 一天未送达, 已放弃: " + why; }

Text HeldUntil(const Text& name, const Text& clock, const Text& why) {
    return name + ": 暂停到 " + clock + " (" + why + ")";
}

Text NoTarget() { return "未设推送目标, 新爆料只记下"; }
Text NoTargetDetails() { return "未设推送目标: 新爆料只记下, 不推送。请填写钉钉推送、Server酱或更多推送。"; }
Text NothingFailed() { return "没有失败。"; }

Text SettingsSaved(const Text& path) { return "设置已保存到 " + path; }
Text UnwatchedKeywords(const TextArray& keywords) {
    if (keywords.empty()) return {};
    Text names;
    for (const Text& k : keywords) names += (names.empty() ? "" : "、") + k;
    return "推送目标所列的关键词 " + names + " 不在关键词里, 不会有爆料推送给它";
}
Text QuietHoursProblem(const Text& typed) {
    return "免打扰 \"" + typed + "\" 应写成 开始-结束 的时刻, 如 23:00-07:30, 留空则不免打扰。";
}
Text BoxOptionsProblem(const char* box, const Text& problem) {
    return Text(box) + " \"|\" 后面的选项不能用, 不会推送: " + problem;
}
Text AskSaveOnClose() { return "设置改过了, 还没有保存。关闭前要保存吗?"; }
TextArray SaveOnCloseAnswers() { return {"保存(&S)", "不保存(&N)", "取消"}; }
Text AskRestoreDefaults(const TextArray& boxes) {
    Text names;
    for (const Text& b : boxes) names += (names.empty() ? "" : "、") + b;
    return "恢复默认会清空" + names + "里填写的内容 (令牌、密钥和推送目标), 清空后只能重新填写。\n要恢复默认吗?";
}
TextArray RestoreDefaultsAnswers() { return {"恢复默认(&R)", "取消"}; }
Text PriceNotSaved(const Text& problem) { return problem + "\n\n设置没有保存。"; }
Text MonitoringNotStarted() { return "监控没有开始: 请先改好上面所说的, 再按开始监控。"; }
Text ScanCountProblem(const Text& typed) {
    return "扫描数量 \"" + typed + "\" 不是从 1 起的整数: 请填写每个关键词要查的爆料条数 (如 1 或 20)。";
}
Text ScanCountWarning(const Text& typed) {
    return "扫描数量 \"" + typed + "\" is no whole number from 1 up: the list answers with as many reports as it "
           "chooses";
}
Text NoKeyword() { return "关键词是空的: 请在关键词框里填写要监控的词, 几个词之间用分割符号隔开。"; }

Text NoticeTitle(const FeedItem& item) {
    Text title = "新爆料";
    if (!item.article_mall.empty()) title += " [" + item.article_mall + "]";
    if (!TrimText(item.article_price).empty()) title += " " + TrimText(item.article_price);
    return title;
}

Text BurstTitle(size_t count) { return "新爆料 " + ToText(static_cast<int>(count)) + " 条"; }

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

Line HeadlessLine(const MonitorEvent& event) {
    using Tone = Line::Tone;
    return std::visit(
        Overloaded{
            [](const event::PassDone& e) { return Line{PassLine(e.summary)}; },
            [](const event::Trouble& e) {
                if (e.problem == event::Trouble::Problem::None) return Line{"the files are written again"};
                return Line{Trouble(e), Tone::Error};
            },
            [](const event::NoPushTarget&) { return Line{"no push target set: new reports are only remembered"}; },
            [](const event::KeywordFailed& e) {
                return Line{"keyword failed: " + e.keyword + ": " + e.reason, Tone::Warning};
            },
            [](const event::NewReport& e) {
                const FeedItem& item = e.item;
                return Line{"new: [" + item.article_mall + "] " + item.article_title + " " + item.article_subtitle +
                            " " + item.article_url +
                            (e.verdict == ReportVerdict::Push ? Text()
                                                              : Text(" (not pushed: ") + VerdictWord(e.verdict) + ")")};
            },
            [](const event::DeliveryFailed& d) {
                return Line{"delivery failed: " + TargetName(d.target) + " " + ReportText(d.item) + ": " + d.reason +
                                "; retry " + (d.retryAtMs ? "at " + AtText(d.retryAtMs) : Text("at the next pass")) +
                                Advice(d.target, d.reason),
                            Tone::Warning};
            },
            [](const event::Delivered& d) {
                if (!d.late) return Line{};
                return Line{"late delivery: " + TargetName(d.target) + " " + ReportText(d.item) + " (" +
                            Ago(WallClockMs() - d.queuedMs) + " after it was found, try " + ToText(d.tries) + ")"};
            },
            [](const event::GaveUp& d) {
                return Line{"given up: " + TargetName(d.target) + " " + ReportText(d.item) +
                                " not delivered within 24 h (tries: " + ToText(d.tries) + "; last: " + d.reason + ")" +
                                Advice(d.target, d.reason),
                            Tone::Error};
            },
            [](const event::Held& e) {
                return Line{"holding " + TargetName(e.target) + " until " + AtText(e.untilMs) + ": " + e.reason +
                            Advice(e.target, e.reason)};
            },
            [](const auto&) { return Line{}; },
        },
        event);
}

std::vector<Line> TestPushLines(const std::vector<pelko::TestPushAnswer>& answers) {
    using Tone = Line::Tone;
    std::vector<Line> lines;
    for (bool accepted : {false, true}) {
        for (const pelko::TestPushAnswer& a : answers) {
            if (a.accepted != accepted) continue;
            if (a.accepted) lines.push_back({"test push: " + a.who + " accepted"});
            else if (a.messageOnly)
                lines.push_back({"test push: " + a.who + ": the test message was refused, but the address and token "
                                 "work and reports go through (" + a.reason + ")",
                                 Tone::Warning});
            else lines.push_back({"test push: " + a.who + ": " + a.reason + Advice(a.target, a.reason), Tone::Error});
        }
    }
    return lines;
}

Text TestPushNoTargetLine(const Text& configPath) {
    return "test push: no push target set in " + configPath + " (推送, Server酱 or 更多推送)";
}

Text StoppedOnRequest(int waiting) {
    if (waiting == 0) return "stopped on request; no delivery waits";
    return "stopped on request; " + ToText(waiting) + (waiting == 1 ? " delivery waits" : " deliveries wait") + " in " +
           kOutboxName + " for the next start";
}

Text NothingToDo(const Text& path, bool missing, bool noKeyword, bool noTarget) {
    const Text targets = "a push target (推送= for DingTalk, Server酱= or a line of 更多推送=)";
    if (missing) return "not started: there is no config.ini at " + path + "; write one with 关键词= and " + targets;
    const Text lacks = noKeyword && noTarget ? "no keyword and no push target"
                       : noKeyword           ? "no keyword"
                                             : "no push target";
    const Text fill = noKeyword && noTarget ? "关键词= and " + targets : noKeyword ? Text("关键词=") : targets;
    return "not started: " + path + " sets " + lacks + "; fill in " + fill;
}

Text HistoryLine(const HistoryEntry& e) {
    Text states;
    for (const PushTarget& t : kBoxes) {
        const int i = BoxIndex(t);
        states += Text(states.empty() ? "" : ", ") + TargetName(t) + " " + StateWord(e.state[i]);
        if (e.state[i] == DeliveryState::Filtered) states += Text(" (") + VerdictWord(e.verdict) + ")";
        if (!e.reason[i].empty() && e.state[i] != DeliveryState::Accepted) states += " (" + e.reason[i] + ")";
    }
    for (const TargetRecord& r : e.more) {
        states += ", " + TargetName(r.target) + " " + StateWord(r.state);
        if (!r.reason.empty() && r.state != DeliveryState::Accepted) states += " (" + r.reason + ")";
    }
    return LocalTime(e.foundMs / 1000, true) + " " + e.keyword + " " + ReportText(e.item) + " " + e.item.article_price +
           " | " + states + " | " + e.item.article_url;
}

}  // namespace pelko::words
