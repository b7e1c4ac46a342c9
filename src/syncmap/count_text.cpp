/*
 * Turns frame counts and spans of seconds into text through counted().
 */
#include "syncmap/count_text.h"

#include "time/rounding.h"

namespace tallyhive::SyncMap {

std::string framesText(int64_t frames) { return counted(frames, "frame", "frames"); }

std::string durationText(double seconds) {
    // The unrounded value picks the unit, so 119.6 reads "120 seconds".
    if (seconds >= 120) return counted(roundHalfAway(seconds / 60), "minute", "minutes");
    return counted(roundHalfAway(seconds), "second", "seconds");
}

}  // namespace tallyhive::SyncMap
