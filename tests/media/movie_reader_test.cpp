/*
 * Checks the movie reader against files from real writers, damaged copies of them, and MXF bytes
 * assembled by hand. The parameterised suite reads a fixture from disk and compares the record
 * with a row of expected values that follow from the recipe behind the file. The timecode tests
 * load a fixture into memory, alter or cut bytes and read it again, to see how far the damage
 * reaches. The MXF size tests call mxfDisplaySize directly, on a minimal header partition wrapped
 * around chosen descriptor items.
 */
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media/byte_source.h"
#include "media/mxf_picture_size.h"
#include "media_fixtures.h"
#include "support/printers.h"

#include <cmath>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// The flag marks the 1000/1001 rates, so 23.976 gives {24, true}. 48 goes to 50, which is 2 away,
// while 30 is 18 away. Zero and negative values land on the lowest rate, 23.976, and NaN, which
// has no distance to anything, is expected there too.
TEST(MediaReaderRate, NearestKnownRate) {
    struct Row {
        double nominal;
        FrameRate rate;
    };
    const Row rows[] = {
        {29.97003, {30, true}}, {29.97, {30, true}},  {30, {30, false}},  {25, {25, false}}, {23.976, {24, true}},
        {24, {24, false}},      {48, {50, false}},    {59.94, {60, true}}, {60, {60, false}}, {120, {60, false}},
        {0, {24, true}},        {-5, {24, true}},     {24.5, {24, false}},  // a tie keeps the earlier entry
        {std::nan(""), {24, true}},
    };
    for (const Row& row : rows) EXPECT_EQ(MediaReader::nearestRate(row.nominal), row.rate) << row.nominal;
}

// Durations are in seconds. An empty startTC or created is itself an expectation: the reader must
// leave that field absent.
struct MovieCase {
    const char* fixture;
    double duration;
    FrameRate rate;
    int64_t frames;
    int64_t width, height;
    std::optional<Timecode> startTC;
    std::optional<double> created;
};

// GoogleTest finds this through the parameter's namespace and prints the fixture name instead of
// the struct's raw bytes.
void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.fixture; }

class MovieReader : public ::testing::TestWithParam<MovieCase> {};

TEST_P(MovieReader, ReadsTheContainer) {
    const MovieCase& c = GetParam();
    const fs::path& file = writerFixture(c.fixture);
    auto clip = MediaReader::read(file);
    ASSERT_TRUE(clip) << c.fixture;
    EXPECT_EQ(clip->url, file.string());
    EXPECT_NEAR(clip->duration, c.duration, 1e-6);
    EXPECT_EQ(clip->rate, c.rate);
    EXPECT_EQ(clip->frames, c.frames);
    EXPECT_EQ(clip->width, c.width);
    EXPECT_EQ(clip->height, c.height);
    EXPECT_EQ(clip->startTC, c.startTC);
    EXPECT_EQ(clip->created, c.created);
    // What a container never tells keeps its default.
    EXPECT_EQ(clip->audioChannels, 2);
    EXPECT_EQ(clip->sampleRate, 48000);
    EXPECT_FALSE(clip->audioOnly);
    EXPECT_FALSE(clip->slowMotion);
    EXPECT_TRUE(clip->model.empty() && clip->serial.empty());
    EXPECT_FALSE(clip->startTCSeconds);
}

// Seconds since 1970: 19855 days * 86400 + 36930 s into the day.
constexpr double may12 = 1715508930.0;  // 2024-05-12T10:15:30Z

