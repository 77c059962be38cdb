// One monitor per folder: a running monitor holds a lock on a file beside
// its store, so a second one on the same folder cannot push everything again.
#pragma once

#include <utility>

#include "storage/files_os.h"
#include "textutil/text.h"

namespace pelko {

class InstanceLock {
public:
    explicit InstanceLock(Text folder) : folder_(std::move(folder)) {}
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False only when another monitor holds the folder.  A folder where the
    // lock file cannot even be created (read-only, full) is not refused: the
    // monitor runs there without the lock, as it did before.  Held already
    // for the same folder: true at once.
    bool Acquire();
    void Release();
    bool held() const { return held_; }

private:
    bool held_ = false;
    os::LockHandle handle_ = -1;
    Text folder_;
    Text path_;
};

// The lock file of a state folder.
Text InstanceLockPath(const Text& folder);

}  // namespace pelko
