#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// A video frame rate: a whole `timebase`, slowed by 1000/1001 when `ntsc` (23.976, 29.97, 59.94).
struct FrameRate {
    int64_t timebase = 25;
    bool ntsc = false;

    // The double nearest to 1000/1001.
    static constexpr double ntscFactor = 0.999000999000999;

    // Real frames per second.
    double fps() const { return static_cast<double>(timebase) * (ntsc ? ntscFactor : 1.0); }
    // Timecode counting base: 50 and 60 fps count as 25 and 30 timecode frames. Never below 1: a session
    // log may carry any timebase, and a rate of 0 or less counts as 1 timecode frame a second rather
    // than dividing by zero.
    int64_t tcBase() const {
        int64_t base = timebase > 30 ? timebase / 2 : timebase;
        return base < 1 ? 1 : base;
    }
    // Real timecode frames per second.
    double tcFps() const { return static_cast<double>(tcBase()) * (ntsc ? ntscFactor : 1.0); }
    // "23.976", "29.97", "59.94", "48*" for another NTSC rate, else the timebase ("25").
    std::string label() const;

    // A rate text from camera clip metadata ("25P", "50i", "59.94p"); absent for anything else.
    static std::optional<FrameRate> fromSony(std::string_view text);

    static const FrameRate pal;
    // The rates offered to the user, in the order shown.
    static const std::array<FrameRate, 8> all;

    bool operator==(const FrameRate&) const = default;
};

inline constexpr FrameRate FrameRate::pal{25, false};
inline constexpr std::array<FrameRate, 8> FrameRate::all{{
    {24, true}, {24, false}, {25, false}, {30, true}, {30, false}, {50, false}, {60, true}, {60, false}}};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::FrameRate> {
    size_t operator()(const tallyhive::FrameRate& rate) const noexcept {
        return std::hash<int64_t>{}(rate.timebase) * 2 + (rate.ntsc ? 1 : 0);
    }
};
