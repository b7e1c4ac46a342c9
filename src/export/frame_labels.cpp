/*
 * Turns session times into time-of-day text through one frame grid and one zone, both fixed at
 * construction; a missing start becomes dashes.
 */
#include "export/frame_labels.h"

#include "export/sequence_layout.h"

namespace tallyhive {

FrameLabels::FrameLabels(const SessionDoc& doc, const std::vector<CameraPlan>& plans)
    : grid_(sequenceGrid(doc, plans)), zone_(doc.timeZone()) {}

std::string FrameLabels::text(double t) const { return grid_.timeOfDayAt(t, zone_).string(); }

std::string FrameLabels::start(const PlacedClip& clip) const {
    return clip.start ? text(*clip.start) : "--:--:--:--";
}

}  // namespace tallyhive
