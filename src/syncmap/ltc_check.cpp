/*
 * Measures how far the LTC in a clip's sound lies from the clip's own timecode, and words the
 * warnings for clips where the two differ. Each file's signed distance in frames, wrapped at
 * midnight, decides both whether it is reported and whether the text says later or earlier.
 */
#include "syncmap/ltc_check.h"

#include "syncmap/count_text.h"
#include "time/rounding.h"

#include <cmath>
#include <cstdlib>

namespace tallyhive::SyncMap {
namespace {

constexpr size_t namedClips = 3;
// Within a frame is the LTC reader's own tolerance: a recorder starts between frames.
constexpr int64_t toleratedFrames = 1;

// `difference` moved by whole days into (-day/2, day/2].
int64_t withinHalfADay(int64_t difference, int64_t day) {
    // A day of no length would make the remainder below divide by zero.
    if (day <= 0) return difference;
    // The remainder keeps its sign and is shorter than a day, so one correction is enough: at 25
    // fps, 00:00:00:00 against 23:59:59:24 gives -2159999, and adding 2160000 makes it 1.
    difference %= day;
    if (difference > day / 2) difference -= day;
    if (difference <= -day / 2) difference += day;
    return difference;
}

}  // namespace

int64_t ltcFramesAfterTimecode(const ClipFile& file) {
    if (!file.ltc || file.startTCSource == TimecodeSource::ltc || file.startTCSource == TimecodeSource::none) return 0;
    const LtcReading& ltc = *file.ltc;
    if (file.startTC && !file.audioOnly) {
        // Both timecodes are counted on one base, since frame counts on different bases cannot be
        // subtracted.
        const int64_t base = file.rate.value_or(ltc.rate).tcBase();
        const int64_t day = Timecode{24, 0, 0, 0, ltc.startTC.dropFrame}.frameCount(base);
        return withinHalfADay(ltc.startTC.frameCount(base) - file.startTC->frameCount(base), day);
    }
    if (!file.startTCSeconds) return 0;
    const double fps = ltc.rate.tcFps();
    const auto day = roundHalfAway(timecodeDayLength(ltc.rate, ltc.startTC.dropFrame) * fps);
    return withinHalfADay(roundHalfAway((ltc.startSeconds - *file.startTCSeconds) * fps), day);
}

std::vector<std::string> ltcDisagreements(const std::vector<const ClipFile*>& files) {
    std::vector<std::string> warnings;
    size_t more = 0;
    for (const ClipFile* file : files) {
        const int64_t after = ltcFramesAfterTimecode(*file);
        if (std::llabs(after) <= toleratedFrames) continue;
        if (warnings.size() == namedClips) {
            ++more;
            continue;
        }
        // Present here: without LTC the distance is 0 and the file was skipped above.
        const LtcReading& ltc = *file->ltc;
        // Same choice as in ltcFramesAfterTimecode, so the text shows the timecode that was
        // compared.
        std::string own = file->startTC && !file->audioOnly
                              ? file->startTC->string()
                              : Timecode::fromSeconds(file->startTCSeconds.value_or(0), ltc.rate, ltc.startTC.dropFrame).string();
        warnings.push_back(file->name() + ": the LTC on channel " + std::to_string(ltc.channel) + " is " +
                           framesText(std::llabs(after)) + (after > 0 ? " later" : " earlier") + " than its timecode (" +
                           ltc.startTC.string() + ", not " + own + ").");
    }
    if (more > 0)
        warnings.push_back("The LTC of " + counted(static_cast<int64_t>(more), "more clip", "more clips") +
                           " disagrees with " + (more == 1 ? "its" : "their") + " timecode by more than a frame.");
    return warnings;
}

}  // namespace tallyhive::SyncMap
