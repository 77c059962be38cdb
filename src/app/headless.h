// The monitor without a window, for servers and for tests.
#pragma once

#include "config/folder_choice.h"

namespace pelko {

struct HeadlessOptions {
    bool once = false;
};

// The exit status of a run with no keyword or no push target.
inline constexpr int kNothingToDo = 7;

int RunHeadless(const DataFolders& folders, const HeadlessOptions& options);

// Sends the test message to every target config.ini sets and prints each
// answer.  Returns the exit status: non-zero when a target did not take it.
int RunTestPush(const DataFolders& folders);

// Prints the last `count` reports of the history file, newest first, with
// where each push target stands.  Returns the exit status.
int PrintHistory(const DataFolders& folders, int count);

}  // namespace pelko
