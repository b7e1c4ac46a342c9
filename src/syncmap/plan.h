#pragma once

#include <vector>

#include "media/clip_file.h"
#include "session/camera.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive::SyncMap {

// Places every file of `camera`'s folder on the session timeline: from its timecode through the
// camera's scans, at the start of the logged recording it matches, or from its timecode through the
// offset learned from the matched files. One clip per file, in creation-time then name order; what
// cannot be placed carries a note. Never fails.
CameraPlan plan(const Camera& camera, const std::vector<ClipFile>& files, const SessionDoc& doc);

}  // namespace tallyhive::SyncMap
