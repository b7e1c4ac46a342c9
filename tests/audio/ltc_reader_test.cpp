/*
 * Checks findLtc and LtcChannelReader against sound whose timecode is known in advance. Most of
 * the tests generate a file, sometimes passed on through ffmpeg or sox, open it with openSound,
 * hand the reader to findLtc and compare the reported run with what was written. A file of music
 * and a cancelled scan must give neither a find nor a problem. A wrapper that counts decoded
 * samples lets two tests also limit how much a scan reads, and one test skips files and feeds
 * synthetic blocks straight to a channel reader. ffmpeg and sox must be there to run.
 */
#include "audio/ltc_reader.h"

#include "audio/audio_fixtures.h"
#include "audio/sound_reader.h"
#include "media/media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tallyhive;
using namespace tallyhive::testing;

namespace {

// One generated file and what the scan must report for it. The expected start differs from the
// writer's START when there is a delay, because the run is traced back to the file's first sample:
// 10:00:01:00 written after 20 frames of silence at 25 gives 10:00:00:05.
struct LtcCase {
    const char* why;
    std::vector<std::string> writer;  // FPS START [options] for ltc_fixture_writer
    std::string videoRate;            // empty: the WAV itself
    const char* start;                // the timecode of the file's first sample, by how it was written
    FrameRate rate;
    int64_t fileChannel;
};

class LtcFiles : public ::testing::TestWithParam<LtcCase> {};

TEST_P(LtcFiles, GiveTheStartTimecodeToTheFrame) {
    const LtcCase& c = GetParam();
    SoundOpening opened = openSound(ltcFixture(c.writer, c.videoRate));
    ASSERT_TRUE(opened.reader) << c.why;
    LtcScan scan = findLtc(*opened.reader);
    ASSERT_FALSE(scan.problem) << c.why << ": " << scan.problem->message();
    // An ASSERT, not an EXPECT: the lines below dereference the optional, so the test has to stop
    // here when nothing was found.
    ASSERT_TRUE(scan.found) << c.why;
    EXPECT_EQ(scan.found->run.start().string(), c.start) << c.why;
    EXPECT_EQ(scan.found->run.rate, c.rate) << c.why << ": measured " << scan.found->run.samplesPerFrame;
    EXPECT_EQ(scan.found->fileChannel, c.fileChannel) << c.why;
    EXPECT_GE(scan.found->run.frames, LtcChannelReader::framesToTrust) << c.why;
    // Where the frame starts is known to a fraction of a millisecond, not only to the frame.
    const double truth = Timecode::parse(c.start)->secondsAt(c.rate);
    // A millisecond is 48 samples at 48 kHz, while a frame at 25 lasts 1920, so a start that has
    // the right label but is placed a small part of a frame off still fails.
    EXPECT_NEAR(scan.found->run.startSeconds(scan.found->sampleRate), truth, 0.001) << c.why;
}

// The flag separates the 1000/1001 rates from the whole ones: 23.976 is {24, true} and 29.97 is
// {30, true}. The rates in such a pair lie only 0.1 % apart, and comparing them for equality
// catches a reader that mixes them up.
const FrameRate film{24, true};
const FrameRate f24{24, false};
const FrameRate f25{25, false};
const FrameRate ntsc{30, true};
const FrameRate f30{30, false};

// Counting back 12 drop-frame frames from 01:01:00;04 passes over the labels ;01 and ;00, which
// that minute lacks: two frames to ;02, a third to 01:00:59;29, nine more to ;20. Tests are named
// by row index because gtest names allow no spaces, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Rates, LtcFiles,
    ::testing::Values(
        LtcCase{"25 in a WAV", {"25", "10:00:00:00"}, "", "10:00:00:00", f25, 0},
        LtcCase{"24 on the second channel beside music", {"24", "01:02:03:04", "--ltc-channel", "1"}, "", "01:02:03:04", f24, 1},
        LtcCase{"23.976 in a QuickTime movie", {"23.976", "12:59:59:10"}, "24000/1001", "12:59:59:10", film, 0},
        LtcCase{"29.97 drop-frame, its first frames read across a dropped label",
                {"29.97", "01:01:00;04", "--delay", "12"}, "30000/1001", "01:00:59;20", ntsc, 0},
        LtcCase{"30 non-drop just before midnight", {"30", "23:59:59:00"}, "", "23:59:59:00", f30, 0},
        LtcCase{"50p picture with 25 frame LTC", {"25", "08:00:00:00", "--ltc-channel", "1"}, "50", "08:00:00:00", f25, 1},
        LtcCase{"59.94p picture with drop-frame LTC", {"29.97", "09:10:00;00"}, "60000/1001", "09:10:00;00", ntsc, 0},
        LtcCase{"LTC at -40 dBFS", {"25", "02:00:00:00", "--level", "-40"}, "", "02:00:00:00", f25, 0},
        LtcCase{"phase reversed", {"24", "03:00:00:00", "--invert", "--ltc-channel", "1"}, "", "03:00:00:00", f24, 1},
        LtcCase{"LTC starting 20 frames after the file", {"25", "10:00:01:00", "--delay", "20"}, "", "10:00:00:05", f25, 0},
        LtcCase{"44.1 kHz", {"30", "04:00:00:00", "--rate", "44100"}, "", "04:00:00:00", f30, 0},
        LtcCase{"the fourth of four channels", {"25", "05:00:00:00", "--channels", "4", "--ltc-channel", "3"}, "",
                "05:00:00:00", f25, 3},
        LtcCase{"29.97 drop-frame in a WAV, low and reversed", {"29.97", "00:10:00;00", "--level", "-30", "--invert"}, "",
                "00:10:00;00", ntsc, 0},
        LtcCase{"23.976 in a WAV", {"23.976", "06:30:00:00", "--ltc-channel", "1"}, "", "06:30:00:00", film, 1},
        LtcCase{"24 in a QuickTime movie", {"24", "07:00:00:12"}, "24", "07:00:00:12", f24, 0},
        LtcCase{"25 in a QuickTime movie", {"25", "07:10:00:24", "--ltc-channel", "1"}, "25", "07:10:00:24", f25, 1},
        LtcCase{"30 in a QuickTime movie", {"30", "07:20:00:29"}, "30", "07:20:00:29", f30, 0}),
    [](const auto& row) { return "case" + std::to_string(row.index); });

