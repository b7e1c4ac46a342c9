#pragma once

// Readable failure messages for the project's value types.

#include <ostream>

#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

inline void PrintTo(const Timecode& tc, std::ostream* os) { *os << tc.string(); }
inline void PrintTo(const FrameRate& rate, std::ostream* os) { *os << rate.label() << "(" << rate.timebase << ")"; }

}  // namespace tallyhive
