#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/file_name.h"
#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// One media file of a camera folder with what its readers found. Later stages work on these values
// only and never open the file again. Every field has an initializer so that `ClipFile{url, duration,
// frames}` leaves the rest at their defaults without a missing-initializer warning.
struct ClipFile {
    std::string url{};  // absolute path of the file
    double duration = 0;
    int64_t frames = 0;  // at `rate`; 0 for audio-only files
    std::optional<FrameRate> rate{};
    std::optional<Timecode> startTC{};
    std::optional<double> created{};  // seconds since 1970
    std::string model{};
    std::string serial{};
    int64_t width = 1920;
    int64_t height = 1080;
    int64_t audioChannels = 2;
    bool slowMotion = false;
    bool audioOnly = false;
    int64_t sampleRate = 48000;
    std::optional<double> startTCSeconds{};  // WAV: seconds since the recorder's midnight

    // The last path component: the clip's name wherever it is shown or written.
    std::string name() const { return std::string(fileNameOf(url)); }

    // Extensions of the media files a card folder is searched for, lower case, without the dot.
    static constexpr std::array<std::string_view, 4> videoExtensions{"mp4", "mov", "mxf", "m4v"};
    static constexpr std::array<std::string_view, 2> audioExtensions{"wav", "bwf"};

    // Whether a lower-cased extension (no dot, see os/file_name.h) is in `videoExtensions` or `audioExtensions`.
    static bool isVideoExtension(std::string_view lowerExtension);
    static bool isAudioExtension(std::string_view lowerExtension);

    bool operator==(const ClipFile&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::ClipFile> {
    size_t operator()(const tallyhive::ClipFile& file) const noexcept;
};
