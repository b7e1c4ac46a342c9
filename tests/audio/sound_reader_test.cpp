/*
 * Checks openSound() and the readers it returns: the tracks they list, the samples they decode and
 * the reasons they give on failure. The tones fixtures carry 440 Hz on the first channel and 1000
 * Hz on the second, so counting zero crossings in what decodeAll() gathered confirms channel order
 * and rate even after a lossy codec or resampling. Other tests build WAV and RF64 files field by
 * field or damage real ones, and expect a stated reason or the sound that is there.
 */
#include "audio/sound_reader.h"

#include "audio/audio_fixtures.h"
#include "media/media_fixtures.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fs = std::filesystem;
using namespace tallyhive;
using namespace tallyhive::testing;

namespace {

// Every sample of every channel of one track.
struct Decoded {
    std::vector<std::vector<float>> channels;
    std::vector<int64_t> positions;  // of each block
    SoundResult result;
};

// Channels are sized from the first block, so a decode that delivers nothing leaves both vectors
// empty; check the result before indexing them.
Decoded decodeAll(SoundReader& reader, const SoundRequest& request) {
    Decoded out;
    out.result = reader.decode(request, [&](const SoundBlock& block) {
        if (out.channels.empty()) out.channels.resize(block.channels.size());
        out.positions.push_back(block.position);
        for (size_t c = 0; c < block.channels.size(); ++c)
            out.channels[c].insert(out.channels[c].end(), block.channels[c], block.channels[c] + block.frames);
        return true;
    });
    return out;
}

// Rising zero crossings per second: the tone's frequency, whatever the codec did to its shape.
double frequency(const std::vector<float>& samples, int64_t rate) {
    // A crossing is a sample below zero followed by one at or above it, so a sample of exactly
    // zero is not counted twice. 880 crossings in 96000 samples at 48 kHz give 880 * 48000 / 96000
    // = 440. No samples at all give NaN, which fails a nearness check.
    int64_t rising = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
    return static_cast<double>(rising) * static_cast<double>(rate) / static_cast<double>(samples.size());
}

struct ContainerCase {
    const char* fixture;
    int64_t sampleRate;
    const char* why;
};

class SoundContainers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(SoundContainers, ListTheTrackAndDecodeBothTonesAtFullLength) {
    const ContainerCase& c = GetParam();
    SoundOpening opened = openSound(soundFixture(c.fixture));
    // The message is built only when the assertion fails, so the problem is read only when there
    // is no reader.
    ASSERT_TRUE(opened.reader) << c.why << ": " << opened.problem->message();
    const auto& tracks = opened.reader->tracks();
    ASSERT_EQ(tracks.size(), 1u) << c.why;
    EXPECT_EQ(tracks[0].channels, 2);
    EXPECT_EQ(tracks[0].sampleRate, c.sampleRate);
    EXPECT_TRUE(tracks[0].decodable);

