#pragma once

#include <cmath>
#include <cstdint>

#include "time/saturating.h"

namespace tallyhive {

// Nearest integer, halves away from zero; NaN gives 0 and values beyond the 64-bit range saturate,
// so outside numbers (a session log may carry anything) never reach undefined conversions.
inline int64_t roundHalfAway(double value) { return saturatingInteger(std::round(value)); }

// The fraction cut off, with the same saturation as roundHalfAway.
inline int64_t truncateToInt(double value) { return saturatingInteger(std::trunc(value)); }

}  // namespace tallyhive
