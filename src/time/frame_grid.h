#pragma once

#include <cstdint>

#include "time/frame_rate.h"
#include "time/time_zone.h"
#include "time/timecode.h"

namespace tallyhive {

// The frames of a sequence at `rate`: frame 0 begins at the session instant `origin`, a whole second,
// and frame n one frame time (1/fps, 1001/1000 longer at the NTSC rates) after frame n - 1. Every
// sequence writer puts a placed start on `frameAt` of it, and every label of a placed start is read
// from that same frame, so the two never disagree.
struct FrameGrid {
    double origin = 0;  // session time (seconds since 1970) of frame 0, on a whole second
    FrameRate rate{};

    // The frame nearest to session time `t`, halves away from zero; NaN gives 0 and instants beyond
    // the 64-bit range of frames saturate.
    int64_t frameAt(double t) const;

    // The time-of-day timecode of `frame`'s first instant in `zone`, read as MasterTime::timeOfDay
    // reads an instant (whole seconds of the day, then the nominal frame within the second, never
    // drop-frame) but counted in whole numbers, so that no product of doubles can land it a frame
    // short. At 50 and 59.94 fps two frames share a timecode frame, as on a camera's display.
    Timecode timeOfDay(int64_t frame, const TimeZone& zone) const;

    // timeOfDay of the frame that `t` is placed on.
    Timecode timeOfDayAt(double t, const TimeZone& zone) const { return timeOfDay(frameAt(t), zone); }

    bool operator==(const FrameGrid&) const = default;
};

}  // namespace tallyhive
