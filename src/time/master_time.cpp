/*
 * Splits instants into local time of day and timecode, and formats elapsed seconds; timeOfDay
 * relies on secondsOfDay to keep its hours below 24.
 */
#include "time/master_time.h"

#include "time/rounding.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace tallyhive::MasterTime {

double secondsOfDay(double t, const TimeZone& zone) {
    if (!std::isfinite(t)) return 0;
    double local = t + static_cast<double>(zone.offsetAt(t));
    // Floor, unlike truncation, also wraps negative times forward: -1 becomes -1 + 86400 = 86399.
    double s = local - std::floor(local / 86400.0) * 86400.0;
    // Far from 1970 the subtraction can round onto either end of the day; keep to [0, 86400).
    if (!(s >= 0) || s >= 86400.0) return 0;
    return s;
}

Timecode timeOfDay(double t, const FrameRate& rate, const TimeZone& zone) {
    double s = secondsOfDay(t, zone);
    int64_t whole = truncateToInt(s);
    int64_t base = rate.tcBase();
    // Uses the nominal base even for NTSC rates: at base 25, 3661.5 s leaves 0.5 * 25 = 12.5, so
    // the reading is 01:01:01:12.
    int64_t frames = truncateToInt((s - static_cast<double>(whole)) * static_cast<double>(base));
    if (frames > base - 1) frames = base - 1;
    return Timecode{whole / 3600, (whole / 60) % 60, whole % 60, frames, false};
}

std::string clock(double seconds) {
    // NaN fails the comparison too, so it shows as "00:00".
    int64_t n = seconds > 0 ? truncateToInt(seconds) : 0;
    char buffer[64];
    if (n < 3600)
        std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, n / 60, n % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%" PRId64 ":%02" PRId64 ":%02" PRId64, n / 3600, (n / 60) % 60, n % 60);
    return buffer;
}

}  // namespace tallyhive::MasterTime
