#include "http/cancel.h"

#include <algorithm>
#include "config/chrono.h"

namespace pelko {

void StopToken::Stop() {
    // The lock is held while the scopes break off, so none of them is
    // destroyed under this thread.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    for (CancelScope* scope : scopes_) {
        scope->cancelled_ = true;
        if (scope->breakOff_) scope->breakOff_();
    }
    changed_.notify_all();
}

bool StopToken::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

bool StopToken::WaitFor(int64_t milliseconds) const {
    // Far beyond any pause the settings can ask for; the clock cannot overflow.
    constexpr int64_t kLongest = int64_t{1} << 40;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(std::clamp<int64_t>(milliseconds, 0, kLongest)),
                      [&] { return stopped_ || nudged_; });
    nudged_ = false;
    return stopped_;
}

void StopToken::Nudge() {
    std::lock_guard<std::mutex> lock(mutex_);
    nudged_ = true;
    changed_.notify_all();
}

CancelScope::CancelScope(const StopToken* token, std::function<void()> breakOff)
    : token_(token), breakOff_(std::move(breakOff)) {
    if (!token_) return;
    std::lock_guard<std::mutex> lock(token_->mutex_);
    cancelled_ = token_->stopped_;
    token_->scopes_.push_back(this);
}

CancelScope::~CancelScope() {
    if (!token_) return;
    std::lock_guard<std::mutex> lock(token_->mutex_);
    auto& scopes = token_->scopes_;
    scopes.erase(std::find(scopes.begin(), scopes.end(), this));
}

bool CancelScope::Cancelled() const {
    if (!token_) return false;
    std::lock_guard<std::mutex> lock(token_->mutex_);
    return cancelled_;
}

}  // namespace pelko