TEST(LtcScan, CountsChannelsOverAnMxfFilesMonoTracks) {
    // MXF keeps each channel as a track of its own: music on the first, LTC on the second.
    const std::filesystem::path& wav = ltcFixture({"25", "10:00:00:00", "--ltc-channel", "1", "--seconds", "3"});
    const std::filesystem::path mxf = wav.parent_path() / "split.mxf";
    // The stereo WAV is split into two mono streams, mapped left first, which fixes the track
    // order checked below. testsrc has no end of its own; -shortest stops the movie when the sound
    // runs out.
    ASSERT_EQ(runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                       "testsrc=size=160x120:rate=25", "-i", wav.string(), "-filter_complex",
                       "[1:a]channelsplit=channel_layout=stereo[l][r]", "-map", "0:v", "-map", "[l]", "-map", "[r]",
                       "-shortest", "-c:v", "mpeg2video", "-c:a", "pcm_s16le", mxf.string()}),
              0);
    SoundOpening opened = openSound(mxf);
    ASSERT_TRUE(opened.reader);
    ASSERT_EQ(opened.reader->tracks().size(), 2u);
    LtcScan scan = findLtc(*opened.reader);
    ASSERT_TRUE(scan.found);
    // The channel is counted twice: within its track, where a mono track has just 0, and over the
    // whole file, where the one channel of track 0 comes first and makes this one 1.
    EXPECT_EQ(scan.found->track, 1u);
    EXPECT_EQ(scan.found->channel, 0);
    EXPECT_EQ(scan.found->fileChannel, 1);
    EXPECT_EQ(scan.found->run.start().string(), "10:00:00:00");
}

TEST(LtcScan, MusicOnEveryChannelGivesNoTimecode) {
    SoundOpening opened = openSound(ltcFixture({"25", "00:00:00:00", "--no-ltc", "--channels", "2"}));
    ASSERT_TRUE(opened.reader);
    LtcScan scan = findLtc(*opened.reader);
    EXPECT_FALSE(scan.found);
    EXPECT_FALSE(scan.problem);
}

