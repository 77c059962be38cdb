// Ctrl+C, Ctrl+Break and closing the console end a windowless run.  The
// handler runs on a thread of its own; an event wakes the sleeping monitor.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "app/stop_signal.h"

namespace pelko {

namespace {

// A console event reaches the process, not an object: its handler finds
// these and nothing else.
std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_stop.store(true);
        // The handler runs on a thread of its own: it may do the work itself.
        RunStopWork();
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
            // Windows ends the process when the handler returns; give the
            // monitor a moment to finish writing what it has.
            Sleep(2000);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void InstallStopHandler(std::function<void()> onStop) {
    SetStopWork(std::move(onStop));
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return g_stop.load(); }

}  // namespace pelko
