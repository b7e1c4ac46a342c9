#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhive::SyncMap {

// "1 logged recording", "0 logged recordings", "6 logged recordings": the count, a space, and `one`
// when the count is 1, `many` otherwise.
std::string counted(int64_t count, std::string_view one, std::string_view many);

// "1 frame", "3 frames".
std::string framesText(int64_t frames);

// A span as it is said: "1 second", "59 seconds", and from two minutes on "2 minutes", rounded.
std::string durationText(double seconds);

}  // namespace tallyhive::SyncMap
