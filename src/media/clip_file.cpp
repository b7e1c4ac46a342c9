#include "media/clip_file.h"

namespace tallyhive {

std::string ClipFile::name() const {
    size_t slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool ClipFile::isVideoExtension(std::string_view ext) {
    return ext == "mp4" || ext == "mov" || ext == "mxf" || ext == "m4v";
}

bool ClipFile::isAudioExtension(std::string_view ext) { return ext == "wav" || ext == "bwf"; }

}  // namespace tallyhive
