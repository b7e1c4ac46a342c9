#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/sequence_layout.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive::Ale {

// The Avid Log Exchange bin (`.ale`, tab-separated) of `layoutSequence`: a Heading (tabs, the
// picture's video format, 48 kHz, the session's rate), a Column line and a row per placed clip with
// its name, tracks, start and end (its own timecode, which Media Composer matches its media by),
// duration, its camera as tape and camera, its file, and as Auxiliary TC1 the time of day the sync
// map places it at, counted from the sequence's start timecode: every camera's clips share that
// clock, so Media Composer's grouping by auxiliary timecode puts them in one multicam group. Fields
// hold no tab or line break; bytes that are not UTF-8 become U+FFFD. Pure: it touches no file.
std::string exportBin(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                      const std::optional<TimeZone>& zone = std::nullopt);
std::string write(const SequenceLayout& layout);

}  // namespace tallyhive::Ale
