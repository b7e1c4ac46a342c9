#pragma once

#include <optional>
#include <vector>

#include "media/clip_file.h"
#include "session/logged_clip.h"
#include "session/sync_event.h"
#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive::SyncMap {

// One moment at which both the session clock and the camera's timecode are known.
struct Anchor {
    double at = 0;                    // session time
    std::optional<Timecode> timecode;  // scan anchors: the timecode read at `at`
    std::optional<double> exact;       // learned anchors: the timecode at `at` in seconds since midnight
    double created = 0;                // compared with a clip's creation time
    std::optional<double> exactDay{};  // learned anchors: real seconds of a day of the timecode `exact` is in

    // Seconds since 00:00:00:00 of the timecode at `at`.
    double position(const FrameRate& rate) const;
    // Session time minus timecode position: the same for every anchor of a free-running camera, give
    // or take whole days of its timecode.
    double clockOffset(const FrameRate& rate) const { return at - position(rate); }
    // Real seconds of one day of this anchor's timecode at `rate`: drop-frame counts fewer frames.
    double dayLength(const FrameRate& rate) const;

    bool operator==(const Anchor&) const = default;
};

// A file's first frame on its own timecode clock: seconds since that clock's midnight, and the real
// length of that clock's day, the step by which a placement moves across midnight.
struct StartTimecode {
    double seconds = 0;
    double day = 86400;

    bool operator==(const StartTimecode&) const = default;
};

// `startTCSeconds` (Broadcast Wave: real seconds since midnight, a day of 86400 s), else `startTC` at the
// file's rate (the session's when the file has none), in its own drop-frame or non-drop counting.
// Absent when the file carries neither.
std::optional<StartTimecode> startTimecode(const ClipFile& file, const FrameRate& sessionRate);

// The anchor of a timecode scan; absent when the scan has no text or the text is not a timecode.
std::optional<Anchor> scanAnchor(const SyncEvent& scan);

// The anchor a file matched to a logged recording teaches; absent for slow motion files and files
// without timecode, whose timecode does not run with the clock.
std::optional<Anchor> learnedAnchor(const ClipFile& file, const LoggedClip& recording, const FrameRate& sessionRate);

}  // namespace tallyhive::SyncMap