// Durations come from whole frames: 60 frames at 30000/1001 fps last 60 * 1001 / 30000 = 2.002 s.
// Frame counts follow the recognised rate, not the stored samples: rate48.mp4 holds 48 frames, but
// 1 s at 50 gives 50. Counting in pairs turns frame 46 into 23, and 40 into 20 in hfr.mxf.
INSTANTIATE_TEST_SUITE_P(
    Writers, MovieReader,
    ::testing::Values(
        MovieCase{"ntsc_df.mov", 2.002, {30, true}, 60, 160, 120, Timecode{1, 0, 0, 0, true}, std::nullopt},
        MovieCase{"pal.mp4", 2.0, {25, false}, 50, 320, 240, Timecode{10, 0, 0, 0, false}, may12},
        MovieCase{"film.mov", 1.001, {24, true}, 24, 160, 120, Timecode{12, 34, 56, 23, false}, std::nullopt},
        // A 59.94 counter runs at 60 per second; the system counts such timecode in pairs of frames.
        MovieCase{"hfr_df.mov", 1.001, {60, true}, 60, 160, 120, Timecode{1, 23, 45, 23, true}, std::nullopt},
        MovieCase{"plain.mp4", 1.0, {25, false}, 25, 160, 120, std::nullopt, std::nullopt},
        // The size its sample entry states (libavformat leaves MPEG-4 Part 2 sizes to a decoder).
        MovieCase{"mpeg4.mov", 1.0, {25, false}, 25, 160, 120, std::nullopt, std::nullopt},
        MovieCase{"faststart.mov", 1.0, {25, false}, 25, 160, 120, Timecode{10, 0, 0, 0, false}, std::nullopt},
        MovieCase{"rate48.mp4", 1.0, {50, false}, 50, 160, 120, std::nullopt, std::nullopt},
        // 2.5 s at 25 is 62.5 frames, rounded away from zero.
        MovieCase{"long_sound.mov", 2.5, {25, false}, 63, 160, 120, std::nullopt, std::nullopt},
        // MPEG-2 codes 1080 lines as 1088; the picture is 1080.
        MovieCase{"pal.mxf", 0.2, {25, false}, 5, 1920, 1080, Timecode{10, 0, 0, 0, false}, may12},
        MovieCase{"ntsc_df.mxf", 0.2002, {30, true}, 6, 320, 240, Timecode{10, 0, 0, 0, true}, std::nullopt},
        MovieCase{"hfr.mxf", 0.2, {50, false}, 10, 320, 240, Timecode{10, 0, 0, 20, false}, std::nullopt}),
    [](const auto& row) {
        // GoogleTest accepts only letters, digits and underscores here, and names must differ, so
        // the extension stays: pal_mp4 and pal_mxf.
        std::string name = row.param.fixture;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

// The first group is real files without a moving picture: sound alone, sound with cover art, a
// video track of no frames, and other formats. The second has the right extension but no movie
// behind it; missing.mov is never created.
TEST(MovieReaderAbsent, SoundOnlyEmptyAndForeignFiles) {
    for (const char* name : {"sound.mp4", "cover.mp4", "empty.mp4", "plain.wav", "cover.png"})
        EXPECT_FALSE(MediaReader::read(writerFixture(name))) << name;
    fs::path folder = freshFolder("movie-absent");
    writeFile(folder / "text.mov", "hello, this is no movie at all");
    writeFile(folder / "zero.mov", "");
    fs::create_directories(folder / "folder.mov");
    for (const char* name : {"text.mov", "zero.mov", "folder.mov", "missing.mov"})
        EXPECT_FALSE(MediaReader::read(folder / name)) << name;
}

TEST(MovieReaderAbsent, MovieWithoutCreationMetadataIgnoresTheFileSystem) {
    const fs::path& file = writerFixture("plain.mp4");
    auto clip = MediaReader::read(file);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->created) << "the file's own creation time is never used";
}

// The sample description of the first timecode track: 'tmcd' right after the stsd header.
size_t tmcdDescription(const std::string& bytes) {
    // "tmcd" also occurs outside the sample description, so a hit counts only if "stsd" starts 16
    // bytes before it: the name, version and flags, entry count and entry size, 4 bytes each.
    // Checking at >= 16 first keeps the subtraction from wrapping. The result points just past
    // "tmcd".
    for (size_t at = bytes.find("tmcd"); at != std::string::npos; at = bytes.find("tmcd", at + 1))
        if (at >= 16 && bytes.compare(at - 16, 4, "stsd") == 0) return at + 4;
    return std::string::npos;
}

// Each case overwrites one byte in a fresh copy, so box sizes and offsets stay valid. The check
// for 25 proves that the computed offset really hits the frames-per-second field before anything
// is changed.
TEST(MovieReaderTimecode, DamagedTimecodeLeavesTheRestOfTheRecord) {
    std::string bytes = readFile(writerFixture("pal.mp4"));
    size_t description = tmcdDescription(bytes);
    ASSERT_NE(description, std::string::npos);
    // reserved 6, data reference 2, reserved 4, flags 4, time scale 4, frame duration 4, frames 1.
    size_t quanta = description + 8 + 16;
    ASSERT_EQ(static_cast<uint8_t>(bytes[quanta]), 25);

    std::string noQuanta = bytes;
    // Without frames per second the counter cannot become a timecode, yet the other fields must
    // survive.
    noQuanta[quanta] = 0;
    auto clip = MediaReader::readBytes(noQuanta, "/card/noquanta.mp4");
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->startTC);
    EXPECT_EQ(clip->frames, 50);
    EXPECT_EQ(clip->created, may12);

    std::string dropFlag = bytes;
    dropFlag[description + 8 + 7] = 1;  // flags, low byte of the big-endian word
    clip = MediaReader::readBytes(dropFlag, "/card/dropflag.mp4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->startTC, (Timecode{10, 0, 0, 0, false})) << "drop frame means nothing at a 25-frame counter";

    std::string thirty = bytes;
    // The stored counter is 36000 s * 25 = 900000 frames. Read at 30 per second that is 30000 s,
    // or 08:20:00:00.
    thirty[quanta] = 30;
    clip = MediaReader::readBytes(thirty, "/card/thirty.mp4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->startTC, Timecode::fromFrameCount(900000, 30, false)) << "the counter's own base, not the video's";
}

TEST(MovieReaderTimecode, UnreadableFirstSampleLeavesTheTimecodeAbsent) {
    // faststart puts the header first; cutting the file right after the media's atom header loses
    // the timecode sample, which ffmpeg writes first.
    std::string bytes = readFile(writerFixture("faststart.mov"));
    size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    ASSERT_LT(mdat, bytes.size() / 2) << "header first";
    auto whole = MediaReader::readBytes(bytes, "/card/whole.mov");
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->startTC);
    // Keeps the header and the name "mdat" but none of the media. The frame count still comes out
    // as 25, because the header alone gives it.
    auto cut = MediaReader::readBytes(bytes.substr(0, mdat + 4), "/card/cut.mov");
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->startTC);
    EXPECT_EQ(cut->frames, 25);
}

