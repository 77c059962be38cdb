/*
 * A mutex-guarded queue of calls for the window thread: Post appends and then calls wake outside
 * the lock, Drain runs them, Close drops them.
 */
#include "app/window_thread.h"

namespace pelko {

WindowThread::WindowThread(std::function<void()> wake) : wake_(std::move(wake)) {}

void WindowThread::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        jobs_.push_back(std::move(fn));
    }
    wake_();
}

void WindowThread::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while a job runs, so the job may Post more without deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}

void WindowThread::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    jobs_.clear();
}

}  // namespace pelko