// A reader that counts the samples each decode delivered.
class Counting final : public SoundReader {
public:
    // Keeps a reference, so the wrapped reader must outlive this object.
    explicit Counting(SoundReader& inner) : inner_(inner) {}
    const std::vector<SoundTrack>& tracks() const override { return inner_.tracks(); }
    SoundResult decode(const SoundRequest& request, const SoundSink& sink) override {
        SoundResult result = inner_.decode(request, sink);
        // Adds up over calls, so a scan that decodes the same stretch twice is charged for it
        // twice.
        read += result.samples;
        return result;
    }
    int64_t read = 0;

private:
    SoundReader& inner_;
};

TEST(LtcScan, ACancelEndsTheDecodeWithNothingFound) {
    SoundOpening opened = openSound(ltcFixture({"25", "10:00:00:00", "--seconds", "20"}));
    ASSERT_TRUE(opened.reader);
    std::atomic<bool> cancel{true};
    Counting counting(*opened.reader);
    LtcScan scan = findLtc(counting, 6.0, 2.0, &cancel);
    EXPECT_FALSE(scan.found);
    EXPECT_FALSE(scan.problem);
    // The flag is set before the scan begins, so of a 20 second file no more than 4096 samples,
    // under a tenth of a second, may come through.
    EXPECT_LE(counting.read, 4096);
    // The same file, reader and flag, now cleared, do give a timecode: the empty result above came
    // from the cancel, and the reader can be decoded again after it.
    cancel = false;
    EXPECT_TRUE(findLtc(*opened.reader, 6.0, 2.0, &cancel).found);
}

TEST(LtcScan, ReadsOnlyWhatItNeeds) {
    struct Row {
        const char* why;
        std::vector<std::string> writer;
        bool found;
        // Upper limit on the sound decoded, in seconds at 48 kHz, the writer's default rate. A row
        // that passes --rate would need another factor in the check below.
        double mostSeconds;
    };
    const std::vector<Row> rows{
        {"LTC from the start: enough frames to measure the rate", {"25", "10:00:00:00", "--seconds", "20"}, true, 2.5},
        {"music on both channels: a first look", {"25", "00:00:00:00", "--no-ltc", "--seconds", "20"}, false, 2.2},
        {"LTC after four seconds of silence: read on", {"25", "10:00:04:00", "--delay", "100", "--seconds", "20"}, true, 6.5},
    };
    for (const Row& row : rows) {
        SoundOpening opened = openSound(ltcFixture(row.writer));
        ASSERT_TRUE(opened.reader) << row.why;
        Counting counting(*opened.reader);
        LtcScan scan = findLtc(counting);
        EXPECT_EQ(scan.found.has_value(), row.found) << row.why;
        // For 2.5 seconds the limit is 120000 samples; decoding a whole 20 second file would give
        // 960000 and break the limit of each row.
        EXPECT_LE(static_cast<double>(counting.read), row.mostSeconds * 48000) << row.why;
    }
}

// Sound that is not timecode, fed straight to one channel's reader.
struct NoiseCase {
    const char* why;
    // Gets the sample's position counted from the start of the sound, not of the block, so a
    // waveform runs on unbroken across blocks.
    std::function<float(int64_t, std::mt19937&)> sample;
};

TEST(LtcChannelReader, NoiseDcAndSilenceGiveNoRun) {
    const std::vector<NoiseCase> cases{
        {"silence", [](int64_t, std::mt19937&) { return 0.0f; }},
        {"DC", [](int64_t, std::mt19937&) { return 0.8f; }},
        {"full-scale noise",
         [](int64_t, std::mt19937& random) { return std::uniform_real_distribution<float>(-1, 1)(random); }},
        {"a square wave at LTC's bit rate",
         [](int64_t i, std::mt19937&) { return (i / 960) % 2 ? 0.5f : -0.5f; }},
        {"not a number", [](int64_t, std::mt19937&) { return std::nanf(""); }},
    };
    for (const NoiseCase& c : cases) {
        // A new generator with a fixed seed and a new reader for each case: the noise repeats from
        // run to run, and no state carries over from the case before.
        std::mt19937 random(7);
        LtcChannelReader reader(48000);
        std::vector<float> block(4096);
        for (int64_t at = 0; at < 48000 * 6; at += 4096) {
            for (size_t i = 0; i < block.size(); ++i) block[i] = c.sample(at + static_cast<int64_t>(i), random);
            reader.write(block.data(), static_cast<int64_t>(block.size()), at);
        }
        EXPECT_FALSE(reader.run()) << c.why;
    }
}

}  // namespace

