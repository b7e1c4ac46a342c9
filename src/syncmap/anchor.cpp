/*
 * Turns scans, files and logged recordings into anchors and start timecodes measured in seconds
 * from a clock's midnight. Where real seconds are known they win over a counted timecode, which
 * needs a frame rate to become seconds. Day lengths follow the same choice, so that positions can
 * be moved by whole days.
 */
#include "syncmap/anchor.h"

namespace tallyhive::SyncMap {
namespace {

// Broadcast Wave time references count samples since the recorder's midnight: real seconds.
constexpr double kClockDay = 86400;

}  // namespace

double Anchor::position(const FrameRate& rate) const {
    if (exact) return *exact;
    if (timecode) return timecode->secondsAt(rate);
    return 0;
}

double Anchor::dayLength(const FrameRate& rate) const {
    if (exact) return exactDay.value_or(timecodeDayLength(rate));
    return timecodeDayLength(rate, timecode && timecode->dropFrame);
}

std::optional<StartTimecode> startTimecode(const ClipFile& file, const FrameRate& sessionRate) {
    if (file.startTCSeconds) return StartTimecode{*file.startTCSeconds, kClockDay};
    if (!file.startTC) return std::nullopt;
    const FrameRate rate = file.rate.value_or(sessionRate);
    return StartTimecode{file.startTC->secondsAt(rate), timecodeDayLength(rate, file.startTC->dropFrame)};
}

std::optional<Anchor> scanAnchor(const SyncEvent& scan) {
    if (!scan.timecode) return std::nullopt;
    auto timecode = Timecode::parse(*scan.timecode);
    if (!timecode) return std::nullopt;
    // `exact` stays empty, so position() converts the timecode at whichever rate its caller
    // passes.
    return Anchor{scan.at, timecode, std::nullopt, scan.at, std::nullopt};
}

std::optional<Anchor> learnedAnchor(const ClipFile& file, const LoggedClip& recording, const FrameRate& sessionRate) {
    if (file.slowMotion) return std::nullopt;
    auto start = startTimecode(file, sessionRate);
    if (!start) return std::nullopt;
    // The start is already converted at the file's own rate, so position() returns it whatever
    // rate is asked.
    return Anchor{recording.start, std::nullopt, start->seconds, recording.start, start->day};
}

}  // namespace tallyhive::SyncMap
