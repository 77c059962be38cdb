#include "app/stop_signal.h"

#include <mutex>

namespace pelko {

namespace {

// The work a stop does; run and dropped under the lock, so that
// DropStopHandler never returns while it runs.  Process-wide, as the
// signal that starts it is.
std::mutex g_onStopMutex;
std::function<void()> g_onStop;

}  // namespace

void SetStopWork(std::function<void()> onStop) {
    std::lock_guard<std::mutex> lock(g_onStopMutex);
    g_onStop = std::move(onStop);
}

void RunStopWork() {
    std::lock_guard<std::mutex> lock(g_onStopMutex);
    std::function<void()> onStop = std::move(g_onStop);
    g_onStop = nullptr;
    if (onStop) onStop();
}

void DropStopHandler() { SetStopWork({}); }

}  // namespace pelko
