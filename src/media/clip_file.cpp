#include "media/clip_file.h"

#include <algorithm>

namespace tallyhive {

std::string_view ClipFile::nameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ClipFile::isVideoExtension(std::string_view ext) {
    return std::find(videoExtensions.begin(), videoExtensions.end(), ext) != videoExtensions.end();
}

bool ClipFile::isAudioExtension(std::string_view ext) {
    return std::find(audioExtensions.begin(), audioExtensions.end(), ext) != audioExtensions.end();
}

std::string ClipFile::lowerExtension(std::string_view path) {
    std::string_view name = nameOf(path);
    size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace tallyhive

namespace {

template <typename T>
void mix(size_t& h, const T& value) {
    h = h * 1000003u ^ std::hash<T>{}(value);
}

}  // namespace

size_t std::hash<tallyhive::ClipFile>::operator()(const tallyhive::ClipFile& f) const noexcept {
    size_t h = std::hash<std::string>{}(f.url);
    mix(h, f.duration);
    mix(h, f.frames);
    mix(h, f.rate);
    mix(h, f.startTC);
    mix(h, f.created);
    mix(h, f.model);
    mix(h, f.serial);
    mix(h, f.width);
    mix(h, f.height);
    mix(h, f.audioChannels);
    mix(h, f.slowMotion);
    mix(h, f.audioOnly);
    mix(h, f.sampleRate);
    mix(h, f.startTCSeconds);
    return h;
}
