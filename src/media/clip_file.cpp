/*
 * Backs the clip record with its extension tests, recorder timecode, source names and hash. The
 * extension tests compare exact text, so "MP4" is not found where "mp4" is. The hash starts from
 * the url and folds in further fields one by one; it covers only part of what operator== compares,
 * so equal clips hash alike while unequal ones may collide.
 */
#include "media/clip_file.h"

#include <algorithm>

namespace tallyhive {

bool ClipFile::isVideoExtension(std::string_view ext) {
    return std::find(videoExtensions.begin(), videoExtensions.end(), ext) != videoExtensions.end();
}

bool ClipFile::isAudioExtension(std::string_view ext) {
    return std::find(audioExtensions.begin(), audioExtensions.end(), ext) != audioExtensions.end();
}

std::optional<Timecode> ClipFile::recorderTimecode() const {
    // A movie gets none here even when startTCSeconds is set.
    if (!audioOnly || !startTCSeconds || !recorder.timecodeRate) return std::nullopt;
    return Timecode::fromSeconds(*startTCSeconds, *recorder.timecodeRate, recorder.dropFrame);
}

std::string_view ClipFile::sourceName(TimecodeSource source) {
    switch (source) {
        case TimecodeSource::container: return "container";
        case TimecodeSource::sidecar: return "sidecar";
        case TimecodeSource::bwf: return "bwf";
        case TimecodeSource::ltc: return "ltc";
        case TimecodeSource::none: break;
    }
    return {};
}

}  // namespace tallyhive

namespace {

template <typename T>
void mix(size_t& h, const T& value) {
    // Multiplying before the xor makes order count, so 1920 by 1080 and 1080 by 1920 normally hash
    // apart; unsigned overflow just wraps.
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
    mix(h, static_cast<int>(f.startTCSource));
    mix(h, f.ltc.has_value());
    if (f.ltc) {
        mix(h, f.ltc->channel);
        mix(h, f.ltc->startTC);
    }
    mix(h, f.soundNote);
    mix(h, f.soundless);
    mix(h, f.fileSize);
    mix(h, f.recorder.scene);
    mix(h, f.recorder.take);
    mix(h, f.recorder.tape);
    mix(h, f.recorder.circled);
    // Only the count enters, so clips differing just in track names are told apart by operator==
    // alone.
    mix(h, f.recorder.trackNames.size());
    mix(h, f.setFiles.size());
    mix(h, f.variableFrames.has_value());
    return h;
}
