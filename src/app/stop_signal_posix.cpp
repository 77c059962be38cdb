#include "app/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <thread>


namespace pelko {

namespace {

// A signal reaches the process, not an object: its handler may touch
// nothing but these.
std::atomic<bool> g_stop{false};
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    g_stop.store(true);
    if (g_pipe[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = write(g_pipe[1], &c, 1);
    }
}

}  // namespace

void InstallStopHandler(std::function<void()> onStop) {
    const bool watch = static_cast<bool>(onStop);
    SetStopWork(std::move(onStop));
    if (g_pipe[0] < 0 && pipe(g_pipe) == 0) {
        for (int fd : g_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (watch && g_pipe[0] >= 0) {
        // The handler may only write the pipe; this watcher does the rest.
        std::thread([] {
            struct pollfd p {g_pipe[0], POLLIN, 0};
            while (poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            RunStopWork();
        }).detach();
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // A second signal takes the default action: a stuck run can still be killed.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool StopRequested() { return g_stop.load(); }

}  // namespace pelko
