#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tallyhive {

// Nearest integer, halves away from zero; NaN gives 0 and values beyond the 64-bit range saturate,
// so outside numbers (a session log may carry anything) never reach undefined conversions.
inline int64_t roundHalfAway(double value) {
    if (std::isnan(value)) return 0;
    double r = std::round(value);
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// The fraction cut off, with the same saturation as roundHalfAway.
inline int64_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    double r = std::trunc(value);
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

}  // namespace tallyhive
