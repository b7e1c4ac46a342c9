#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "time/frame_rate.h"

namespace tallyhive {

// SMPTE ST 12-1 timecode digits. `dropFrame` matters only at a counting base of 30.
struct Timecode {
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t frames = 0;
    bool dropFrame = false;

    // Four fields split at ':', ';' or '.' (empty pieces dropped, unreadable pieces dropped); drop-frame
    // when the third character from the end is ';' or '.'. Absent unless exactly four fields remain
    // within 23:59:59:59. A field with a minus sign is refused: no camera shows one, and refusing it
    // keeps every parsed timecode within a day.
    static std::optional<Timecode> parse(std::string_view text);

    // "HH:MM:SS:FF", ';' before the frames when drop-frame.
    std::string string() const;

    // Frames since 00:00:00:00 at `base` (drop-frame numbering only at base 30). A base below 1 counts
    // as 1; the sum saturates instead of overflowing on fields no parser makes.
    int64_t frameCount(int64_t base) const;
    static Timecode fromFrameCount(int64_t frameCount, int64_t base, bool dropFrame);

    // Real seconds since 00:00:00:00 at `rate`, and back (negative or NaN seconds count as 0).
    double secondsAt(const FrameRate& rate) const;
    static Timecode fromSeconds(double seconds, const FrameRate& rate, bool dropFrame);

    bool operator==(const Timecode&) const = default;
};

// Real seconds of one day of timecode counted at `rate`: 86400, or 86486.4 at the 1000/1001 rates, whose
// frames run slow. A drop-frame day (base 30 only) numbers 2592 fewer frames: 86399.9136 s at 29.97.
double timecodeDayLength(const FrameRate& rate, bool dropFrame = false);

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::Timecode> {
    size_t operator()(const tallyhive::Timecode& tc) const noexcept {
        size_t h = std::hash<int64_t>{}(tc.hours);
        for (int64_t field : {tc.minutes, tc.seconds, tc.frames})
            h = h * 1000003u ^ std::hash<int64_t>{}(field);
        return h * 2 + (tc.dropFrame ? 1 : 0);
    }
};
