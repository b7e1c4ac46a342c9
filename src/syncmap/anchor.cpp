#include "syncmap/anchor.h"

namespace tallyhive::SyncMap {

double Anchor::position(const FrameRate& rate) const {
    if (exact) return *exact;
    if (timecode) return timecode->secondsAt(rate);
    return 0;
}

std::optional<double> startTimecodeSeconds(const ClipFile& file, const FrameRate& sessionRate) {
    if (file.startTCSeconds) return file.startTCSeconds;
    if (file.startTC) return file.startTC->secondsAt(file.rate.value_or(sessionRate));
    return std::nullopt;
}

std::optional<Anchor> scanAnchor(const SyncEvent& scan) {
    if (!scan.timecode) return std::nullopt;
    auto timecode = Timecode::parse(*scan.timecode);
    if (!timecode) return std::nullopt;
    return Anchor{scan.at, timecode, std::nullopt, scan.at};
}

std::optional<Anchor> learnedAnchor(const ClipFile& file, const LoggedClip& recording, const FrameRate& sessionRate) {
    if (file.slowMotion) return std::nullopt;
    auto seconds = startTimecodeSeconds(file, sessionRate);
    if (!seconds) return std::nullopt;
    return Anchor{recording.start, std::nullopt, seconds, recording.start};
}

}  // namespace tallyhive::SyncMap
