/*
 * Feeds made-up sound to SignatureBuilder and checks the length, onsets and flatness of the
 * signature that finish() returns. Several tests take their sound from pulses() and pass it
 * through inPieces(), which adds it in chunks of a chosen size. Signatures compare as a whole, so
 * one way of handing over the sound can be held against another. Onset steps come a hundred to the
 * second, so 0.6 s is step 60.
 */
#include "audio/sound_signature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tallyhive {
namespace {

using Audio::SignatureBuilder;
using Audio::SoundSignature;

// A second of a 440 Hz tone switched on and off every 0.3 s, in two channels.
std::vector<float> pulses(int64_t rate, double seconds) {
    std::vector<float> out;
    const auto frames = static_cast<int64_t>(seconds * double(rate));
    // Each 0.6 s period begins with the tone: it sounds from 0 to 0.3 s, rests, and returns at 0.6
    // s. Both channels get the same value, interleaved.
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / double(rate);
        const float v = std::fmod(t, 0.6) < 0.3 ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f;
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// `piece` counts floats, not frames, and must not be zero or the loop would never advance.
SoundSignature inPieces(const std::vector<float>& samples, int64_t rate, size_t piece) {
    SignatureBuilder builder(rate, 2);
    for (size_t at = 0; at < samples.size(); at += piece)
        builder.add(std::span<const float>(samples.data() + at, std::min(piece, samples.size() - at)));
    return builder.finish();
}

TEST(SignatureBuilder, TheSignatureDoesNotDependOnHowTheSoundWasCut) {
    const std::vector<float> sound = pulses(44100, 3);
    const SoundSignature whole = inPieces(sound, 44100, sound.size());
    // Odd sizes split frames between pieces.
    for (size_t piece : {1u, 3u, 1001u, 4096u}) EXPECT_EQ(inPieces(sound, 44100, piece), whole) << piece;
    EXPECT_EQ(whole.samples.size(), 3u * SoundSignature::sampleRate);
    EXPECT_EQ(whole.onsets.size(), 3u * SoundSignature::envelopeRate);
    EXPECT_FALSE(whole.flat());
}

// Whatever the file's rate, a second of sound is a second of signature, in whole steps: rates under
// the signature's own are held, not left with gaps.
TEST(SignatureBuilder, EveryRateGivesItsLengthInWholeSteps) {
    for (int64_t rate : {50, 100, 1000, 1999, 2000, 8000, 11025, 44100, 96000}) {
        for (double seconds : {2.0, 2.4567}) {
            const SoundSignature signature = inPieces(pulses(rate, seconds), rate, 1001);
            EXPECT_EQ(signature.samples.size(), signature.onsets.size() * SoundSignature::samplesPerStep)
                << rate << " Hz, " << seconds << " s";
            // The tolerance is two steps, to leave room for the fraction of a frame that pulses()
            // drops: 2.4567 s at 50 Hz is 122 frames, or 2.44 s, already 0.0167 s short.
            EXPECT_NEAR(signature.seconds(), seconds, 0.02) << rate << " Hz, " << seconds << " s";
        }
    }
    // A held rate keeps the sound where it was: the tone switched on at 0.6 s is an onset there.
    const SoundSignature slow = inPieces(pulses(1000, 3), 1000, 999);
    EXPECT_GT(slow.onsets[60], 20.0f);
    EXPECT_EQ(slow.onsets[45], 0.0f);
}

TEST(SignatureBuilder, OnsetsComeWhereTheSoundGetsLouder) {
    const SoundSignature signature = inPieces(pulses(48000, 3), 48000, 4800);
    // The tone starts at 0.6 s and 1.2 s: steps 60 and 120.
    for (size_t step : {60u, 120u}) EXPECT_GT(signature.onsets[step], 20.0f) << step;
    // Steps 30 and 90 are where the tone stops and 45 lies in the rest between: getting quieter is
    // no onset.
    for (size_t step : {30u, 45u, 90u}) EXPECT_EQ(signature.onsets[step], 0.0f) << step;
}

TEST(SignatureBuilder, SilenceDcAndDamagedSamplesAreFlat) {
    struct Case {
        float value;
        const char* what;
    } cases[] = {{0.0f, "digital silence"},
                 {0.7f, "a channel of DC"},
                 {std::numeric_limits<float>::quiet_NaN(), "samples that are not numbers"},
                 {std::numeric_limits<float>::infinity(), "infinite samples"}};
    for (const Case& c : cases) {
        SignatureBuilder builder(48000, 2);
        // Two seconds of 48000 frames in two channels. The length is checked below as well,
        // because damaged samples must still take up their time; dropping them would move whatever
        // follows.
        std::vector<float> samples(2 * 48000 * 2, c.value);
        builder.add(samples);
        const SoundSignature signature = builder.finish();
        EXPECT_TRUE(signature.flat()) << c.what;
        EXPECT_EQ(signature.samples.size(), 2u * SoundSignature::sampleRate) << c.what;
    }
}

TEST(SignatureBuilder, PlanarAndInterleavedPiecesGiveOneSignature) {
    const std::vector<float> sound = pulses(48000, 2);
    std::vector<float> left, right;
    for (size_t i = 0; i < sound.size(); i += 2) {
        left.push_back(sound[i]);
        right.push_back(sound[i + 1]);
    }
    SignatureBuilder planar(48000, 2);
    const float* channels[] = {left.data(), right.data()};
    // The count is in frames per channel, 96000 here, half the floats in `sound`.
    planar.addPlanar(channels, static_cast<int64_t>(left.size()));
    EXPECT_EQ(planar.finish(), inPieces(sound, 48000, sound.size()));
}

TEST(SignatureBuilder, ShortSoundGivesAnEmptySignature) {
    SignatureBuilder builder(48000, 1);
    // A hundred frames at 48000 Hz last about 2 ms, less than one 10 ms step, so no step comes
    // out, and flat() must hold for an empty signature too.
    std::vector<float> samples(100, 0.5f);
    builder.add(samples);
    const SoundSignature signature = builder.finish();
    EXPECT_TRUE(signature.samples.empty());
    EXPECT_TRUE(signature.flat());
}

}  // namespace
}  // namespace tallyhive
