#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/recorder_meta.h"
#include "os/file_name.h"
#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// Where a clip's start timecode came from: the movie's timecode track or metadata, the camera's XML
// sidecar, a Broadcast Wave time reference, or linear timecode read from its sound.
enum class TimecodeSource { none, container, sidecar, bwf, ltc };

// Linear timecode read from a clip's sound.
struct LtcReading {
    int64_t channel = 1;  // the file's sound channel that carries it, counted from 1 over all its tracks
    FrameRate rate{};     // the LTC's own counting
    Timecode startTC{};   // the clip's first frame, counted at the clip's rate (the LTC's for sound files)
    double startSeconds = 0;  // real seconds since the LTC's midnight at the clip's first sample

    bool operator==(const LtcReading&) const = default;
};

// How long the frames of a variable frame rate movie last: the shortest and the longest, in seconds.
struct FrameSpread {
    double shortest = 0;
    double longest = 0;

    bool operator==(const FrameSpread&) const = default;
};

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
    TimecodeSource startTCSource = TimecodeSource::none;  // of startTC or startTCSeconds
    std::optional<LtcReading> ltc{};  // when the sound was read for LTC and carries it
    std::string soundNote{};  // why the sound could not be read for LTC; empty when it could or was not tried
    bool soundless = false;   // the container shows no sound track at all (said by the MP4/QuickTime box reader)
    int64_t fileSize = 0;     // bytes, when the file was read; 0 when not known
    RecorderMeta recorder{};  // what a sound recorder wrote of the take (iXML, bext description)
    // The files of a set a recorder split one take into, one per channel in channel order, `url`
    // the first; empty for a clip of one file.
    std::vector<std::string> setFiles{};
    // A movie whose frames last longer and shorter than each other beyond a tolerance (phones and
    // action cameras), which editors drift against; absent for a constant rate or when not known.
    std::optional<FrameSpread> variableFrames{};

    // The last path component: the clip's name wherever it is shown or written.
    std::string name() const { return std::string(fileNameOf(url)); }
    // The name as a list of clips shows it: a file set's first file's name and how many more it has,
    // "T01_1.WAV +7".
    std::string shownName() const {
        return setFiles.size() > 1 ? name() + " +" + std::to_string(setFiles.size() - 1) : name();
    }
    // A sound file's start as its recorder counted it: the time of day at the timecode rate and
    // drop-frame flag its speed block names. Absent without a time of day or without that rate.
    std::optional<Timecode> recorderTimecode() const;

    // Extensions of the media files a card folder is searched for, lower case, without the dot.
    static constexpr std::array<std::string_view, 4> videoExtensions{"mp4", "mov", "mxf", "m4v"};
    static constexpr std::array<std::string_view, 2> audioExtensions{"wav", "bwf"};

    // Whether a lower-cased extension (no dot, see os/file_name.h) is in `videoExtensions` or `audioExtensions`.
    static bool isVideoExtension(std::string_view lowerExtension);
    static bool isAudioExtension(std::string_view lowerExtension);

    // "container", "sidecar", "bwf", "ltc"; empty for none.
    static std::string_view sourceName(TimecodeSource source);

    bool operator==(const ClipFile&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::ClipFile> {
    size_t operator()(const tallyhive::ClipFile& file) const noexcept;
};
