#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "audio/sound_reader.h"
#include "media/libav_movie_header.h"

namespace tallyhive {

// The functions of the FFmpeg module, libtallyhive_ffmpeg.so: the only code that links FFmpeg. The
// programs load it on first use (ffmpeg_module.h), so that starting one does not load and relocate
// the hundred-odd shared libraries FFmpeg pulls in. Only our own plain types cross; the module and
// the programs come from one build, checked by `build`.
struct FfmpegEntryPoints {
    const char* build;  // the version of the build the module comes from
    std::optional<LibavMovieHeader> (*readLibavMovieHeader)(const ByteSource& source, const std::string& url);
    SoundOpening (*openSound)(const std::filesystem::path& file);
};

}  // namespace tallyhive

// The module's one exported symbol: its table, valid for the life of the process.
extern "C" const tallyhive::FfmpegEntryPoints* tallyhive_ffmpeg_entry_points();
