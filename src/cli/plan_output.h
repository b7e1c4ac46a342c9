#pragma once

#include <span>
#include <string>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

namespace PlanOutput {

// Per camera: its name, its warnings after "!", a row per clip (name, start as time-of-day
// timecode in the session's rate and zone or "--:--:--:--", length, note or method label) and
// "N OF M CLIPS PLACED", where M also counts the files of the camera's folder that could not be
// read (`unreadable`, a count per plan; none when it is shorter); a blank line between cameras.
std::string text(const SessionDoc& doc, const std::vector<CameraPlan>& plans, std::span<const size_t> unreadable = {});

// One JSON array, an object per plan: camera {id, name}, warnings, clips {path, name, start,
// method, note} in plan order.
std::string json(const std::vector<CameraPlan>& plans);

// "N OF M CLIPS PLACED", "0 OF 1 CLIP PLACED".
std::string placedCount(size_t placed, size_t total);

}  // namespace PlanOutput
}  // namespace tallyhive
