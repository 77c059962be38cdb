// An observer of the monitor that keeps every event it hears, from any
// thread, and lets a test wait for the one it expects.
#pragma once

#include "config/chrono.h"
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "monitor/observer.h"

namespace pelko::testing {

class EventLog : public MonitorObserver {
public:
    void OnEvent(const MonitorEvent& event) override {
        if (onEvent) onEvent(event);
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    std::vector<MonitorEvent> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    // The events of one kind, in order.
    template <class E>
    std::vector<E> Of() const {
        std::vector<E> found;
        for (const MonitorEvent& e : events())
            if (const E* x = std::get_if<E>(&e)) found.push_back(*x);
        return found;
    }

    template <class E>
    size_t Count() const {
        return Of<E>().size();
    }

    // Waits until `n` events of kind E have come; false after `limit`.
    template <class E>
    bool WaitFor(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            size_t seen = 0;
            for (const MonitorEvent& e : events_) seen += std::holds_alternative<E>(e);
            return seen >= n;
        });
    }

    std::vector<PassSummary> passes() const {
        std::vector<PassSummary> out;
        for (const auto& p : Of<event::PassDone>()) out.push_back(p.summary);
        return out;
    }

    // Called on the monitor's thread before the event is kept.
    std::function<void(const MonitorEvent&)> onEvent;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<MonitorEvent> events_;
};

}  // namespace pelko::testing
