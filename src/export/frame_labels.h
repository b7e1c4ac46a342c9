#pragma once

#include <string>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "syncmap/placed_clip.h"
#include "time/frame_grid.h"
#include "time/time_zone.h"

namespace tallyhive {

// Time-of-day labels of a sync map, read at the frames its sequence puts things on: whatever shows a
// placed start (the plan's rows in the command and the window, the chart's ends) labels it here, so a
// label never names a frame the export does not write. A label is the time of day at which that frame
// begins (see FrameGrid::timeOfDay).
class FrameLabels {
public:
    // For `plans` as they are exported: the same plans in the same session give the same frames.
    FrameLabels(const SessionDoc& doc, const std::vector<CameraPlan>& plans);

    // "HH:MM:SS:FF" of the frame that session time `t` falls on, in the session's zone.
    std::string text(double t) const;
    // The text of the clip's start, or "--:--:--:--" when it has none.
    std::string start(const PlacedClip& clip) const;

    const FrameGrid& grid() const { return grid_; }

private:
    FrameGrid grid_;
    TimeZone zone_;
};

}  // namespace tallyhive
