#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// One media file of a camera folder with what its readers found. Later stages work on these values
// only and never open the file again.
struct ClipFile {
    std::string url;  // absolute path of the file
    double duration = 0;
    int64_t frames = 0;  // at `rate`; 0 for audio-only files
    std::optional<FrameRate> rate;
    std::optional<Timecode> startTC;
    std::optional<double> created;  // seconds since 1970
    std::string model;
    std::string serial;
    int64_t width = 1920;
    int64_t height = 1080;
    int64_t audioChannels = 2;
    bool slowMotion = false;
    bool audioOnly = false;
    int64_t sampleRate = 48000;
    std::optional<double> startTCSeconds;  // WAV: seconds since the recorder's midnight

    const std::string& id() const { return url; }
    // The last path component: the clip's name wherever it is shown or written.
    std::string name() const;

    // Whether a lower-cased extension (no dot) names a video or a sound file.
    static bool isVideoExtension(std::string_view lowerExtension);
    static bool isAudioExtension(std::string_view lowerExtension);

    bool operator==(const ClipFile&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::ClipFile> {
    size_t operator()(const tallyhive::ClipFile& file) const noexcept { return std::hash<std::string>{}(file.url); }
};
