#include "time/time_zone.h"

#include <cmath>
#include <ctime>

namespace tallyhive {

std::optional<TimeZone> TimeZone::fixed(int64_t secondsEast) {
    constexpr int64_t limit = 18 * 3600;
    if (secondsEast < -limit || secondsEast > limit) return std::nullopt;
    return TimeZone(secondsEast);
}

int64_t TimeZone::offsetAt(double t) const {
    if (fixedOffset_) return *fixedOffset_;
    // Instants beyond what the C library can break down take the offset of the nearest one it can.
    constexpr double limit = 67767976233316800.0;  // about year 2^31
    if (std::isnan(t)) t = 0;
    if (t > limit) t = limit;
    if (t < -limit) t = -limit;
    time_t seconds = static_cast<time_t>(std::floor(t));
    struct tm local {};
    if (!::localtime_r(&seconds, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace tallyhive
