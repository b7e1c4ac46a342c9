#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tallyhive::Audio {

// What is kept of a file's sound to place it against others: the channels mixed to mono at a low
// rate (enough to find an offset to a fraction of a millisecond) and an onset envelope (how much
// louder each hundredth of a second is than the one before, in dB), which is what a search over a
// long recording correlates. About 4 kB a second of sound, whatever the file's rate or channels.
struct SoundSignature {
    static constexpr int64_t sampleRate = 2000;
    static constexpr int64_t envelopeRate = 100;
    static constexpr int64_t samplesPerStep = sampleRate / envelopeRate;

    std::vector<int16_t> samples;  // mono at sampleRate, scaled so that the loudest is full scale
    std::vector<float> onsets;     // at envelopeRate, one per samplesPerStep samples

    double seconds() const { return static_cast<double>(samples.size()) / sampleRate; }
    // Whether nothing in it changes loudness: silence, a steady tone or DC. Such sound places nothing.
    bool flat() const;

    bool operator==(const SoundSignature&) const = default;
};

// Builds a signature from decoded sound handed over in pieces of any length, so that a file is
// never held whole. Channels are averaged; rates from 8 kHz up are reduced by averaging each output
// sample's span of input, which also keeps what lies above the new rate from folding back; a rate
// under the signature's own is held, each input frame standing for the output samples inside it.
class SignatureBuilder {
public:
    // `channels` of interleaved float samples at `sampleRate` per second; both at least 1.
    SignatureBuilder(int64_t sampleRate, int channels);

    // Frames of interleaved samples; a trailing partial frame is kept for the next call. Values
    // that are not finite count as silence.
    void add(std::span<const float> interleaved);
    // `frames` samples of each channel, one array per channel (as decoders hand them over); the
    // channel count must be the builder's.
    void addPlanar(std::span<const float* const> channels, int64_t frames);
    // The signature of everything added; the builder is empty afterwards.
    SoundSignature finish();

private:
    void addFrame(double mono);
    // Closes the output sample and step that the frames so far complete.
    void flush();

    int64_t inputRate_;
    int channels_;
    std::vector<float> partial_;  // samples of a frame split across calls
    int64_t frame_ = 0;           // frames seen
    // Averaging into the low-rate samples.
    int64_t sampleIndex_ = 0;
    int64_t sampleEnd_ = 0;  // first frame past the current output sample
    double sampleSum_ = 0;
    int64_t sampleCount_ = 0;
    // Closed output samples (and steps, below) that no input frame began in: they take the next frame.
    int64_t sampleHoles_ = 0;
    std::vector<float> mono_;
    // Energy of each envelope step, at the input rate so that few samples do not make it noisy.
    int64_t stepIndex_ = 0;
    int64_t stepEnd_ = 0;
    double stepEnergy_ = 0;
    int64_t stepCount_ = 0;
    int64_t stepHoles_ = 0;
    std::vector<float> levels_;  // dB per step
};

}  // namespace tallyhive::Audio
