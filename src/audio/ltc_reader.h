#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/sound_reader.h"
#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// A run of linear timecode (SMPTE ST 12-1 LTC) read from one channel: consecutive frames, each one
// frame later than the one before and one frame length further on in the sound.
struct LtcRun {
    Timecode first;             // the first frame of the run
    int64_t firstSample = 0;    // where that frame starts, in samples of the channel
    int64_t frames = 0;         // frames in the run
    double samplesPerFrame = 0; // measured over the run
    FrameRate rate;             // the counting, 24, 25 or 30, slowed when the run measured 1000/1001
    bool dropFrame = false;

    // Frames at `rate.tcBase()` since midnight of the channel's first sample: the run's first frame
    // counted back by its position, to the nearest frame.
    int64_t startFrameCount() const;
    // The timecode of the channel's first sample.
    Timecode start() const;
    // Real seconds since the timecode's midnight at the channel's first sample, exact to the sample.
    double startSeconds(int64_t sampleRate) const;

    bool operator==(const LtcRun&) const = default;
};

// Finds LTC in one channel fed in order. Level does not matter (each stretch is brought to full
// scale before decoding) and neither does polarity (biphase marks only count transitions). Sound
// that is not LTC gives no run: a run needs `framesToTrust` frames in a row that agree.
class LtcChannelReader {
public:
    static constexpr int64_t framesToTrust = 16;
    // Frames after which a run says enough to tell 24 from 23.976 and 30 from 29.97.
    static constexpr int64_t framesToMeasure = 48;

    explicit LtcChannelReader(int64_t sampleRate);
    ~LtcChannelReader();
    LtcChannelReader(const LtcChannelReader&) = delete;
    LtcChannelReader& operator=(const LtcChannelReader&) = delete;

    // `count` samples of full scale ±1, starting at channel sample `position` (which grows by
    // `count` each call). Samples that are not finite count as silence.
    void write(const float* samples, int64_t count, int64_t position);
    // `count` samples of exact zero at `position`: what write() does with them, without looking.
    void writeSilence(int64_t count, int64_t position);

    // The longest trusted run so far; absent while none has `framesToTrust` frames.
    std::optional<LtcRun> run() const;
    // A run long enough that reading further would add nothing.
    bool measured() const;
    // Whether reading on could still find LTC: the channel has given a frame of it, or has been
    // quiet so far (LTC may start a little after the sound does).
    bool promising() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where a file's LTC was found.
struct LtcFound {
    size_t track = 0;         // index into the reader's tracks
    int64_t channel = 0;      // within the track, from 0
    int64_t fileChannel = 0;  // counted over all the file's tracks in order, from 0
    int64_t sampleRate = 0;
    LtcRun run;

    bool operator==(const LtcFound&) const = default;
};

struct LtcScan {
    std::optional<LtcFound> found;
    std::optional<SoundProblem> problem;  // the sound could not be read; `found` is then absent
};

// Looks for LTC in the first `seconds` of each channel of each track in turn, all channels of a
// track read in one decode, and stops at the first track in which a channel carries it; the lowest
// such channel wins. A track none of whose channels is promising after `firstLook` seconds is left
// there. Music, speech, silence, DC or noise give nothing. A set `cancel` ends the decode at the next
// block, with nothing found.
inline constexpr double ltcFirstLookSeconds = 2.0;
LtcScan findLtc(SoundReader& reader, double seconds = 6.0, double firstLook = ltcFirstLookSeconds,
                const std::atomic<bool>* cancel = nullptr);

}  // namespace tallyhive
