// Breaking off web requests from another thread: a stop click, a closing
// window or a stop signal must not wait for a slow or silent server.  Every
// request runs under the stop token its caller gives it (VisitRoute);
// stopping the token breaks off the requests in flight under it at once and
// fails every later one ("cancelled"), and ends the waits on it.  Tokens are
// owned by whoever runs the work: one per monitoring run, one per test push.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace pelko {

class CancelScope;

class StopToken {
public:
    StopToken() = default;
    StopToken(const StopToken&) = delete;
    StopToken& operator=(const StopToken&) = delete;

    // Any thread; once stopped, a token stays stopped.
    void Stop();
    bool Stopped() const;
    // Sleeps until `milliseconds` have passed, the token is stopped or
    // nudged; true when it was stopped.  Uses no processor time while it sleeps.
    bool WaitFor(int64_t milliseconds) const;
    // Any thread: ends the wait under way (or the next one) early, without a
    // stop: there is work for the waiting thread.
    void Nudge();

private:
    friend class CancelScope;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopped_ = false;
    mutable bool nudged_ = false;
    mutable std::vector<CancelScope*> scopes_;  // the requests in flight under it
};

// For transports: while it lives, a stop of `token` calls `breakOff` (on the
// stopping thread, at most once).  Cancelled() tells whether that happened
// or the token was stopped already when the scope was made.  A null token
// never stops.
class CancelScope {
public:
    CancelScope(const StopToken* token, std::function<void()> breakOff);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
    bool Cancelled() const;

private:
    friend class StopToken;
    const StopToken* token_;
    std::function<void()> breakOff_;
    bool cancelled_ = false;  // guarded by the token's lock
};

}  // namespace pelko
