#include "audio/sound_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "audio/sound_scene.h"

namespace tallyhive {
namespace {

using testing::signatureByFfmpeg;
using testing::soundScene;

constexpr double kFrame = 1.0 / 25;

struct OffsetCase {
    const char* clip;
    const char* why;
};

// Each camera against the recorder that heard the whole scene: the offset is where the fixture cut it.
TEST(SoundMatch, FindsEveryCameraWithinAFrameAndNearlyToTheSample) {
    const auto& scene = soundScene();
    const Audio::SoundSignature reference = signatureByFfmpeg(scene.file("A001.WAV"));
    const OffsetCase cases[] = {
        {"B0001.MP4", "AAC in MP4 at half the level, 10 dB under its own noise"},
        {"C0001.MOV", "PCM in MOV at 44.1 kHz, twice the level, as loud as its noise (0 dB)"},
        {"D001.WAV", "a 44.1 kHz WAV at a third of the level, 0 dB"},
    };
    for (const OffsetCase& c : cases) {
        const std::string name = c.clip;
        const double expected = scene.offset(name.substr(0, name.find('.')), "A001");
        const Audio::SoundSignature clip = signatureByFfmpeg(scene.file(name));
        const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(clip, reference, {});
        ASSERT_FALSE(peaks.empty()) << c.why;
        EXPECT_NEAR(peaks[0].offset, expected, kFrame) << c.why;
        const auto refined = Audio::refine(clip, reference, peaks[0]);
        ASSERT_TRUE(refined) << c.why;
        const double errorSamples = (refined->offset - expected) * 48000;
        std::printf("%-10s offset error %+.1f samples at 48 kHz, onsets correlate %.2f\n", c.clip, errorSamples,
                    peaks[0].correlation);
        // A sample of the low-rate sound is 24 at 48 kHz; refined, the offset is well inside one.
        EXPECT_LT(std::fabs(errorSamples), 24) << c.why;
        EXPECT_EQ(refined->drift, 0) << c.why;
    }
}

TEST(SoundMatch, OffsetsAreTheSameEitherWayRound) {
    const auto& scene = soundScene();
    const Audio::SoundSignature a = signatureByFfmpeg(scene.file("A001.WAV"));
    const Audio::SoundSignature b = signatureByFfmpeg(scene.file("B0001.MP4"));
    const auto forward = Audio::refine(b, a, Audio::onsetPeaks(b, a, {}).at(0));
    const auto backward = Audio::refine(a, b, Audio::onsetPeaks(a, b, {}).at(0));
    ASSERT_TRUE(forward && backward);
    EXPECT_NEAR(forward->offset, -backward->offset, 2.0 / Audio::SoundSignature::sampleRate);
}

TEST(SoundMatch, SearchesOnlyTheRangeItIsGiven) {
    const auto& scene = soundScene();
    const Audio::SoundSignature a = signatureByFfmpeg(scene.file("A001.WAV"));
    const Audio::SoundSignature d = signatureByFfmpeg(scene.file("D001.WAV"));
    const double expected = scene.offset("D001", "A001");
    for (const Audio::OnsetPeak& peak : Audio::onsetPeaks(d, a, {expected + 3, expected + 30}, 5)) {
        EXPECT_GE(peak.offset, expected + 3 - 0.01);
        EXPECT_LE(peak.offset, expected + 30 + 0.01);
    }
}

TEST(SoundMatch, ALoopPeaksAsWellAtEachPlaceItFits) {
    const auto& scene = soundScene();
    const Audio::SoundSignature a = signatureByFfmpeg(scene.file("A001.WAV"));
    const Audio::SoundSignature loop = signatureByFfmpeg(scene.file("LOOP.WAV"));
    const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(loop, a, {}, 2);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_GT(peaks[1].correlation, 0.5 * peaks[0].correlation);
    // Three chimes over the scene's four: each best place lies a whole number of chimes on.
    const double first = scene.offset("LOOP", "A001");
    const double period = scene.startInScene.at("period");
    for (const Audio::OnsetPeak& peak : peaks) {
        const double chimes = (peak.offset - first) / period;
        EXPECT_NEAR(chimes, std::round(chimes), kFrame / period) << peak.offset;
        EXPECT_GE(std::round(chimes), 0);
        EXPECT_LE(std::round(chimes), 1 + 1);
    }
}

TEST(SoundMatch, TwoClocksAtDifferentSpeedsAreReportedNotAveraged) {
    const auto& scene = soundScene();
    const Audio::SoundSignature a = signatureByFfmpeg(scene.file("A001.WAV"));
    const Audio::SoundSignature fast = signatureByFfmpeg(scene.file("DRIFT.WAV"));
    const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(fast, a, {});
    ASSERT_FALSE(peaks.empty());
    const auto refined = Audio::refine(fast, a, peaks[0]);
    ASSERT_TRUE(refined);
    // The recorder's clock ran a thousandth fast: a millisecond more of the scene each second of it.
    ASSERT_GT(refined->driftSpan, 60);
    EXPECT_NEAR(refined->drift / refined->driftSpan, 0.001, 0.00015);
    // Its first sample, not the middle of the overlap, is where the scene was at its start.
    EXPECT_NEAR(refined->offset, scene.offset("DRIFT", "A001"), 0.004);
}

// Recorders whose clocks run 300 millionths fast and 150 slow against the one that heard the whole
// take: over ten minutes their onsets drift further apart than they line up.
TEST(SoundMatch, FollowsTwoClocksDriftingApartOverALongTake) {
    const auto& scene = testing::longScene();
    const Audio::SoundSignature reference = signatureByFfmpeg(scene.file("LONG.WAV"));
    constexpr double rate = 16000;  // the fixture's
    for (const char* stem : {"FAST", "SLOW"}) {
        const Audio::SoundSignature clip = signatureByFfmpeg(scene.file(std::string(stem) + ".WAV"));
        const double expected = scene.offset(stem, "LONG");
        const double ppm = scene.ppm.at(stem);
        const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(clip, reference, {});
        ASSERT_FALSE(peaks.empty()) << stem;
        const Audio::OnsetPeak& peak = peaks[0];
        EXPECT_TRUE(peak.followed) << stem;
        // As well as the same clock's onsets would: the match is not left to chance.
        EXPECT_GT(peak.correlation, 0.6) << stem;
        EXPECT_NEAR(peak.offset, expected, kFrame) << stem;
        EXPECT_NEAR(peak.slope * 1e6, ppm, 0.1 * std::fabs(ppm)) << stem;
        // Nothing else along the take comes near.
        if (peaks.size() > 1) {
            EXPECT_LT(peaks[1].correlation, 0.5 * peak.correlation) << stem;
        }

        const auto refined = Audio::refine(clip, reference, peak);
        ASSERT_TRUE(refined) << stem;
        const double errorSamples = (refined->offset - expected) * rate;
        std::printf(
            "%-5s %+5.0f ppm: offset error %+.1f samples at 16 kHz, onsets correlate %.2f along the drift, "
            "drift %.1f ms over %.0f s (made %.1f ms)\n",
            stem, ppm, errorSamples, peak.correlation, refined->drift * 1e3, refined->driftSpan,
            ppm * 1e-6 * clip.seconds() * 1e3);
        // A sample of the low-rate sound is 8 at 16 kHz: the first sample is placed within one.
        EXPECT_LT(std::fabs(errorSamples), 8) << stem;
        EXPECT_NEAR(refined->driftSpan, clip.seconds(), 1) << stem;
        EXPECT_NEAR(refined->drift / refined->driftSpan * 1e6, ppm, 0.05 * std::fabs(ppm)) << stem;
    }
}

TEST(SoundMatch, UnrelatedLongTakesGainNothingFromFollowing) {
    const auto& scene = testing::longScene();
    const Audio::SoundSignature take = signatureByFfmpeg(scene.file("LONG.WAV"));
    const Audio::SoundSignature elsewhere = signatureByFfmpeg(scene.file("ELSEWHERE.WAV"));
    for (const auto& [clip, reference] : {std::pair(&elsewhere, &take), std::pair(&take, &elsewhere)}) {
        for (const Audio::OnsetPeak& peak : Audio::onsetPeaks(*clip, *reference, {}, 4)) {
            // Chance over minutes is a few hundredths, over seconds more; a match needs 0.4.
            EXPECT_LT(peak.correlation, peak.overlap > 120 ? 0.15 : 0.4)
                << peak.offset << " over " << peak.overlap;
        }
    }
}

TEST(SoundMatch, FlatSoundMatchesNothing) {
    const auto& scene = soundScene();
    const Audio::SoundSignature a = signatureByFfmpeg(scene.file("A001.WAV"));
    Audio::SoundSignature flat;
    flat.samples.assign(20 * Audio::SoundSignature::sampleRate, 1000);
    flat.onsets.assign(20 * Audio::SoundSignature::envelopeRate, 0.0f);
    EXPECT_TRUE(Audio::onsetPeaks(flat, a, {}).empty());
    EXPECT_TRUE(Audio::onsetPeaks(a, flat, {}).empty());
    EXPECT_TRUE(Audio::onsetPeaks(Audio::SoundSignature{}, a, {}).empty());
}

}  // namespace
}  // namespace tallyhive
