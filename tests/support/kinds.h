// A kind of push service as the tests name it: by its key, as a line's short
// form and the files write it ("wecom").  The code names only the two kinds
// with a box of their own; the others are rows of the table.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "notify/target_kind.h"

namespace pelko::testing {

inline TargetKind KindOf(std::string_view key) {
    const Opt<TargetKind> kind = KindOfKey(key);
    if (!kind) throw std::invalid_argument("no kind of push service has the key " + std::string(key));
    return *kind;
}

}  // namespace pelko::testing
