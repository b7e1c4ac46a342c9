#include "audio/sound_signature.h"

#include <algorithm>
#include <cmath>

namespace tallyhive::Audio {
namespace {

// Below this a step counts as silence: 100 dB under full scale, the floor of 16-bit sound.
constexpr double kSilenceDb = -100.0;
// A change smaller than this is the noise of the level estimate, not an onset.
constexpr float kLeastOnsetDb = 0.5f;

float levelOf(double energy) {
    return static_cast<float>(std::max(kSilenceDb, 10.0 * std::log10(energy + 1e-30)));
}

}  // namespace

bool SoundSignature::flat() const {
    // An envelope without entries is flat too.
    return std::none_of(onsets.begin(), onsets.end(), [](float onset) { return onset > 0; });
}

SignatureBuilder::SignatureBuilder(int64_t sampleRate, int channels)
    : inputRate_(std::max<int64_t>(sampleRate, 1)), channels_(std::max(channels, 1)) {
    sampleEnd_ = inputRate_ / SoundSignature::sampleRate;
    stepEnd_ = inputRate_ / SoundSignature::envelopeRate;
}

void SignatureBuilder::add(std::span<const float> interleaved) {
    const auto channels = static_cast<size_t>(channels_);
    auto frameOf = [&](const float* samples) {
        double sum = 0;
        for (size_t c = 0; c < channels; ++c)
            if (std::isfinite(samples[c])) sum += samples[c];
        // The divisor stays the full channel count: a stereo frame of NaN and 0.5 mixes to 0.25.
        addFrame(sum / static_cast<double>(channels));
    };
    if (!partial_.empty()) {
        // Stereo pieces of 5 and 3 floats give two frames with one float held, then that float is
        // completed by the first of the 3 and the other two form a fourth frame.
        const size_t wanted = std::min(channels - partial_.size(), interleaved.size());
        partial_.insert(partial_.end(), interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(wanted));
        interleaved = interleaved.subspan(wanted);
        if (partial_.size() < channels) return;
        frameOf(partial_.data());
        partial_.clear();
    }
    const size_t whole = interleaved.size() / channels;
    for (size_t f = 0; f < whole; ++f) frameOf(interleaved.data() + f * channels);
    partial_.assign(interleaved.begin() + static_cast<std::ptrdiff_t>(whole * channels), interleaved.end());
}

void SignatureBuilder::addPlanar(std::span<const float* const> channels, int64_t frames) {
    if (channels.size() != static_cast<size_t>(channels_)) return;
    for (int64_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (const float* channel : channels)
            if (std::isfinite(channel[f])) sum += channel[f];
        addFrame(sum / static_cast<double>(channels_));
    }
}

void SignatureBuilder::flush() {
    // Output sample k averages the input frames [k·R/r, (k+1)·R/r), exact in whole numbers.
    while (frame_ >= sampleEnd_) {
        if (sampleCount_ > 0) mono_.push_back(static_cast<float>(sampleSum_ / static_cast<double>(sampleCount_)));
        else ++sampleHoles_;
        sampleSum_ = 0;
        sampleCount_ = 0;
        ++sampleIndex_;
        sampleEnd_ = (sampleIndex_ + 1) * inputRate_ / SoundSignature::sampleRate;
    }
    while (frame_ >= stepEnd_) {
        if (stepCount_ > 0) {
            const double energy = stepEnergy_ / static_cast<double>(stepCount_);
            levels_.push_back(levelOf(energy));
        } else {
            ++stepHoles_;
        }
        stepEnergy_ = 0;
        stepCount_ = 0;
        ++stepIndex_;
        stepEnd_ = (stepIndex_ + 1) * inputRate_ / SoundSignature::envelopeRate;
    }
}

void SignatureBuilder::addFrame(double mono) {
    flush();
    // Below the signature's rates an output sample or step can lie wholly inside one input frame:
    // it takes that frame's value, so that a second stays a second.
    mono_.insert(mono_.end(), static_cast<size_t>(sampleHoles_), static_cast<float>(mono));
    levels_.insert(levels_.end(), static_cast<size_t>(stepHoles_), levelOf(mono * mono));
    sampleHoles_ = 0;
    stepHoles_ = 0;
    sampleSum_ += mono;
    ++sampleCount_;
    stepEnergy_ += mono * mono;
    ++stepCount_;
    ++frame_;
}

SoundSignature SignatureBuilder::finish() {
    // Only whole output samples and steps count, so that one file's signature never depends on
    // how its pieces were cut.
    flush();
    SoundSignature signature;
    const size_t steps = std::min(levels_.size(), mono_.size() / SoundSignature::samplesPerStep);
    const size_t samples = steps * SoundSignature::samplesPerStep;

    float peak = 0;
    for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::fabs(mono_[i]));
    signature.samples.resize(samples);
    const float scale = peak > 0 ? 32767.0f / peak : 0.0f;
    for (size_t i = 0; i < samples; ++i) signature.samples[i] = static_cast<int16_t>(std::lround(mono_[i] * scale));

    signature.onsets.resize(steps);
    for (size_t i = 1; i < signature.onsets.size(); ++i) {
        const float rise = levels_[i] - levels_[i - 1];
        signature.onsets[i] = rise > kLeastOnsetDb ? rise : 0.0f;
    }
    *this = SignatureBuilder(inputRate_, channels_);
    return signature;
}

}  // namespace tallyhive::Audio
