#pragma once

#include <optional>
#include <string>

#include "media/byte_source.h"
#include "media/clip_file.h"

namespace tallyhive {

// A movie read by libavformat (MXF, and the MP4/QuickTime files the box reader leaves to it):
// duration, first video track's rate and size, creation-date metadata, start timecode. Absent for a
// file that is no such movie, has no positive duration or no video track. Safe from any thread.
// The first call loads the FFmpeg module; throws FfmpegModuleError (ffmpeg/ffmpeg_module.h) when it
// cannot be used.
std::optional<ClipFile> readMovieWithLibav(const ByteSource& source, const std::string& url);

}  // namespace tallyhive
