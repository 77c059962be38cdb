#include "app/window_front.h"

#include "app/settings.h"
#include "app/words.h"

namespace pelko {

namespace {

const char kIdleCaption[] = "开始监控";
const char kBusyCaption[] = "停止监控";

// Locked while monitoring runs, so the settings a run took stay what the window shows.
constexpr Control kLockedControls[] = {
    Control::编辑框_关键词, Control::编辑框_扫描数量, Control::编辑框_间隔时间, Control::编辑框_分割符号,
    Control::编辑框_推送,   Control::按钮_保存设置,   Control::按钮_恢复默认,   Control::编辑框_Server酱,
    Control::编辑框_钉钉加签, Control::编辑框_更多推送, Control::按钮_测试推送, Control::编辑框_排除词, Control::编辑框_最高价格,
    Control::选择框_首轮不推, Control::编辑框_免打扰, Control::选择框_开机启动,  // applied by 保存设置, itself locked
};

}  // namespace

WindowFront::WindowFront(Window& window, WindowThread& thread, StatusLine& status, const Text& folder,
                         Text configPath, std::vector<MonitorObserver*> views, Transport* transport)
    : window_(window),
      thread_(thread),
      status_(status),
      configPath_(std::move(configPath)),
      views_(std::move(views)),
      monitor_(hop_, folder, transport) {}

void WindowFront::ShowMonitoring(bool monitoring) {
    window_.SetCaption(Control::按钮_开始监控, monitoring ? kBusyCaption : kIdleCaption);
    for (Control c : kLockedControls) window_.SetEnabled(c, !monitoring);
    // A test push under way keeps its button until it is done.
    if (monitor_.TestPushRunning()) window_.SetEnabled(Control::按钮_测试推送, false);
    status_.SetMonitoring(monitoring);
}

void WindowFront::ToggleMonitoring() {
    if (monitor_.Running()) {
        monitor_.Stop();
        ShowMonitoring(false);
    } else if (const Text problem = SettingsProblem(window_); !problem.empty()) {
        window_.ShowMessage(problem + "\n\n" + words::MonitoringNotStarted());
    } else if (MonitorSettings settings = SettingsFromBoxes(window_, configPath_);
               monitor_.Start(settings, {.reload = [settings, path = configPath_]() mutable {
                                  // The boxes stay locked while it runs; the services and the
                                  // time limits follow edits of config.ini from the next pass on.
                                  ReadServiceSettings(path, settings);
                                  return settings;
                              }})) {
        ShowMonitoring(true);
        // A pause box that holds none runs with the default pause, said on the line.
        status_.SetRunNote(IntervalProblem(window_));
        // Said, and watched as typed: the user may well mean it.
        if (const Text doubts = KeywordDoubts(window_, false); !doubts.empty())
            window_.ShowMessage(doubts + "\n\n" + words::MonitoringStartedAnyway());
    }
}

void WindowFront::TestPush() {
    const MonitorSettings settings = SettingsFromBoxes(window_, configPath_);
    if (!monitor_.TestPush(settings.push, settings.limits)) return;
    if (settings.push.any()) window_.SetEnabled(Control::按钮_测试推送, false);
}

void WindowFront::Resend(const HistoryEntry& entry) {
    const std::vector<TargetAddress> set = TargetsOf(SettingsFromBoxes(window_, configPath_).push);
    std::vector<PushTarget> every;
    for (const TargetAddress& to : set) every.push_back(to.target);
    // Routed as a report of its keyword would be now.
    const std::vector<PushTarget> again = ResendTargets(entry, set);
    TextArray names;
    for (const PushTarget& t : again) names.push_back(TargetName(t));
    if (again.empty() && !ResendTargets(entry, every).empty()) status_.Note(words::NoTargetTakes(entry.keyword));
    else if (again.empty()) status_.Note(words::NothingToResend());
    else if (!monitor_.Resend(entry.item, again)) status_.Note(words::ResendRefused());
    else status_.Note(words::Resent(monitor_.Running(), names));
}

void WindowFront::Close() {
    thread_.Close();
    monitor_.Shutdown();
}

void WindowFront::OnEvent(const MonitorEvent& event) {
    status_.OnEvent(event);
    views_.OnEvent(event);
    std::visit(Overloaded{
                   [&](const event::Refused& e) { window_.ShowMessage(words::Refused(e)); },
                   // A run that ended by itself (a stop click has shown it already).
                   [&](const event::RunEnded&) {
                       if (!monitor_.Running()) ShowMonitoring(false);
                   },
                   [&](const event::TestPushDone&) {
                       window_.SetEnabled(Control::按钮_测试推送, !monitor_.Running());
                   },
                   [](const auto&) {},
               },
               event);
}

}  // namespace pelko
