#include "audio/file_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "audio/audio_fixtures.h"
#include "audio/ltc_reader.h"
#include "audio/sound_match.h"
#include "audio/sound_reader.h"
#include "audio/sound_scene.h"
#include "support/scratch_folder.h"

namespace tallyhive {
namespace {

using testing::soundScene;
using testing::SpeechBesideLtc;
using testing::speechBesideLtc;
namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 25;
// Where the LTC cameras' sound starts in the scene, and so in A001.WAV, which heard all of it.
constexpr double kFrom = 30.0;

// A camera a long way from the speakers (a twentieth of the recorder's level, -26 dB), with a timecode
// box at -6 dBFS on one input: the LTC is some 20 dB louder than the speech.
fs::path ltcCamera(std::vector<std::string> tracks, const std::string& name) {
    SpeechBesideLtc made;
    made.speech = soundScene().file("scene.wav");
    made.from = kFrom;
    made.seconds = 20;
    made.gain = 0.05;
    made.tracks = std::move(tracks);
    made.name = name;
    return speechBesideLtc(made);
}

// Where `clip` lies in A001.WAV by its sound, refined; absent when nothing matches.
struct Placement {
    double offset = 0;
    double onsets = 0;  // the onset envelopes' correlation at the peak
};
std::optional<Placement> placeInRecorder(const Audio::SoundSignature& clip) {
    static const Audio::SoundSignature recorder =
        *Audio::hear(soundScene().file("A001.WAV"), std::nullopt, nullptr).signature;
    const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(clip, recorder, {});
    if (peaks.empty()) return std::nullopt;
    const std::optional<Audio::RefinedOffset> refined = Audio::refine(clip, recorder, peaks[0]);
    if (!refined) return std::nullopt;
    return Placement{refined->offset, peaks[0].correlation};
}

// The channel the LTC reader finds, in the same numbering hear() takes.
std::optional<int64_t> ltcChannelOf(const fs::path& file) {
    SoundOpening opened = openSound(file);
    if (!opened.reader) return std::nullopt;
    const LtcScan scan = findLtc(*opened.reader);
    if (!scan.found) return std::nullopt;
    return scan.found->fileChannel + 1;
}

// Speech with LTC beside it, heard with the LTC's channel left out, lies where it was cut from the
// scene. The same file with its first track mixed whole (as ffmpeg decodes it, not through the
// program) shows what the LTC did: the steady square wave drowns the quiet speech's onsets.
TEST(FileSound, LeavesTheLtcChannelOutAndFindsTheSpeechBesideIt) {
    const struct {
        std::vector<std::string> tracks;
        const char* name;
        int64_t ltcChannel;
        const char* why;
    } cases[] = {
        {{"SL"}, "speech-ltc.mov", 2, "a movie: speech on channel 1, LTC on channel 2"},
        {{"LS"}, "ltc-speech.wav", 1, "a WAV: LTC on channel 1, speech on channel 2"},
        {{"L", "S"}, "ltc-track.mov", 1, "a movie with a mono track of LTC before the speech's: the next track is heard"},
        {{"S", "SL"}, "second-track.mov", 3, "LTC on the second track's second channel: the first track is heard whole"},
    };
    for (const auto& c : cases) {
        const fs::path file = ltcCamera(c.tracks, c.name);
        EXPECT_EQ(ltcChannelOf(file), c.ltcChannel) << c.why << ": the LTC reader counts channels alike";
        const Audio::FileSound heard = Audio::hear(file, c.ltcChannel, nullptr);
        ASSERT_TRUE(heard.signature) << c.why;
        EXPECT_FALSE(heard.problem) << c.why;
        const std::optional<Placement> placed = placeInRecorder(*heard.signature);
        ASSERT_TRUE(placed) << c.why;
        EXPECT_NEAR(placed->offset, kFrom, kFrame) << c.why;

        const std::optional<Placement> mixed = placeInRecorder(testing::signatureByFfmpeg(file));
        std::printf("%-17s LTC left out: onsets correlate %.2f, %+.4f s off; mixed in: %s\n", c.name, placed->onsets,
                    placed->offset - kFrom,
                    mixed ? (std::to_string(mixed->onsets) + ", " + std::to_string(mixed->offset - kFrom) + " s off").c_str()
                          : "no match");
        if (c.tracks[0].find('L') == std::string::npos) continue;  // the first track holds no LTC
        const bool mixedAsGood = mixed && std::fabs(mixed->offset - kFrom) <= kFrame && mixed->onsets > placed->onsets - 0.2;
        EXPECT_FALSE(mixedAsGood) << c.why << ": the fixture must show what the LTC does to a mix";
    }
}

TEST(FileSound, AFileWhoseOnlySoundIsItsLtcHasNothingToHear) {
    const struct {
        std::vector<std::string> tracks;
        const char* name;
        std::optional<int64_t> leftOut;
        bool signature;
        const char* why;
    } cases[] = {
        {{"L"}, "ltc-only.wav", 1, false, "a mono WAV of LTC: no sound, and nothing wrong with it"},
        {{"L"}, "ltc-only.wav", std::nullopt, true, "the same with nothing left out is heard as it is"},
        {{"L"}, "ltc-only.wav", 2, true, "a channel the file does not have leaves nothing out"},
        {{"L"}, "ltc-only.wav", 0, true, "nor does one before the first"},
    };
    for (const auto& c : cases) {
        const Audio::FileSound heard = Audio::hear(ltcCamera(c.tracks, c.name), c.leftOut, nullptr);
        EXPECT_EQ(heard.signature.has_value(), c.signature) << c.why;
        EXPECT_FALSE(heard.problem) << c.why << ": " << heard.problem.value_or("");
    }
}

TEST(FileSound, ASignatureWithAChannelLeftOutIsCachedApart) {
    const fs::path folder = testing::freshFolder("file-sound-ltc-cache");
    const fs::path file = folder / "speech-ltc.mov";
    fs::copy_file(ltcCamera({"SL"}, "speech-ltc.mov"), file);
    const Audio::SignatureCache cache(folder / "cache");
    const Audio::FileSound speech = Audio::hear(file, 2, &cache);
    ASSERT_TRUE(speech.signature);
    EXPECT_EQ(cache.find(file, 2), speech.signature);
    EXPECT_FALSE(cache.find(file, std::nullopt)) << "not for a request that leaves nothing out";
    EXPECT_FALSE(cache.find(file, 1)) << "nor for one that leaves out another channel";

    const Audio::FileSound mixed = Audio::hear(file, std::nullopt, &cache);
    ASSERT_TRUE(mixed.signature);
    EXPECT_NE(mixed.signature, speech.signature) << "heard afresh, with the LTC in";
    EXPECT_EQ(Audio::hear(file, 2, &cache).signature, speech.signature) << "and back";
}

TEST(FileSound, HearsWhatCanBeHeardAndSaysWhyNot) {
    const struct {
        const char* name;
        bool signature;
        bool problem;
        const char* why;
    } cases[] = {
        {"A001.WAV", true, false, "24-bit WAV"},
        {"B0001.MP4", true, false, "AAC in MP4"},
        {"C0001.MOV", true, false, "PCM in MOV"},
        {"MUTE.MP4", false, false, "a movie without sound has nothing to say"},
        {"JUNK.MOV", false, true, "bytes that are no movie"},
        {"missing.WAV", false, false, "a file that is not there"},
    };
    for (const auto& c : cases) {
        const Audio::FileSound sound = Audio::hear(soundScene().file(c.name), std::nullopt, nullptr);
        EXPECT_EQ(sound.signature.has_value(), c.signature) << c.why;
        EXPECT_EQ(sound.problem.has_value(), c.problem) << c.why << ": " << sound.problem.value_or("");
        if (sound.problem) {
            EXPECT_EQ(sound.problem->rfind("Its sound could not be read", 0), 0u) << *sound.problem;
        }
    }
}

TEST(FileSound, ACutOffMovieNeverPassesForWhole) {
    const Audio::FileSound whole = Audio::hear(soundScene().file("B0001.MP4"), std::nullopt, nullptr);
    const Audio::FileSound cut = Audio::hear(soundScene().file("CUT.MP4"), std::nullopt, nullptr);
    ASSERT_TRUE(whole.signature);
    // Cut before the index (MP4 writes it last), the movie does not open; otherwise what came
    // before the cut is heard and the problem said.
    if (cut.signature) {
        EXPECT_LT(cut.signature->seconds(), whole.signature->seconds());
        EXPECT_TRUE(cut.problem);
    } else {
        EXPECT_TRUE(cut.problem);
    }
}

// A stereo 16-bit WAV at 1000 Hz whose data chunk promises twice what the file holds (a copy that
// stopped short), built byte by byte: 4901 frames of a tone that starts at one second.
TEST(FileSound, ACutOffWavBelowTheSignatureRateIsHeardAtItsLength) {
    constexpr uint32_t rate = 1000, channels = 2, frames = 4901;
    std::string bytes;
    auto le = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes += "RIFF";
    le(36 + 2 * frames * channels * 2, 4);
    bytes += "WAVEfmt ";
    le(16, 4);
    le(1, 2);  // PCM
    le(channels, 2);
    le(rate, 4);
    le(rate * channels * 2, 4);
    le(channels * 2, 2);
    le(16, 2);
    bytes += "data";
    le(2 * frames * channels * 2, 4);
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const auto v = static_cast<int16_t>(t < 1.0 ? 0 : 12000 * std::sin(2 * M_PI * 110 * t));
        for (uint32_t c = 0; c < channels; ++c) le(static_cast<uint16_t>(v), 2);
    }
    const fs::path file = testing::freshFolder("file-sound-1000hz") / "CUT.WAV";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        ASSERT_EQ(std::fclose(out), 0);
    }

