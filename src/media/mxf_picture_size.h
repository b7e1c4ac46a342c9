#pragma once

#include <cstdint>
#include <optional>

#include "media/byte_source.h"

namespace tallyhive {

struct PictureSize {
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The displayed picture size of an MXF file's first picture descriptor (SMPTE ST 377-1 Display
// Width/Height, frame height for field-based layouts), read from the header partition's metadata.
// The stored size libavformat reports is the coded one (1088 for 1080-line MPEG-2 and AVC); the
// display size is the picture the camera recorded. Absent when the header or the tags are missing.
// Reads at most the first 64 KiB and the header metadata, capped at 4 MiB.
std::optional<PictureSize> mxfDisplaySize(const ByteSource& bytes);

}  // namespace tallyhive
