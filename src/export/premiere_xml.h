#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::PremiereXML {

// The xmeml (version 4) sequence Premiere Pro imports: every placed clip of `plans` at its place,
// each camera on its own video tracks (one more wherever its clips overlap by more than 2 frames)
// and one audio track per channel, and the session's markers; each file's timecode names its camera
// as the reel. Frame 0 is the earliest clip or the
// session start, cut to a whole second; its time of day in `zone` (the session's zone when absent)
// is the sequence's start timecode. Pure: it touches no file and keeps no state.
std::string exportSequence(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone = std::nullopt);

}  // namespace tallyhive::PremiereXML
