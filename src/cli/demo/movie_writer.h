#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// What a small QuickTime-family movie should hold: a picture track of uncompressed frames in one
// colour, optionally a timecode track (ISO/IEC 14496-12 boxes; QuickTime timecode media).
struct MovieSpec {
    enum class Brand { quickTime, mp4 };
    Brand brand = Brand::quickTime;
    FrameRate rate{25, false};
    int64_t frames = 25;  // 1 to 1 000 000
    int width = 64;
    int height = 36;
    std::optional<Timecode> startTC;  // writes a timecode track when present
    std::optional<double> created;    // seconds since 1970 (until 2040); the movie header's creation time
    uint8_t red = 40, green = 40, blue = 40;
};

// The bytes of a playable movie for `spec`. Every frame shares one stored picture, so a long clip
// stays a few kilobytes.
std::string movieBytes(const MovieSpec& spec);

}  // namespace tallyhive
