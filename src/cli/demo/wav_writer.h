#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <system_error>

#include "time/frame_rate.h"
#include "time/timecode.h"

namespace tallyhive {

// Linear timecode on one channel for the first seconds of the file, as a timecode box feeding a
// recorder's input writes it (SMPTE ST 12-1, at -18 dBFS).
struct WavLtc {
    uint16_t channel = 1;  // from 0
    FrameRate rate = FrameRate::pal;
    Timecode start{};     // of the file's first sample, which starts a frame
    double seconds = 1.0;  // the rest of the file is silence, left as a hole
};

// A Broadcast Wave file of silence (EBU Tech 3285): PCM "fmt ", a "bext" chunk carrying the time
// reference when one is given, and the "data" chunk.
struct WavSpec {
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 24;
    double seconds = 10;
    std::optional<uint64_t> timeReference;  // samples since the recorder's midnight
    // Sound for the file's first `soundSeconds`, in every channel: the level (−1…1) at a number of
    // seconds into the file. The rest stays silent.
    std::function<double(double)> sound = {};
    double soundSeconds = 0;
    std::optional<WavLtc> ltc{};
};

// Writes the file whole or not at all: a hidden temporary file in the same folder is renamed over
// `file`. The silent samples are left as a hole in the file, so a long take costs the disk next to
// nothing but its sound and its LTC. Refuses (invalid_argument) a spec with no channels, no sample rate, bits that are not a
// whole number of bytes, a negative or non-finite length, or data beyond the 4 GiB a RIFF file holds.
std::error_code writeWav(const std::filesystem::path& file, const WavSpec& spec);

}  // namespace tallyhive
