#pragma once

#include <cstdint>

#include "time/timecode.h"

namespace tallyhive {

// The start timecode of a QuickTime timecode track: the first sample's frame number at the sample
// description's frames-per-second counter. Counters above 30 a second are counted in pairs, as the
// rest of the system counts 50 and 60 fps timecode (FrameRate::tcBase), so the frames field stays
// below the counting base.
inline Timecode movieTimecode(uint32_t frameNumber, uint32_t quanta, bool dropFrame) {
    if (quanta > 30) return Timecode::fromFrameCount(frameNumber / 2, quanta / 2, dropFrame);
    return Timecode::fromFrameCount(frameNumber, quanta, dropFrame);
}

}  // namespace tallyhive