TEST(MovieReaderBytes, MemoryAndFileAgree) {
    for (const char* name : {"pal.mp4", "pal.mxf", "ntsc_df.mov"}) {
        const fs::path& file = writerFixture(name);
        auto fromFile = MediaReader::read(file);
        // Passing the same path matters, since the records are compared whole and include the url.
        auto fromMemory = MediaReader::readBytes(readFile(file), file.string());
        ASSERT_TRUE(fromFile) << name;
        EXPECT_EQ(fromFile, fromMemory) << name;
    }
    EXPECT_FALSE(MediaReader::readBytes("", "/x.mov"));
    std::string truncated = readFile(writerFixture("pal.mp4")).substr(0, 100);
    EXPECT_FALSE(MediaReader::readBytes(truncated, "/x.mp4")) << "header at the end, cut off";
}

// An MXF header partition with one picture descriptor, built byte by byte.
std::string mxfWithDescriptor(std::string_view items) {
    auto be16 = [](uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    auto be32 = [&](uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v & 0xFFFF)); };
    auto be64 = [&](uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); };
    // The explicit length keeps the final zero byte; without it the string would end after 15
    // bytes.
    const std::string partitionKey("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02\x04\x00", 16);
    const std::string cdciKey("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0D\x01\x01\x01\x01\x01\x28\x00", 16);
    const std::string otherKey("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0D\x01\x01\x01\x01\x01\x18\x00", 16);
    std::string other = be16(0x3C0A) + be16(16) + std::string(16, 'u');
    // A set before the picture descriptor, which the reader has to step over. Its length uses the
    // long form: 0x83 announces three length bytes, 00 00 14 for the 20 bytes of the item.
    std::string metadata = otherKey + "\x83" + std::string("\x00\x00", 2) + static_cast<char>(other.size()) + other;
    // The short form holds lengths up to 127; longer items would set the high bit and be read as
    // the long form.
    metadata += cdciKey + static_cast<char>(items.size()) + std::string(items);
    // The metadata length lands at offset 32, after 2 + 2 + 4 + 3 * 8 bytes. Zeros fill the pack
    // to 88.
    std::string pack = be16(1) + be16(3) + be32(1) + be64(0) + be64(0) + be64(0) + be64(metadata.size()) + be64(0);
    pack += std::string(88 - pack.size(), '\0');
    // Five bytes stand before the partition key, so a reader cannot expect it at offset 0.
    return std::string("runin") + partitionKey + static_cast<char>(pack.size()) + pack + metadata;
}

