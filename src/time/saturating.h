#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tallyhive {

// Integer arithmetic on numbers from outside (a session log or a file may carry anything) stops at the
// 64-bit limits instead of overflowing into undefined behaviour.

inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

inline int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// A whole-numbered double as an integer: NaN gives 0, values beyond the range the nearest limit.
inline int64_t saturatingInteger(double whole) {
    if (std::isnan(whole)) return 0;
    if (whole >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (whole <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

}  // namespace tallyhive