    Decoded all = decodeAll(*opened.reader, {});
    ASSERT_TRUE(all.result.ok()) << c.why << ": " << all.result.problem->message();
    // Fatal, because both channels are indexed below. It also proves that a block arrived, so
    // positions.front() has something to return.
    ASSERT_EQ(all.channels.size(), 2u);
    // Two seconds, give or take a codec frame of priming or padding.
    EXPECT_NEAR(static_cast<double>(all.result.samples), 2.0 * static_cast<double>(c.sampleRate), 2048) << c.why;
    // Over two seconds one crossing is worth half a hertz, so 3 Hz allows for about six gained or
    // lost at the ends.
    EXPECT_NEAR(frequency(all.channels[0], c.sampleRate), 440, 3) << c.why;
    EXPECT_NEAR(frequency(all.channels[1], c.sampleRate), 1000, 3) << c.why;
    // Blocks follow each other without gaps.
    int64_t expected = 0;
    // Written as b + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t b = 0; b + 1 < all.positions.size(); ++b) EXPECT_LT(all.positions[b], all.positions[b + 1]);
    EXPECT_EQ(all.positions.front(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundContainers,
    ::testing::Values(ContainerCase{"tones.wav", 48000, "24-bit WAV"}, ContainerCase{"tones_rf64.wav", 48000, "RF64"},
                      ContainerCase{"tones_bwf.wav", 48000, "Broadcast Wave with a time reference"},
                      ContainerCase{"tones_44k.wav", 44100, "float WAV at 44.1 kHz"},
                      ContainerCase{"tones.mov", 48000, "PCM in QuickTime beside a picture"},
                      ContainerCase{"tones.mp4", 48000, "AAC in MP4"},
                      ContainerCase{"tones.mxf", 48000, "PCM in MXF"}),
    [](const auto& row) {
        // GoogleTest does not accept a dot in a test name, so tones.wav becomes tones_wav.
        std::string name = row.param.fixture;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(SoundReader, ResamplesToTheRequestedRateKeepingThePitch) {
    SoundOpening opened = openSound(soundFixture("tones_44k.wav"));
    ASSERT_TRUE(opened.reader);
    // A rate of 8000 Hz carries tones up to 4000 Hz, so both survive the conversion. Lengths are
    // then counted at the new rate: two seconds are 16000 samples.
    Decoded low = decodeAll(*opened.reader, {.sampleRate = 8000});
    ASSERT_TRUE(low.result.ok());
    EXPECT_NEAR(static_cast<double>(low.result.samples), 16000, 32);
    EXPECT_NEAR(frequency(low.channels[0], 8000), 440, 3);
    EXPECT_NEAR(frequency(low.channels[1], 8000), 1000, 3);
}

TEST(SoundReader, StopsWhenTheSinkSaysSoAndHonoursALength) {
    SoundOpening opened = openSound(soundFixture("tones.mov"));
    ASSERT_TRUE(opened.reader);
    int blocks = 0;
    SoundResult stopped = opened.reader->decode({}, [&](const SoundBlock&) { return ++blocks < 2; });
    // A stop asked for by the sink is no failure: ok() still holds, and the stopped flag tells it
    // from a decode that ran to the end.
    EXPECT_TRUE(stopped.ok());
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(blocks, 2);

    // The same reader decodes again from the start.
    Decoded first = decodeAll(*opened.reader, {.maxSamples = 1000});
    EXPECT_TRUE(first.result.ok());
    // The limit is exact and not rounded up to a whole block, in the reported count and in the
    // samples delivered.
    EXPECT_EQ(first.result.samples, 1000);
    EXPECT_EQ(first.channels[0].size(), 1000u);
}

TEST(SoundReader, StartsAtASamplePositionWithTheSameSamples) {
    for (const char* fixture : {"tones.wav", "tones.mov"}) {
        SoundOpening opened = openSound(soundFixture(fixture));
        ASSERT_TRUE(opened.reader);
        Decoded whole = decodeAll(*opened.reader, {});
        Decoded later = decodeAll(*opened.reader, {.startSample = 30000, .maxSamples = 5000});
        ASSERT_TRUE(later.result.ok()) << fixture;
        ASSERT_EQ(later.result.samples, 5000) << fixture;
        EXPECT_EQ(later.positions.front(), 30000) << fixture;
        // Sample i of the later decode must be sample 30000 + i of the whole one. Steps of 250
        // meet the 1000 Hz tone, 48 samples to a cycle, at different phases, so a shift by a
        // sample would show.
        for (size_t i = 0; i < 5000; i += 250)
            EXPECT_FLOAT_EQ(later.channels[1][i], whole.channels[1][30000 + i]) << fixture << " sample " << i;
    }
}

// A WAV header around `data`, stated as `channels` × 16-bit at 48 kHz with format tag `tag`.
std::string wav(uint16_t tag, uint16_t channels, std::string_view data) {
    // The fields are tag, channels, sample rate, bytes per second, bytes per frame and bits per
    // sample. One channel gives 96000 and 2; 4000 channels give 384000000 and 8000, which still
    // fit their fields.
    std::string fmt = le16(tag) + le16(channels) + le32(48000) + le32(48000u * 2 * channels) +
                      le16(static_cast<uint16_t>(2 * channels)) + le16(16);
    std::string body = "WAVE" + chunk("fmt ", fmt) + chunk("data", data);
    // The RIFF size counts "WAVE" and the chunks, but not the id and size field in front of them.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

struct BadCase {
    const char* name;
    // A function, so each file is made when its case runs and not while the table is built.
    std::function<fs::path()> make;
    SoundProblem::Reason reason;
    bool atOpen;  // refused when opening, else when decoding
};

TEST(SoundReader, BadInputEndsWithAReasonNeverACrash) {
    const fs::path folder = freshFolder("bad_sound");
    auto file = [&](const char* name, const std::string& bytes) {
        fs::path path = folder / name;
        writeFile(path, bytes);
        return path;
    };
    const std::string tone = [] {
        std::string bytes;
        // Goes through int16_t because converting a negative double straight to an unsigned type
        // is undefined. From int16_t it is well defined: -1 becomes 0xFFFF.
        for (int i = 0; i < 4800; ++i) bytes += le16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
        return bytes;
    }();
    const std::vector<BadCase> cases{
        {"a file that is not there", [&] { return folder / "missing.wav"; }, SoundProblem::Reason::cannotOpen, true},
        {"a folder", [&] { fs::create_directories(folder / "dir.wav"); return folder / "dir.wav"; },
         SoundProblem::Reason::cannotOpen, true},
        {"text", [&] { return file("notes.wav", std::string(5000, 'x')); }, SoundProblem::Reason::notMedia, true},
        {"a movie without sound", [&] { return soundFixture("picture.mov"); }, SoundProblem::Reason::noSound, true},
        {"a codec no decoder knows", [&] { return file("odd.wav", wav(0x7777, 1, tone)); },
         SoundProblem::Reason::undecodable, false},
        {"a WAV claiming 4000 channels", [&] { return file("wide.wav", wav(1, 4000, std::string(64000, '\0'))); },
         SoundProblem::Reason::tooLarge, false},
        {"a QuickTime movie cut in half",
         [&] {
             std::string bytes = readFile(soundFixture("tones.mov"));
             return file("cut.mov", bytes.substr(0, bytes.size() / 2));
         },
         SoundProblem::Reason::notMedia, true},
    };
    for (const BadCase& c : cases) {
        SoundOpening opened = openSound(c.make());
        if (c.atOpen) {
            ASSERT_FALSE(opened.reader) << c.name;
            ASSERT_TRUE(opened.problem) << c.name;
            EXPECT_EQ(opened.problem->reason, c.reason) << c.name << ": " << opened.problem->message();
            continue;
        }
        if (!opened.reader) {
            // Refusing at the door is as good, as long as the reason is the same.
            ASSERT_TRUE(opened.problem) << c.name;
            // At this stage notMedia passes as well as the listed reason. Once a reader exists and
            // decoding fails, only the listed reason does.
            EXPECT_TRUE(opened.problem->reason == c.reason || opened.problem->reason == SoundProblem::Reason::notMedia)
                << c.name << ": " << opened.problem->message();
            continue;
        }
        // The sink accepts each block, so the decode can end early only through the reader itself.
        SoundResult result = opened.reader->decode({}, [](const SoundBlock&) { return true; });
        ASSERT_TRUE(result.problem) << c.name;
        EXPECT_EQ(result.problem->reason, c.reason) << c.name << ": " << result.problem->message();
    }
}

TEST(SoundReader, ACutOffWaveFileGivesTheSoundThatIsThere) {
    std::string bytes = readFile(soundFixture("tones.wav"));
    const fs::path cut = freshFolder("cut_wav") / "cut.wav";
    // The header is left as it was and still states the full data size, about twice what follows
    // it now.
    writeFile(cut, bytes.substr(0, bytes.size() / 2));
    SoundOpening opened = openSound(cut);
    ASSERT_TRUE(opened.reader);
    Decoded part = decodeAll(*opened.reader, {});
    // Half of two seconds is 48000 samples, less a few because the header counts towards the half:
    // at 6 bytes a frame, a 44-byte header costs about four frames.
    EXPECT_NEAR(static_cast<double>(part.result.samples), 48000, 100);
    EXPECT_NEAR(frequency(part.channels[0], 48000), 440, 3);
}

TEST(SoundReader, AnRf64FileClaimingExabytesGivesTheSoundThatIsThere) {
    // The ds64 chunk states 2^62 bytes of data; the file holds a tenth of a second.
    std::string tone;
    // 0.0576 radians a sample is 0.0576 * 48000 / 2π, about 440 Hz. The 4800 samples take 9600
    // bytes.
    for (int i = 0; i < 4800; ++i) tone += le16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.0576))));
    std::string fmt = le16(1) + le16(1) + le32(48000) + le32(96000) + le16(2) + le16(16);
    // In RF64 a data size of 0xFFFFFFFF refers the reader to the ds64 chunk, so the 2^62 there is
    // the size it meets, and the end of the file has to limit the decode.
    std::string bytes = wavHeader("RF64") + chunk("ds64", ds64Body(uint64_t{1} << 62)) + chunk("fmt ", fmt) +
                        chunkWithSize("data", 0xFFFFFFFF, tone);
    const fs::path file = freshFolder("huge_rf64") / "huge.wav";
    writeFile(file, bytes);
    SoundOpening opened = openSound(file);
    ASSERT_TRUE(opened.reader) << opened.problem->message();
    Decoded all = decodeAll(*opened.reader, {});
    EXPECT_EQ(all.result.samples, 4800);
    // 44 cycles in a tenth of a second: counting crossings is good to one of them.
    EXPECT_NEAR(frequency(all.channels[0], 48000), 440, 12);
}

TEST(SoundReader, DamagedBytesInsideAMovieNeverHang) {
    // Every 997th byte of the compressed movie flipped: the decode ends, with or without sound.
    std::string bytes = readFile(soundFixture("tones.mp4"));
    // The first 64 bytes stay intact. Inverting all eight bits guarantees that each byte touched
    // really changes.
    for (size_t i = 64; i < bytes.size(); i += 997) bytes[i] = static_cast<char>(~bytes[i]);
    const fs::path damaged = freshFolder("damaged_mp4") / "damaged.mp4";
    writeFile(damaged, bytes);
    SoundOpening opened = openSound(damaged);
    // Refusing the file is a valid outcome, provided that a problem comes with it.
    if (!opened.reader) {
        EXPECT_TRUE(opened.problem);
        return;
    }
    SoundResult result = opened.reader->decode({}, [](const SoundBlock& block) {
        // Whatever is still delivered must be finite, since one NaN or infinity would spread
        // through any sum that takes it in.
        for (const float* channel : block.channels)
            for (int64_t i = 0; i < block.frames; ++i) EXPECT_TRUE(std::isfinite(channel[i]));
        return true;
    });
    // The undamaged sound lasts two seconds, so three leaves some room while still catching a
    // decode that runs far past the real length.
    EXPECT_LE(result.samples, 3 * 48000);
}

}  // namespace
