/*
 * Decides which addresses OpenLink may hand on: http or https in any letter case, with no control
 * characters.
 */
#include "app/open_link.h"

namespace pelko {

bool IsWebLink(const Text& url) {
    const Text lower = ToLowerText(url.substr(0, 8));
    if (!TextStartsWith(lower, "http://") && !TextStartsWith(lower, "https://")) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace pelko
