#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/sequence_layout.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::KdenliveProject {

// The Kdenlive project (`.kdenlive`, document version 1.04, which Kdenlive 22.12 writes and every
// later Kdenlive reads) of `layoutSequence`: an MLT document whose bin holds one clip per file and
// whose timeline has, for every track of the layout, one audio track and (when it has pictures) one
// video track named after its camera, each clip at its frame; a clip's picture and sound are grouped,
// as Kdenlive groups them; the session's markers are guides. The profile has the session's rate and
// the first picture clip's size. A plain MLT document is not enough: Kdenlive opens one as a single
// uncut clip. Paths are written as the file system has them. Pure: it touches no file.
std::string exportProject(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                          const std::optional<TimeZone>& zone = std::nullopt);
std::string write(const SequenceLayout& layout);

}  // namespace tallyhive::KdenliveProject