    const Audio::FileSound sound = Audio::hear(file, std::nullopt, nullptr);
    ASSERT_TRUE(sound.signature) << sound.problem.value_or("");
    EXPECT_EQ(sound.signature->samples.size(),
              sound.signature->onsets.size() * Audio::SoundSignature::samplesPerStep);
    EXPECT_NEAR(sound.signature->seconds(), 4.9, 0.01);
    EXPECT_GT(sound.signature->onsets[100], 20.0f) << "the tone starts at one second";
}

TEST(FileSound, TheCacheSavesTheSecondDecodeAndIsIgnoredWhenStale) {
    const fs::path folder = testing::freshFolder("file-sound-cache");
    const fs::path file = folder / "D001.WAV";
    fs::copy_file(soundScene().file("D001.WAV"), file);
    const Audio::SignatureCache cache(folder / "cache");
    const Audio::FileSound first = Audio::hear(file, std::nullopt, &cache);
    ASSERT_TRUE(first.signature);
    ASSERT_EQ(cache.find(file, std::nullopt), first.signature) << "stored on the first hearing";

    // A stored entry is what the next hearing returns: make it tell, and see it come back.
    Audio::SoundSignature marked = *first.signature;
    marked.samples[0] = static_cast<int16_t>(marked.samples[0] ^ 1);
    ASSERT_TRUE(cache.store(file, std::nullopt, marked));
    EXPECT_EQ(Audio::hear(file, std::nullopt, &cache).signature, marked);

    // The file changed: the entry is stale and the file is decoded again.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
    EXPECT_EQ(Audio::hear(file, std::nullopt, &cache).signature, first.signature);
}

TEST(FileSound, StopsWhenCancelled) {
    std::atomic<bool> cancel{true};
    const Audio::FileSound sound = Audio::hear(soundScene().file("A001.WAV"), std::nullopt, nullptr, &cancel);
    EXPECT_FALSE(sound.signature);
    EXPECT_FALSE(sound.problem);
}

}  // namespace
}  // namespace tallyhive
