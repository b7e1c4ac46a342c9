// Any samples, any rate and channel count, cut into any pieces, through the signature builder and
// the match of the signature against itself: never a crash, a hang or a value that is not a number.
#include "audio/sound_match.h"
#include "audio/sound_signature.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tallyhive::Audio;
    if (size < 4) return 0;
    const int channels = 1 + data[0] % 8;
    const int64_t rate = 8000 + (int64_t{data[1]} << 8 | data[2]) * 3;
    const size_t piece = 1 + data[3] % 97;
    data += 4;
    size -= 4;
    std::vector<float> samples(size / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * sizeof(float));

    SignatureBuilder builder(rate, channels);
    for (size_t at = 0; at < samples.size(); at += piece)
        builder.add(std::span<const float>(samples.data() + at, std::min(piece, samples.size() - at)));
    const SoundSignature signature = builder.finish();
    if (signature.samples.size() != signature.onsets.size() * SoundSignature::samplesPerStep) std::abort();
    for (float onset : signature.onsets)
        if (!std::isfinite(onset) || onset < 0) std::abort();

    for (const OnsetPeak& peak : onsetPeaks(signature, signature, {}, 3)) {
        if (!std::isfinite(peak.offset) || !std::isfinite(peak.correlation) || std::fabs(peak.correlation) > 1.0001)
            std::abort();
        if (auto refined = refine(signature, signature, peak))
            if (!std::isfinite(refined->offset) || !std::isfinite(refined->drift)) std::abort();
    }
    return 0;
}
