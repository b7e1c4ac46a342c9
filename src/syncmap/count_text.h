#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/counted.h"  // counted(), which the warnings use with these

namespace tallyhive::SyncMap {

// "1 frame", "3 frames".
std::string framesText(int64_t frames);

// A span as it is said: "1 second", "59 seconds", and from two minutes on "2 minutes", rounded.
std::string durationText(double seconds);

}  // namespace tallyhive::SyncMap
