// The programs' side of the FFmpeg module: each function whose real body is built into the module
// is defined here once more, as a call through its table. Callers include the function's own header
// and never learn that the code behind it is loaded late.
#include "ffmpeg/ffmpeg_module.h"

#include "audio/sound_reader.h"
#include "media/libav_movie_header.h"

namespace tallyhive {

std::optional<LibavMovieHeader> readLibavMovieHeader(const ByteSource& source, const std::string& url) {
    return ffmpegModule().readLibavMovieHeader(source, url);
}

// The sound reader promises never to throw: a module that cannot be used is one more reason the
// sound cannot be read.
SoundOpening openFfmpegSound(const std::filesystem::path& file) {
    try {
        return ffmpegModule().openSound(file);
    } catch (const FfmpegModuleError& missing) {
        return {nullptr, SoundProblem{SoundProblem::Reason::undecodable, missing.what()}};
    }
}

}  // namespace tallyhive
