#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/sequence_layout.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::Fcpxml {

// The FCPXML document (version 1.10: Final Cut Pro reads it, and DaVinci Resolve refuses anything
// newer) of `layoutSequence`: one library holding one event holding one project, whose sequence's
// spine is a single gap the length of the sequence with every clip connected to it at its frame, a
// lane for each track (picture tracks above the spine, sound-only tracks below it); every file an
// asset with its duration, format (frame duration as a rational, "1001/30000s"), start timecode,
// sound channels and its camera as reel, camera angle and camera name; each clip's video and audio
// roles named after its camera; the session's markers on the gap. Times are rational seconds on
// the frames of the sequence (or, for a file's own start, of the file). Pure: it touches no file.
std::string exportDocument(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone = std::nullopt);
std::string write(const SequenceLayout& layout);

}  // namespace tallyhive::Fcpxml
