#pragma once

#include <optional>
#include <string>

#include "time/timecode.h"

namespace tallyhive {

// What a camera's non-real-time metadata sidecar ("<clip>M01.XML") states about one clip.
struct SidecarSpec {
    int64_t durationFrames = 250;
    std::string formatFps = "25p";
    std::string captureFps = "25p";
    int64_t tcFps = 25;
    Timecode startTC;
    std::string creationDate;  // RFC 3339, e.g. 2026-03-07T09:12:00+01:00
    std::string model = "ILME-FX6V";
    std::string serial = "4294967295";
    int64_t width = 3840;
    int64_t height = 2160;
    int64_t channels = 4;
};

// The XML text of the sidecar.
std::string sidecarXml(const SidecarSpec& spec);

// The eight hexadecimal digits of an SMPTE linear timecode word in binary-coded decimal, frames first.
std::string ltcText(const Timecode& tc);

}  // namespace tallyhive
