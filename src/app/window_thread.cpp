#include "app/window_thread.h"

#include "config/chrono.h"

namespace pelko {

WindowThread::WindowThread(std::function<void()> wake) : wake_(std::move(wake)) {}

void WindowThread::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        jobs_.push_back(std::move(fn));
        changed_.notify_all();
    }
    wake_();
}

void WindowThread::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void WindowThread::DrainUntil(const std::function<bool()>& done) {
    for (;;) {
        Drain();
        if (done()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        // `done` may turn true without a job (a thread that ends): look again now and then.
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !jobs_.empty(); });
    }
}

void WindowThread::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    jobs_.clear();
}

}  // namespace pelko
