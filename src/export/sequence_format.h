#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/time_zone.h"

namespace tallyhive {

// The editors' files a sync map is written as, all from one sequence layout.
enum class SequenceFormat {
    xmeml,     // Premiere Pro's XML interchange (xmeml 4); DaVinci Resolve reads it too
    mlt,       // MLT XML: Shotcut, melt (Kdenlive opens one as a single clip)
    otio,      // OpenTimelineIO: DaVinci Resolve and the tools of its ecosystem
    kdenlive,  // Kdenlive's own project
    fcpxml,    // Final Cut Pro's XML (FCPXML 1.10); DaVinci Resolve reads it too
    ale,       // Avid Log Exchange: a Media Composer bin of the clips, grouped by auxiliary timecode
};

// In the order the window and the command offer them.
inline constexpr SequenceFormat kSequenceFormats[] = {SequenceFormat::xmeml, SequenceFormat::fcpxml,
                                                      SequenceFormat::otio,  SequenceFormat::ale,
                                                      SequenceFormat::kdenlive, SequenceFormat::mlt};

// "xmeml", "fcpxml", "otio", "ale", "kdenlive", "mlt": the name the command line takes and the settings keep.
std::string_view formatName(SequenceFormat format);
std::optional<SequenceFormat> formatNamed(std::string_view name);
// Every format's name, in the order offered: "xmeml, fcpxml, otio, ale, kdenlive or mlt".
std::string formatNames();
// The file extension without the dot: "xml", "fcpxml", "otio", "ale", "kdenlive", "mlt".
std::string_view formatExtension(SequenceFormat format);
// The format a file name's extension stands for (in any letter case); absent for any other.
std::optional<SequenceFormat> formatOfFile(std::string_view fileName);
// Where the file goes next: "In Premiere Pro: File > Import, then choose this file." and the like.
std::string_view formatHint(SequenceFormat format);

// The document of `format` for the placed clips of `plans`. Pure.
std::string exportSequenceAs(SequenceFormat format, const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                             const std::optional<TimeZone>& zone = std::nullopt);

}  // namespace tallyhive
