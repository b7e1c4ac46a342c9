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

    // Seconds since 00:00:00:00 of the timecode at `at`.
    double position(const FrameRate& rate) const;
    // Session time minus timecode position: the same for every anchor of a free-running camera.
    double clockOffset(const FrameRate& rate) const { return at - position(rate); }

    bool operator==(const Anchor&) const = default;
};

// Seconds since 00:00:00:00 of the file's first frame: `startTCSeconds`, else `startTC` at the file's
// rate (the session's when the file has none). Absent when the file carries neither.
std::optional<double> startTimecodeSeconds(const ClipFile& file, const FrameRate& sessionRate);

// The anchor of a timecode scan; absent when the scan has no text or the text is not a timecode.
std::optional<Anchor> scanAnchor(const SyncEvent& scan);

// The anchor a file matched to a logged recording teaches; absent for slow motion files and files
// without timecode, whose timecode does not run with the clock.
std::optional<Anchor> learnedAnchor(const ClipFile& file, const LoggedClip& recording, const FrameRate& sessionRate);

}  // namespace tallyhive::SyncMap
