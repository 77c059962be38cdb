// Opening a report's link in the user's default browser.
#pragma once

#include "textutil/text.h"

namespace pelko {

// Hands an http or https address to the desktop's opener (xdg-open on
// Linux, the shell on Windows) without waiting for it.  False, and nothing
// started, for any other kind of address or when the opener cannot start.
bool OpenLink(const Text& url);

// True for the addresses OpenLink hands on: http:// or https:// and no
// control characters.
bool IsWebLink(const Text& url);

}  // namespace pelko
