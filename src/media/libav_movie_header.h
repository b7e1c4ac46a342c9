#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/byte_source.h"

namespace tallyhive {

// What libavformat says of a movie's header, in the container's own terms: readMovieWithLibav gives
// it its meaning. Plain values only, because it comes out of the FFmpeg module (ffmpeg/ffmpeg_module.h).
struct LibavMovieHeader {
    bool mxf = false;
    double duration = 0;  // seconds, finite and positive: the container's, else its longest track's
    // The first video track's rate as the container states it: the average rate, else for MXF the
    // edit rate, else the real base rate.
    std::optional<double> nominalRate{};
    int64_t width = 0;  // the first video track's stored size, as libavformat reports it
    int64_t height = 0;
    // The creation dates that are present, in the order they are trusted: the phone's local
    // "com.apple.quicktime.creationdate", "creation_time", and for MXF "modification_date".
    std::vector<std::string> creationDates{};
    std::optional<std::string> timecodeTag{};  // the container's "timecode" tag (MXF's start timecode)
    // The first QuickTime timecode track's sample description, and the first four bytes of its first
    // sample (empty when it has none or they could not be read).
    std::vector<uint8_t> timecodeDescription{};
    std::vector<uint8_t> timecodeSample{};
};

// Opens the movie with libavformat without decoding anything and reports its header. Absent when
// libavformat does not open it as MP4/QuickTime/MXF, it has no positive duration or no video track.
// Never opens another resource; reads a bounded share of the file however it is damaged. Safe from
// any thread. Runs in the FFmpeg module, which the first call loads; throws FfmpegModuleError
// (ffmpeg/ffmpeg_module.h) when that cannot be used.
std::optional<LibavMovieHeader> readLibavMovieHeader(const ByteSource& source, const std::string& url);

}  // namespace tallyhive
