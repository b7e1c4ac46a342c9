#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/sequence_layout.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::MltXml {

// The MLT XML project (MLT 7) that melt renders and Shotcut and Kdenlive open: the tracks of
// `layoutSequence` as playlists of a tractor, a picture playlist and a sound playlist per track, each
// clip an entry of its file's one producer at its frame, gaps as blanks, over a black background; the
// picture tracks composited in order (the later one on top) and every sound track mixed in; the
// session's markers as Shotcut's. The profile has the session's rate and the first picture clip's
// size. Paths are written as the file system has them. Pure: it touches no file.
std::string exportProject(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                          const std::optional<TimeZone>& zone = std::nullopt);
std::string write(const SequenceLayout& layout);

}  // namespace tallyhive::MltXml
