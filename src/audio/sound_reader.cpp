/*
 * Words a failed read as one sentence for people, and opens sound by asking the plain WAV reader
 * first, with FFmpeg as the fallback.
 */
#include "audio/sound_reader.h"

#include "audio/pcm_wav_sound_reader.h"

namespace tallyhive {

std::string SoundProblem::message() const {
    std::string text;
    switch (reason) {
        case Reason::cannotOpen: text = "The file could not be opened"; break;
        case Reason::notMedia: text = "The file is not a sound or movie file this program reads"; break;
        case Reason::noSound: text = "The file has no sound"; break;
        case Reason::undecodable: text = "The sound is in a format that cannot be decoded"; break;
        case Reason::damaged: text = "The sound is damaged or cut off"; break;
        case Reason::tooLarge: text = "The sound is larger than this program reads"; break;
    }
    if (!detail.empty()) text += " (" + detail + ")";
    text += '.';
    return text;
}

// A card of plain WAV files then never loads the FFmpeg module.
SoundOpening openSound(const std::filesystem::path& file) {
    // An engaged result is final, even when it holds a problem instead of a reader; only an empty
    // one passes the file on to FFmpeg.
    if (std::optional<SoundOpening> native = openPcmWavSound(file)) return std::move(*native);
    return openFfmpegSound(file);
}

}  // namespace tallyhive
