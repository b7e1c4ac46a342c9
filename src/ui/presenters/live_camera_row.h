#pragma once

#include <string>

#include "session/session_doc.h"
#include "ui/presenters/tone.h"

namespace tallyhive {

// What one camera's row of the live view shows at one instant, its strip aside.
struct LiveCameraRow {
    std::string name;
    std::string subtitle;
    std::string clipCount;  // "3 CLIPS"; empty when not shown
    std::string status;
    bool rolling = false;
    Tone statusTone = Tone::ink;

    bool operator==(const LiveCameraRow&) const = default;
};

LiveCameraRow liveCameraRow(const SessionDoc& doc, const Camera& camera, double now);

}  // namespace tallyhive
