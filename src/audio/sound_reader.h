#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallyhive {

// One sound track of a file: a WAV file's data, or one audio stream of an MP4, QuickTime or MXF movie
// (MXF often keeps each channel as a track of its own).
struct SoundTrack {
    int64_t stream = 0;      // the container's stream index
    int64_t channels = 0;
    int64_t sampleRate = 0;  // samples per second per channel
    std::string codec{};     // FFmpeg's short codec name ("pcm_s24le", "aac"), "an unknown codec" when none
    std::optional<int64_t> samples{};  // per channel at `sampleRate`, when the container says
    bool decodable = false;  // false when no decoder for `codec` is available

    bool operator==(const SoundTrack&) const = default;
};

// Why sound could not be read. The reason is the field; `detail` is for people.
struct SoundProblem {
    enum class Reason { cannotOpen, notMedia, noSound, undecodable, damaged, tooLarge };
    Reason reason = Reason::damaged;
    std::string detail{};

    // "The sound could not be decoded (…)." style sentence, the detail included.
    std::string message() const;

    bool operator==(const SoundProblem&) const = default;
};

// What a decode asks for. Positions and lengths are counted in samples per channel at the output rate.
struct SoundRequest {
    size_t track = 0;                      // index into `SoundReader::tracks()`
    int64_t startSample = 0;               // where to start, at the track's own rate
    std::optional<int64_t> sampleRate{};   // output rate; the track's when absent
    std::optional<int64_t> maxSamples{};   // stop after this many; the whole track when absent
};

// A block of decoded sound: `channels.size()` channels of `frames` float samples each, full scale ±1.
// Valid only during the callback.
struct SoundBlock {
    int64_t position = 0;  // output-rate sample index of the first sample, 0 = the track's first sample
    int64_t frames = 0;
    int64_t sampleRate = 0;
    std::span<const float* const> channels{};
    // Every sample is exactly zero (digital silence): a sink may skip looking at them.
    bool silent = false;
};

// Receives blocks in order; returns false to stop the decode early (not an error).
using SoundSink = std::function<bool(const SoundBlock&)>;

// How a decode ended: samples delivered per channel, and the problem when it did not reach the end
// or an early stop. A damaged stretch after some good sound is reported with what came before it.
struct SoundResult {
    int64_t samples = 0;
    bool stopped = false;  // the sink asked to stop
    std::optional<SoundProblem> problem{};

    bool ok() const { return !problem.has_value(); }
};

// An open file's sound. One reader is used by one thread at a time; readers of different files may
// run on different threads at once. Never throws; a damaged or hostile file ends a decode with a
// problem, never a crash or a loop that does not end. Memory use is a few blocks, never the file.
class SoundReader {
public:
    virtual ~SoundReader() = default;

    // The file's sound tracks in stream order; empty is impossible (open refuses such files).
    virtual const std::vector<SoundTrack>& tracks() const = 0;

    // Decodes `request.track` from `request.startSample` and hands the sink blocks of up to a few
    // thousand samples, resampled when another rate is asked for. Each call starts afresh, so one
    // reader can decode several tracks in turn.
    virtual SoundResult decode(const SoundRequest& request, const SoundSink& sink) = 0;
};

// The outcome of opening: a reader, or the problem.
struct SoundOpening {
    std::unique_ptr<SoundReader> reader;
    std::optional<SoundProblem> problem;
};

// Opens a WAV/BWF/RF64 file or an MP4, QuickTime or MXF movie for its sound; nothing is decoded
// yet. Only those containers are tried, whatever the file's name says. The one entry point of the
// FFmpeg-backed implementation, which lives in the FFmpeg module (loaded on the first call; when it
// cannot be loaded the problem says so): everything else goes through the reader's virtual calls.
// Plain PCM WAV files are read without it (pcm_wav_sound_reader.h), with the same samples.
SoundOpening openSound(const std::filesystem::path& file);
// The FFmpeg-backed reader whatever the file, for what only it does (resampling).
SoundOpening openFfmpegSound(const std::filesystem::path& file);

}  // namespace tallyhive