std::string tag32(uint16_t tag, uint32_t value) {
    // Tag, length and value, all big-endian: tag32(0x3203, 1920) gives 32 03 00 04 00 00 07 80.
    std::string s{static_cast<char>(tag >> 8), static_cast<char>(tag & 0xFF), 0, 4};
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(value >> shift & 0xFF);
    return s;
}
std::string tag8(uint16_t tag, uint8_t value) {
    return {static_cast<char>(tag >> 8), static_cast<char>(tag & 0xFF), 0, 1, static_cast<char>(value)};
}

TEST(MxfDisplaySize, FromThePictureDescriptor) {
    struct Row {
        const char* why;
        std::string items;
        std::optional<PictureSize> size;
    };
    // In the separate-fields row the height states one field, so 540 * 2 = 1080, and the width
    // falls back to the stored one. The cut-off row keeps only 2 of the height's 4 value bytes,
    // leaving a width without a height and so no size.
    const Row rows[] = {
        {"display size over stored size", tag32(0x3203, 1920) + tag32(0x3202, 1088) + tag32(0x3209, 1920) + tag32(0x3208, 1080),
         PictureSize{1920, 1080}},
        {"separate fields give the frame height", tag32(0x3203, 1920) + tag32(0x3208, 540) + tag8(0x320C, 1),
         PictureSize{1920, 1080}},
        {"mixed fields are frame heights already", tag32(0x3203, 1920) + tag32(0x3208, 1080) + tag8(0x320C, 3),
         PictureSize{1920, 1080}},
        {"stored size when no display size", tag32(0x3203, 1280) + tag32(0x3202, 720), PictureSize{1280, 720}},
        {"a cut-off item ends the set", tag32(0x3203, 1280) + tag32(0x3202, 720).substr(0, 6), std::nullopt},
        {"no picture tags", tag8(0x320C, 0), std::nullopt},
    };
    for (const Row& row : rows) {
        std::string bytes = mxfWithDescriptor(row.items);
        EXPECT_EQ(mxfDisplaySize(MemoryBytes(bytes)), row.size) << row.why;
    }
    EXPECT_FALSE(mxfDisplaySize(MemoryBytes("not mxf"))) << "no partition";
    std::string cut = mxfWithDescriptor(tag32(0x3208, 1080));
    EXPECT_FALSE(mxfDisplaySize(MemoryBytes(std::string_view(cut).substr(0, cut.size() - 3)))) << "metadata cut off";
}

}  // namespace
}  // namespace tallyhive
