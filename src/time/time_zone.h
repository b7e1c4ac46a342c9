#pragma once

#include <cstdint>
#include <optional>

namespace tallyhive {

// A time zone as this system needs it: its offset from UTC at an instant. Either a fixed offset (a
// session's "zone") or the device's own zone, whose offset follows its daylight-saving rules.
class TimeZone {
public:
    // The device's own zone (the TZ environment and /etc/localtime, as the C library reads them).
    static TimeZone device() { return TimeZone(); }
    // A fixed offset in seconds east of UTC; absent beyond ±18 hours, where no zone exists.
    static std::optional<TimeZone> fixed(int64_t secondsEast);

    // Seconds east of UTC at instant `t` (seconds since 1970).
    int64_t offsetAt(double t) const;
    bool isDevice() const { return !fixedOffset_; }

    bool operator==(const TimeZone&) const = default;

private:
    TimeZone() = default;
    explicit TimeZone(int64_t offset) : fixedOffset_(offset) {}
    std::optional<int64_t> fixedOffset_;
};

}  // namespace tallyhive
