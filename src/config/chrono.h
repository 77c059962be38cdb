// std::chrono for the whole program.  <chrono> itself does not compile with
// the code page 936 literal charset (its C++20 part holds a micro sign), but
// <thread> brings in the durations and clocks without that part.
#pragma once

#include <cstdint>
#include <thread>

namespace pelko {

// The wall clock, in milliseconds since the Unix epoch.
inline int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace pelko
