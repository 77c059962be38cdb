// The window's front of the monitor: the click handlers that start and stop
// it and send a test push, and the observer that shows what it does.  The
// captions and the locked controls follow the monitor's state; the core
// never sees a control.
#pragma once

#include "app/status_line.h"
#include "app/window.h"
#include "app/window_thread.h"
#include "monitor/monitor.h"

namespace pelko {

class WindowFront : public MonitorObserver {
public:
    // `thread` carries the monitor's events to the window thread; the
    // status line and then `views` (the list, the desktop notices) hear them.
    // The monitor works on the state folder `folder`, through `transport`
    // (none: one of its own); its services and time limits come from the
    // config.ini at `configPath`.
    WindowFront(Window& window, WindowThread& thread, StatusLine& status, const Text& folder, Text configPath,
                std::vector<MonitorObserver*> views = {}, Transport* transport = nullptr);
    ~WindowFront() override { Close(); }

    // Window thread: the click on 按钮_开始监控.  Starting and stopping show
    // at once; a stop also ends the pause and the requests in flight.
    void ToggleMonitoring();
    // Window thread: the click on 按钮_测试推送, with the boxes as they are.
    void TestPush();
    // Window thread: 重新推送 on a row of the list, with the boxes as they are.
    void Resend(const HistoryEntry& entry);
    // Window thread: the window is going.  Events are no longer shown; the
    // run and any test push are stopped and waited for, so every mark and
    // outbox entry being written is written.
    void Close();

    bool Monitoring() const { return monitor_.Running(); }

    // Window thread (through `thread`).
    void OnEvent(const MonitorEvent& event) override;

private:
    void ShowMonitoring(bool monitoring);

    Window& window_;
    WindowThread& thread_;
    StatusLine& status_;
    const Text configPath_;
    FanOutObserver views_;
    WindowThreadObserver hop_{*this, thread_};
    Monitor monitor_;
};

}  // namespace pelko
