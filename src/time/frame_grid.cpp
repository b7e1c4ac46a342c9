#include "time/frame_grid.h"

#include "time/master_time.h"
#include "time/rounding.h"
#include "time/saturating.h"

#include <algorithm>

namespace tallyhive {
namespace {

// A frame lasts 1000 or, at the NTSC rates, 1001 of these ticks: a thousandth of a nominal frame.
constexpr int64_t ticksPerNominalFrame = 1000;
constexpr int64_t ticksPerNtscFrame = 1001;
// Beyond any rate a camera or a log means, and small enough that the tick arithmetic stays in 64 bits.
constexpr int64_t mostTimebase = 1'000'000;

}  // namespace

int64_t FrameGrid::frameAt(double t) const { return roundHalfAway((t - origin) * rate.fps()); }

Timecode FrameGrid::timeOfDay(int64_t frame, const TimeZone& zone) const {
    // A session log may carry any timebase; one below 1 counts as 1, as the timecode base does.
    const int64_t timebase = std::clamp<int64_t>(rate.timebase, 1, mostTimebase);
    const int64_t ticksPerSecond = timebase * ticksPerNominalFrame;
    const int64_t ticks = saturatingMul(frame, rate.ntsc ? ticksPerNtscFrame : ticksPerNominalFrame);
    // Seconds rounded down and what is left of them, without a product that could leave 64 bits.
    int64_t seconds = ticks / ticksPerSecond;
    int64_t within = ticks % ticksPerSecond;
    if (within < 0) {
        within += ticksPerSecond;
        --seconds;
    }

    // Whole seconds from a whole second: the instant and its time of day are exact in a double.
    const int64_t whole = truncateToInt(MasterTime::secondsOfDay(origin + static_cast<double>(seconds), zone));
    const int64_t base = FrameRate{timebase, rate.ntsc}.tcBase();
    const int64_t frames = std::min(within * base / ticksPerSecond, base - 1);
    return Timecode{whole / 3600, (whole / 60) % 60, whole % 60, frames, false};
}

}  // namespace tallyhive
