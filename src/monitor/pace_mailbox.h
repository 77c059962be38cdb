// Where a test push made while another process runs the folder (a service,
// or the window) leaves the messages it sent, so that they count in the
// targets' paces as that run keeps them: a small journal beside the outbox
// that the run empties into its paces at its next round.
#pragma once

#include <functional>
#include <vector>

#include "monitor/deliveries.h"

namespace pelko {

// The mailbox beside an outbox file.
Text PaceMailboxPath(const Text& outboxPath);

// Appends the notes, on the disk before it returns; false when they could
// not be left (then the run never learns of them).
bool PostPaceNotes(const Text& outboxPath, const std::vector<PaceNote>& notes);

// Hands what waits to `keep`, and empties the mailbox once `keep` says the
// notes are kept (in the outbox, on the disk).  Nothing to take costs one
// look at the file; a writer at work leaves them for the next round.
void TakePostedPaceNotes(const Text& outboxPath, const std::function<bool(const std::vector<PaceNote>&)>& keep);

}  // namespace pelko
