#include "audio/sound_reader.h"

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

}  // namespace tallyhive
