/*
 * Holds the native PCM WAV reader to what the FFmpeg reader gives for the same bytes. variants()
 * turns each fixture's bytes into intact and damaged forms, writeVariant() puts them in the
 * scratch folder, and expectSame() opens the file and compares tracks, problems, positions and
 * samples over a list of requests run through decodeAll(). Separate tests cover the silent flag on
 * blocks, a sink that ends the decode, and files the native opener must decline.
 */
#include "audio/pcm_wav_sound_reader.h"

#include "audio/audio_fixtures.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tallyhive;
using namespace tallyhive::testing;

namespace {

struct Decoded {
    std::vector<std::vector<float>> channels;
    // Stays -1 when no block arrives, so two decodes that deliver nothing compare equal.
    int64_t firstPosition = -1;
    int64_t silentFrames = 0;  // in blocks that said they were silent
    SoundResult result;
};

// A block holds pointers to its samples, so they are copied inside the sink and no pointer is kept
// after it returns. The channel count comes from the first block.
Decoded decodeAll(SoundReader& reader, const SoundRequest& request) {
    Decoded out;
    out.result = reader.decode(request, [&](const SoundBlock& block) {
        if (out.channels.empty()) out.channels.resize(block.channels.size());
        if (out.firstPosition < 0) out.firstPosition = block.position;
        EXPECT_LE(block.frames, 4096);
        for (size_t c = 0; c < block.channels.size(); ++c) {
            out.channels[c].insert(out.channels[c].end(), block.channels[c], block.channels[c] + block.frames);
            // A sink may skip a silent block unread: it must hold nothing but zeros.
            if (!block.silent) continue;
            for (int64_t i = 0; i < block.frames; ++i) EXPECT_EQ(block.channels[c][i], 0.0f) << "at " << block.position + i;
        }
        // Added once per block, outside the channel loop: a silent stereo block of 4096 frames
        // adds 4096, not 8192.
        if (block.silent) out.silentFrames += block.frames;
        return true;
    });
    return out;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Two iterators in braces pick the range constructor, the empty one marking the end of the
    // stream. A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path writeVariant(const std::string& name, const std::string& bytes) {
    fs::path out = scratch() / "pcm_variants" / name;
    fs::create_directories(out.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is handed on and opened.
    std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out;
}

// Offset of the first "data" in the bytes, the chunk's id: its size field lies 4 bytes on and its
// content 8.
size_t dataChunk(const std::string& wav) { return wav.find("data"); }

void putLe32(std::string& bytes, size_t at, uint32_t value) {
    // The first test keeps the subtraction from wrapping, and comparing the remainder avoids at +
    // 4, which could wrap itself. Out of range, the bytes stay unchanged.
    if (at > bytes.size() || bytes.size() - at < 4) return;
    std::string le(4, '\0');
    // Low byte first: 0x7FFFFFF0 is stored as F0 FF FF 7F.
    for (size_t i = 0; i < 4; ++i) le[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    bytes.replace(at, 4, le);
}

// Variants of a real writer's file, each the kind of damage or oddity cards carry.
const std::map<std::string, std::function<std::string(std::string)>>& variants() {
    static const std::map<std::string, std::function<std::string(std::string)>> table{
        {"as written", [](std::string w) { return w; }},
        {"odd chunk before the data",
         [](std::string w) {
             // The chunk states 3 bytes of content but takes 12: id, size, "abc" and the pad byte
             // that RIFF adds after an odd length. The explicit 12 is needed because the literal
             // contains zero bytes and would otherwise end after the first five characters.
             w.insert(dataChunk(w), std::string("junk\x03\0\0\0abc\0", 12));
             // The size at offset 4 leaves out the first 8 bytes of the file, and is restated only
             // after the insertion so that it covers the new chunk.
             putLe32(w, 4, static_cast<uint32_t>(w.size() - 8));
             return w;
         }},
        {"data cut off", [](std::string w) { return w.substr(0, w.size() - 1001); }},
        {"data size 0xFFFFFFFF", [](std::string w) { putLe32(w, dataChunk(w) + 4, 0xFFFFFFFF); return w; }},
        {"data size 0", [](std::string w) { putLe32(w, dataChunk(w) + 4, 0); return w; }},
        {"data size enormous", [](std::string w) { putLe32(w, dataChunk(w) + 4, 0x7FFFFFF0); return w; }},
        {"header only", [](std::string w) { return w.substr(0, dataChunk(w) + 8); }},
        {"cut inside the header", [](std::string w) { return w.substr(0, 30); }},
        {"chunk size past the end", [](std::string w) { putLe32(w, 16, 0x7FFFFFF0); return w; }},
    };
    return table;
}

struct PcmCase {
    const char* fixture;
    const char* why;
};

class PcmWavAgainstFfmpeg : public ::testing::TestWithParam<PcmCase> {};

// The FFmpeg reader is the reference here. A failed ASSERT returns from this function only, so the
// caller's loop still goes on to the next variant.
void expectSame(const fs::path& file, const std::string& label, bool wantNative) {
    SoundOpening ffmpeg = openFfmpegSound(file);
    SoundOpening chosen = openSound(file);
    std::optional<SoundOpening> native = openPcmWavSound(file);
    if (wantNative) {
        ASSERT_TRUE(native && native->reader) << label << ": the native reader should take it";
    }
    ASSERT_EQ(static_cast<bool>(chosen.reader), static_cast<bool>(ffmpeg.reader)) << label;
    if (!ffmpeg.reader) {
        EXPECT_EQ(chosen.problem, ffmpeg.problem) << label;
        return;
    }
    ASSERT_EQ(chosen.reader->tracks(), ffmpeg.reader->tracks()) << label;
    const int64_t rate = ffmpeg.reader->tracks()[0].sampleRate;
    const std::vector<SoundRequest> requests{
        {},
        {.startSample = 1000, .maxSamples = 5000},
        {.startSample = 7, .sampleRate = rate},
        {.startSample = 1000, .sampleRate = 16000, .maxSamples = 3000},  // resampled: the FFmpeg reader's
        {.startSample = 100000000},
        {.maxSamples = 0},
    };
    for (size_t r = 0; r < requests.size(); ++r) {
        // Both readers serve all the requests in turn, so state left over from one decode would
        // show up in the next comparison.
        Decoded a = decodeAll(*chosen.reader, requests[r]);
        Decoded b = decodeAll(*ffmpeg.reader, requests[r]);
        const std::string where = label + ", request " + std::to_string(r);
        EXPECT_EQ(a.result.samples, b.result.samples) << where;
        EXPECT_EQ(a.result.problem, b.result.problem) << where;
        EXPECT_EQ(a.result.stopped, b.result.stopped) << where;
        EXPECT_EQ(a.firstPosition, b.firstPosition) << where;
        ASSERT_EQ(a.channels.size(), b.channels.size()) << where;
        for (size_t c = 0; c < a.channels.size(); ++c) {
            // Fatal, because the loop below indexes both vectors by the length of the first. The
            // samples must then be equal exactly, with no tolerance.
            ASSERT_EQ(a.channels[c].size(), b.channels[c].size()) << where;
            for (size_t i = 0; i < a.channels[c].size(); ++i)
                ASSERT_EQ(a.channels[c][i], b.channels[c][i]) << where << ", channel " << c << ", sample " << i;
        }
    }
}

TEST_P(PcmWavAgainstFfmpeg, GiveTheFfmpegReadersSamplesForEveryVariant) {
    const PcmCase& c = GetParam();
    const std::string written = bytesOf(soundFixture(c.fixture));
    // Also guards the variants: taking 1001 from a shorter length would wrap around, and a fixture
    // that could not be read is empty.
    ASSERT_GT(written.size(), 2000u) << c.why;
    for (const auto& [variant, make] : variants()) {
        const std::string label = std::string(c.why) + ", " + variant;
        const fs::path file = writeVariant(std::string(c.fixture) + " " + variant, make(written));
        expectSame(file, label, variant == "as written" || variant == "odd chunk before the data");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PcmWavAgainstFfmpeg,
    ::testing::Values(PcmCase{"pcm_u8_mono.wav", "8-bit unsigned mono at 22.05 kHz"},
                      PcmCase{"pcm_s16.wav", "16-bit stereo"},
                      PcmCase{"pcm_s24_96k.wav", "24-bit at 96 kHz"},
                      PcmCase{"pcm_s32.wav", "32-bit integer at 44.1 kHz"},
                      PcmCase{"pcm_f32.wav", "32-bit float"},
                      PcmCase{"pcm_f64_8k.wav", "64-bit float mono at 8 kHz"},
                      PcmCase{"pcm_s24_6ch.wav", "six channels, extensible header"},
                      PcmCase{"pcm_s24_rf64.wav", "RF64 with its ds64 sizes"},
                      PcmCase{"pcm_s16_bwf.wav", "Broadcast Wave with a bext chunk"},
                      PcmCase{"silence_s24.wav", "24-bit digital silence around a burst"},
                      PcmCase{"silence_f32.wav", "float digital silence around a burst"},
                      PcmCase{"silence_u8.wav", "8-bit silence, which is 128, around a burst"},
                      PcmCase{"sox_s24_3ch.wav", "sox, extensible 24-bit three channels"},
                      PcmCase{"sox_f32.wav", "sox, extensible float"},
                      PcmCase{"sox_u8_odd.wav", "sox, odd data length and its pad byte"}));

TEST(PcmWavSoundReader, SaysWhichBlocksAreDigitalSilence) {
    struct Row {
        const char* fixture;
        int64_t silentFrames;  // whole blocks of zeros before and after the burst at 0.3–0.45 s of 0.7 s
    };
    // Blocks of 4096 frames at 48 kHz: 0–2 lie before the burst (samples 14400–21600), 6 to the short
    // last one after it.
    constexpr int64_t silent = 3 * 4096 + (33600 - 6 * 4096);
    const std::vector<Row> rows{{"silence_s24.wav", silent}, {"silence_f32.wav", silent}, {"silence_u8.wav", 0}};
    for (const Row& row : rows) {
        std::optional<SoundOpening> native = openPcmWavSound(soundFixture(row.fixture));
        ASSERT_TRUE(native && native->reader) << row.fixture;
        Decoded all = decodeAll(*native->reader, {});
        EXPECT_EQ(all.result.samples, 33600) << row.fixture;
        EXPECT_EQ(all.silentFrames, row.silentFrames) << row.fixture;
    }
}

TEST(PcmWavSoundReader, StopsWhenTheSinkSaysSo) {
    std::optional<SoundOpening> native = openPcmWavSound(soundFixture("pcm_s16.wav"));
    ASSERT_TRUE(native && native->reader);
    int blocks = 0;
    SoundResult result = native->reader->decode({}, [&](const SoundBlock&) { return ++blocks < 2; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(blocks, 2);
    // The block at which the sink says stop has already been delivered, so it counts too: 8192
    // samples.
    EXPECT_EQ(result.samples, 2 * 4096);
}

TEST(PcmWavSoundReader, LeavesOtherFilesToFfmpeg) {
    // Declining is an empty optional, not an opening with a problem, and a missing file is
    // declined the same way as a movie.
    EXPECT_FALSE(openPcmWavSound(soundFixture("tones.mov")));
    EXPECT_FALSE(openPcmWavSound(scratch() / "no such file.wav"));
}

}  // namespace
