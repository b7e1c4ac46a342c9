#pragma once

#include <string>

#include "time/frame_rate.h"
#include "time/time_zone.h"
#include "time/timecode.h"

namespace tallyhive::MasterTime {

// Seconds since local midnight of instant `t`: at least 0 and below 86400, before 1970 too.
// Not-a-number and infinite instants give 0.
double secondsOfDay(double t, const TimeZone& zone = TimeZone::device());

// The reading of a free-run time-of-day timecode clock at `t`: whole seconds of the day, and the
// nominal frame within the second (capped at the base minus one; never drop-frame).
Timecode timeOfDay(double t, const FrameRate& rate, const TimeZone& zone = TimeZone::device());

// An elapsed time as "MM:SS" below an hour, "H:MM:SS" from an hour on; negative counts as 0.
std::string clock(double seconds);

}  // namespace tallyhive::MasterTime
