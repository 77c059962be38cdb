// Carrying the monitor's events over to the window thread.  The toolkits
// allow their widgets to be touched from one thread only; the monitor's
// threads never wait for the window, they only queue work for it here.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "monitor/observer.h"

namespace pelko {

// The work waiting for the window thread.  `wake` asks the window thread,
// from any thread, to call Drain soon; each backend does that through its
// own event loop.
class WindowThread {
public:
    explicit WindowThread(std::function<void()> wake);
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Any thread: queues `fn` without waiting for it; nothing once closed.
    void Post(std::function<void()> fn);
    // Window thread: runs every queued call.
    void Drain();
    // The window is going: queued calls are dropped and later ones ignored.
    void Close();

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
};

// Hands every event of the monitor, as a copy, to an observer that lives on
// the window thread.
class WindowThreadObserver : public MonitorObserver {
public:
    WindowThreadObserver(MonitorObserver& target, WindowThread& thread) : target_(target), thread_(thread) {}
    void OnEvent(const MonitorEvent& event) override {
        thread_.Post([&t = target_, event] { t.OnEvent(event); });
    }

private:
    MonitorObserver& target_;
    WindowThread& thread_;
};

}  // namespace pelko
