// Opening a link on Linux: xdg-open, started on its own and not waited for.
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "app/open_link.h"
#include "textutil/codepage.h"

extern char** environ;

namespace pelko {

bool OpenLink(const Text& url) {
    if (!IsWebLink(url)) return false;
    const std::string utf8 = AnsiToUtf8(url);
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(utf8.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped beside the window, so no zombie is left behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace pelko
