// Built into the FFmpeg module only: the table that the programs look up once they have loaded it.
#include "ffmpeg/ffmpeg_entry_points.h"

#include "audio/sound_reader.h"
#include "media/libav_movie_header.h"

extern "C" __attribute__((visibility("default"))) const tallyhive::FfmpegEntryPoints*
tallyhive_ffmpeg_entry_points() {
    static constexpr tallyhive::FfmpegEntryPoints entries{
        .build = TALLYHIVE_FFMPEG_BUILD,
        .readLibavMovieHeader = &tallyhive::readLibavMovieHeader,
        .openSound = &tallyhive::openSound,
    };
    return &entries;
}
