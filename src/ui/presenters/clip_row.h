#pragma once

#include <string>

#include "export/frame_labels.h"
#include "syncmap/placed_clip.h"
#include "ui/presenters/tone.h"

namespace tallyhive {

// What one clip row of a camera card shows.
struct ClipRow {
    std::string name;
    std::string start;   // time-of-day timecode of its frame in the export, "--:--:--:--" when not placed
    std::string length;  // "MM:SS" or "H:MM:SS"
    std::string note;    // the reason it is not placed, or how it was placed
    Tone noteTone = Tone::secondary;
    // What the sound recorder wrote of the take ("SC 12A / TK 3 / CIRCLED / TAPE DAY01"); empty when
    // it wrote none.
    std::string slate;

    bool operator==(const ClipRow&) const = default;
};

ClipRow clipRow(const PlacedClip& clip, const FrameLabels& labels);

}  // namespace tallyhive
