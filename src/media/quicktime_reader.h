#pragma once

#include <optional>
#include <string>

#include "media/byte_source.h"
#include "media/clip_file.h"

namespace tallyhive {

// What the MP4/QuickTime box reader made of a file.
struct QuickTimeRead {
    // The file holds something whose answer libavformat settles by rules this reader does not repeat
    // (no leading box of the usual kinds, fragments, a compressed, cut or oversized movie box, tables
    // that contradict themselves, rare layouts): the caller asks libavformat instead.
    bool declined = false;
    // When not declined: the record, or absent for a file that is no readable movie.
    std::optional<ClipFile> clip;

    bool operator==(const QuickTimeRead&) const = default;
};

// The movie record of an ISO base media or QuickTime file from its boxes, giving the answers
// libavformat's MOV demuxer gives (as MediaReader::read turns them into a record): duration from
// the movie header, the first video track's average rate from its sample times, its sample
// entry's picture size, the creation-date metadata and the first timecode track's first sample.
// Reads the top-level box headers, the movie box (up to 64 MiB) and four bytes of the timecode
// sample by position; never a frame. Safe from any thread.
QuickTimeRead readQuickTime(const ByteSource& source, const std::string& url);

}  // namespace tallyhive
