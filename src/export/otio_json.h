#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/sequence_layout.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::OtioJson {

// The OpenTimelineIO timeline (`.otio`, JSON) of `layoutSequence`: one stack holding, for every
// track, a video track of its picture clips and an audio track of all its clips, gaps between them;
// each clip an external reference to its file's URL with the file's own range, its source range
// starting at the file's start timecode, its metadata naming its camera; the session's markers on the stack, and the sequence's start
// timecode as the global start time. Pure: it touches no file.
std::string exportTimeline(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone = std::nullopt);
std::string write(const SequenceLayout& layout);

}  // namespace tallyhive::OtioJson
