#pragma once

#include <optional>
#include <string>

#include "media/byte_source.h"
#include "media/clip_file.h"

namespace tallyhive {

// What the MP4/QuickTime box reader made of a file.
struct QuickTimeRead {
    // The file is not one whose structure this reader parses: it does not start with a box of the
    // usual top-level kinds, or its movie is fragmented (movie extends, movie fragments), compressed
    // (cmov), cut off, larger than 64 MiB or damaged (a box overrunning its container, a sample table
    // shorter than its count, no movie header or one without a time scale or duration). The caller
    // asks libavformat instead.
    bool declined = false;
    // When not declined: the record, or absent for a file that is no readable movie.
    std::optional<ClipFile> clip;

    bool operator==(const QuickTimeRead&) const = default;
};

// The movie record of an ISO base media (ISO/IEC 14496-12) or QuickTime file from its boxes: the
// movie header's duration (in whole microseconds, rounded) and creation time, the first video
// track's average rate from its sample times and its picture size (the video sample entry's, else
// the track header's), the QuickTime metadata creation date (com.apple.quicktime.creationdate, then a
// creation_time key, then the movie header's), and the first shown sample of the first timecode
// track with its description. Reads the top-level box headers up to the movie box, the movie box
// and four bytes of the timecode sample by position; never a frame. Safe from any thread.
QuickTimeRead readQuickTime(const ByteSource& source, const std::string& url);

}  // namespace tallyhive