namespace {

// LTC at -24 dBFS with white hiss from sox under it, `snr` dB below it (sox's white noise at volume
// v has an RMS of v/sqrt(3)); `take` picks which stretch of one long hiss, so that each row hears
// other noise. Made once per process for each row.
std::filesystem::path ltcUnderHiss(const std::filesystem::path& ltc, double snr, int take) {
    static const std::filesystem::path folder = freshFolder("hiss");
    // Initialised on the first call and kept for later ones. If sox fails, the exception leaves it
    // uninitialised, and the next call tries again.
    static const std::filesystem::path hiss = [] {
        const std::filesystem::path file = folder / "hiss.wav";
        // -R: the same noise on every run.
        if (runTool({"sox", "-R", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", file.string(),
                     "synth", "40", "whitenoise"}) != 0)
            throw std::runtime_error("sox could not make the hiss");
        return file;
    }();
    // The name is the cache key. The ratio is cut to a whole number in it, so two ratios such as
    // 21.2 and 21.7 would share one file; callers keep to whole decibels.
    const std::filesystem::path out =
        folder / (ltc.stem().string() + "-" + std::to_string(static_cast<int>(snr)) + "-" + std::to_string(take) + ".wav");
    if (std::filesystem::exists(out)) return out;
    // The -24 is the level the callers write their LTC at and has to change with theirs. For an
    // snr of 21 the noise lies at -45 dBFS, an RMS of about 0.0056 and a volume of about 0.0097.
    const double noiseRms = std::pow(10.0, (-24.0 - snr) / 20.0);
    const double volume = noiseRms * std::sqrt(3.0);
    const std::filesystem::path stretch = folder / "stretch.wav";
    // Takes start 7 seconds apart and last 6, so they don't overlap; take 3 ends at 27 of the 40
    // seconds. The explicit -v 1 on both inputs stops sox from halving them as it mixes.
    if (runTool({"sox", hiss.string(), stretch.string(), "trim", std::to_string(take * 7), "6", "vol",
                 std::to_string(volume)}) != 0 ||
        runTool({"sox", "-m", "-v", "1", ltc.string(), "-v", "1", stretch.string(), "-b", "16", out.string()}) != 0)
        throw std::runtime_error("sox could not mix the hiss in");
    return out;
}

}  // namespace

TEST(LtcScan, UnderHissReadsExactlyOrNotAtAllAndAlwaysFromTwentyOneDecibels) {
    struct Start {
        std::vector<std::string> writer;
        const char* start;
    };
    const Start starts[] = {
        {{"29.97", "10:00:00;00", "--level", "-24", "--channels", "1", "--seconds", "6"}, "10:00:00;00"},
        {{"29.97", "01:01:00;04", "--level", "-24", "--channels", "1", "--seconds", "6", "--delay", "12"}, "01:00:59;20"},
        {{"25", "14:59:59:20", "--level", "-24", "--channels", "1", "--seconds", "6"}, "14:59:59:20"},
        // A second of hiss alone before the LTC starts: it is looked for past the first half second.
        {{"29.97", "02:00:01;00", "--level", "-24", "--channels", "1", "--seconds", "6", "--delay", "30"}, "02:00:00;00"},
    };
    // Four starts, eight ratios and four takes make 128 scans. The 80 at 21 dB and above must find
    // the timecode; the 48 below may miss it, but what they do find must be exact.
    const double snrs[] = {40, 35, 30, 25, 21, 18, 15, 12};
    int read = 0, missed = 0;
    for (const Start& start : starts) {
        for (double snr : snrs) {
            for (int take = 0; take < 4; ++take) {
                const auto file = ltcUnderHiss(ltcFixture(start.writer), snr, take);
                SoundOpening opened = openSound(file);
                ASSERT_TRUE(opened.reader) << file;
                const LtcScan scan = findLtc(*opened.reader);
                SCOPED_TRACE(std::string(start.start) + " at " + std::to_string(snr) + " dB, hiss " + std::to_string(take));
                if (scan.found) {
                    ++read;
                    EXPECT_EQ(scan.found->run.start().string(), start.start) << "a wrong frame is worse than none";
                } else {
                    ++missed;
                    // Reached when nothing was found, so this fails for a miss at exactly 21 dB as
                    // well as above it.
                    EXPECT_LT(snr, 21) << "LTC 21 dB over the hiss is read";
                }
            }
        }
    }
    std::printf("under hiss: %d read, %d not found\n", read, missed);
}

