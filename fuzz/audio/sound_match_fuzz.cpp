// Two long signatures made from a few bytes, one often the other offset and stretched as a drifting
// clock would, through the search and the refinement: overlaps long enough that peaks are followed
// along them. Never a crash, a hang or a figure that is not a number.
#include "audio/sound_match.h"
#include "audio/sound_signature.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using tallyhive::Audio::SoundSignature;

// Deterministic noise from the input, so that a finding replays.
struct Noise {
    uint64_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
};

SoundSignature made(int64_t steps, Noise& noise, int sparseness) {
    SoundSignature s;
    s.onsets.resize(static_cast<size_t>(steps));
    s.samples.resize(static_cast<size_t>(steps * SoundSignature::samplesPerStep));
    for (float& onset : s.onsets) onset = noise.next() % 64 < static_cast<uint32_t>(sparseness) ? float(noise.next() % 400) / 10 : 0;
    for (int16_t& sample : s.samples) sample = static_cast<int16_t>(noise.next() & 0xFFFF);
    return s;
}

// `from` heard by a clock `ratio` as fast, starting `shift` steps into it (negative: before it).
SoundSignature drifted(const SoundSignature& from, int64_t steps, int64_t shift, double ratio) {
    SoundSignature s;
    s.onsets.resize(static_cast<size_t>(steps));
    s.samples.resize(static_cast<size_t>(steps * SoundSignature::samplesPerStep));
    const auto n = static_cast<int64_t>(from.onsets.size());
    for (int64_t i = 0; i < steps; ++i) {
        const auto j = static_cast<int64_t>(std::llround(static_cast<double>(i) * ratio)) + shift;
        if (j >= 0 && j < n) s.onsets[static_cast<size_t>(i)] = from.onsets[static_cast<size_t>(j)];
    }
    const auto m = static_cast<int64_t>(from.samples.size());
    for (int64_t i = 0; i < static_cast<int64_t>(s.samples.size()); ++i) {
        const auto j = static_cast<int64_t>(std::llround(static_cast<double>(i) * ratio)) + shift * SoundSignature::samplesPerStep;
        if (j >= 0 && j < m) s.samples[static_cast<size_t>(i)] = from.samples[static_cast<size_t>(j)];
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tallyhive::Audio;
    if (size < 12) return 0;
    // Up to about seven minutes each: past the two minutes after which peaks are followed.
    const int64_t stepsA = 200 + (int64_t{data[0]} << 8 | data[1]) % 42000;
    const int64_t stepsB = 200 + (int64_t{data[2]} << 8 | data[3]) % 42000;
    const int64_t shift = static_cast<int16_t>(data[4] << 8 | data[5]);
    const double ratio = 1.0 + (static_cast<int8_t>(data[6])) * 2e-5;  // ±2.5 millionths a step of the byte
    const size_t count = 1 + data[7] % 4;
    const int sparseness = 1 + data[8] % 64;
    const bool related = data[9] % 4 != 0;
    OffsetRange range;
    if (data[10] & 1) range = {-static_cast<double>(data[11]) * 2, static_cast<double>(data[10]) * 2};
    Noise noise{0x9E3779B97F4A7C15ull};
    for (size_t i = 12; i < size; ++i) noise.state = (noise.state ^ data[i]) * 0x100000001B3ull | 1;

    const SoundSignature reference = made(stepsA, noise, sparseness);
    const SoundSignature clip = related ? drifted(reference, stepsB, shift, ratio) : made(stepsB, noise, sparseness);
    for (const OnsetPeak& peak : onsetPeaks(clip, reference, range, count)) {
        if (!std::isfinite(peak.offset) || !std::isfinite(peak.correlation) || !std::isfinite(peak.slope) ||
            std::fabs(peak.correlation) > 1.0001 || !(peak.overlap >= 0))
            std::abort();
        if (auto refined = refine(clip, reference, peak))
            if (!std::isfinite(refined->offset) || !std::isfinite(refined->drift) || !std::isfinite(refined->correlation))
                std::abort();
    }
    return 0;
}
