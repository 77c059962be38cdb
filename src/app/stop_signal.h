// How a windowless run is told to end: SIGINT/SIGTERM on POSIX, the console's
// Ctrl+C, Ctrl+Break and close events on Windows.
#pragma once

#include <cstdint>
#include <functional>

namespace pelko {

// `onStop` runs once when the stop comes, on an ordinary thread (not in a
// signal handler), while the monitor may be blocked in a request.
void InstallStopHandler(std::function<void()> onStop = {});
// For the backends: keep the work a stop does, and run it once (any thread).
void SetStopWork(std::function<void()> onStop);
void RunStopWork();

// From now on a stop runs nothing (`onStop` may refer to what is going away);
// waits for an `onStop` that is running.
void DropStopHandler();
bool StopRequested();

}  // namespace pelko
