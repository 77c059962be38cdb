/*
 * Takes and releases the lock file that keeps a second monitor off a state folder. Acquire keeps
 * the handle and path only when the lock is truly held, so Release unlocks only then.
 */
#include "monitor/instance_lock.h"

#include "config/paths.h"

namespace pelko {

Text InstanceLockPath(const Text& folder) { return JoinPath(folder, "pelko-monitor.lock"); }

bool InstanceLock::Acquire() {
    const Text path = InstanceLockPath(folder_);
    if (held_ && path == path_) return true;
    // A lock held on another path is let go before this one is tried.
    Release();
    os::LockHandle handle = -1;
    switch (os::LockFileExclusive(path, handle)) {
        case os::LockResult::Held:
            handle_ = handle;
            held_ = true;
            path_ = path;
            return true;
        case os::LockResult::Busy: return false;
        case os::LockResult::Unavailable: return true;
    }
    return true;
}

void InstanceLock::Release() {
    if (held_) os::UnlockFile(handle_);
    held_ = false;
    handle_ = -1;
    path_.clear();
}

}  // namespace pelko
