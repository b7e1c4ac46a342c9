/*
 * Checks how BWFMeta::read turns the chunks of a WAVE file into a ClipFile, and that it returns
 * nothing when the chunks do not describe playable sound. The chunk cases assemble a file byte by
 * byte, write it below scratch() and read it back by path, so the reader's own file access is
 * exercised too. A table of WavCase rows feeds one parameterized test body, which treats an absent
 * duration as an expected absent result. Separate tests read fixtures made by real writers and
 * paths that lead to no regular file.
 */
#include "media/bwf_meta.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "os/birth_time.h"
#include "support/printers.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// Returns the path rather than the clip, for tests that also ask the file system about the file.
// Two calls with the same name target the same path, so a test that still needs its file must use
// a name of its own.
fs::path wavFile(std::string_view name, std::string_view bytes) {
    fs::path file = scratch() / "wav" / std::string(name);
    writeFile(file, bytes);
    return file;
}

std::optional<ClipFile> readBytes(std::string_view name, std::string_view bytes) {
    return BWFMeta::read(wavFile(name, bytes));
}

// A block align of 6 is two channels of three bytes each. The expected durations follow from it as
// data bytes / 6 / 48000, so 288000 bytes make exactly one second.
const std::string stereo24 = chunk("fmt ", fmtBody(2, 48000, 6));

TEST(BWFMeta, PlainWaveFromItsHeaderAlone) {
    // 28 800 000 bytes of data are stated but not present: only the header is ever read.
    auto clip = readBytes("plain.wav", wavHeader() + stereo24 + chunkWithSize("data", 28'800'000, ""));
    ASSERT_TRUE(clip);
    // 28 800 000 bytes / 6 per block = 4 800 000 blocks, and / 48 000 per second = 100 s.
    EXPECT_DOUBLE_EQ(clip->duration, 100.0);
    EXPECT_EQ(clip->audioChannels, 2);
    EXPECT_EQ(clip->sampleRate, 48000);
    // The 4 800 000 audio blocks are not reported here: the field stays 0 for sound, just as rate
    // and startTC stay absent.
    EXPECT_EQ(clip->frames, 0);
    EXPECT_TRUE(clip->audioOnly);
    EXPECT_FALSE(clip->rate);
    EXPECT_FALSE(clip->startTC);
    // The start comes from a bext chunk, and this file has none.
    EXPECT_FALSE(clip->startTCSeconds);
    // The picture size keeps the defaults of ClipFile, so audioOnly, and not a zero width, is what
    // tells a sound file from a movie.
    EXPECT_EQ(clip->width, 1920);
    EXPECT_EQ(clip->height, 1080);
    EXPECT_FALSE(clip->slowMotion);
    EXPECT_TRUE(clip->model.empty() && clip->serial.empty());
    EXPECT_EQ(clip->url, (scratch() / "wav" / "plain.wav").string());
}

TEST(BWFMeta, CreationTimeIsTheFilesBirthTime) {
    // Six zero bytes are one complete block, enough for a read that succeeds.
    fs::path file = wavFile("born.wav", wavHeader() + stereo24 + chunk("data", std::string(6, '\0')));
    auto clip = BWFMeta::read(file);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->created, birthTime(file));  // absent on a file system without birth times
}

// One row of the table. The defaults of the last three fields match stereo24 without a bext chunk,
// so a row spells them out only where its bytes lead to something else.
struct WavCase {
    const char* why;
    // The complete file content. Sizes stated in chunk headers may exceed the bytes that are
    // really there.
    std::string bytes;
    std::optional<double> duration;  // absent: the read is absent
    std::optional<double> startTCSeconds = std::nullopt;
    int64_t channels = 2;
    int64_t sampleRate = 48000;
};

// GoogleTest finds this overload through the namespace of WavCase, so it has to stay beside the
// type. Without it a failure would print the raw bytes of the struct instead of the reason for the
// row.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.why; }

class BWFMetaBytes : public ::testing::TestWithParam<WavCase> {};

// The rows share the name case.wav, so the path says nothing about which one failed; that is why
// the checks stream c.why.
TEST_P(BWFMetaBytes, Reads) {
    const WavCase& c = GetParam();
    auto clip = readBytes("case.wav", c.bytes);
    // The return is needed as well as the check, because the code below dereferences both
    // optionals.
    if (!c.duration) {
        EXPECT_FALSE(clip) << c.why;
        return;
    }
    ASSERT_TRUE(clip) << c.why;
    // The duration uses the format chunk that was in force when the walk ended. With a later fmt
    // of block align 3 at 96000 Hz, six data bytes are two blocks, 2 / 96000 s, although the first
    // fmt would give 1 / 48000 s.
    EXPECT_DOUBLE_EQ(clip->duration, *c.duration) << c.why;
    // The start is the time reference in samples divided by the sample rate: 172 800 000 / 48 000
    // = 3600 s, one hour after midnight. A reference of 0 gives an absent value, not 0.0.
    EXPECT_EQ(clip->startTCSeconds, c.startTCSeconds) << c.why;
    EXPECT_EQ(clip->audioChannels, c.channels) << c.why;
    EXPECT_EQ(clip->sampleRate, c.sampleRate) << c.why;
}

// One block of stereo24, hence the many expected durations of 1 / 48000 s.
const std::string sixBytes(6, '\0');
// The low 32 bits of this value are all zero, so a reader that dropped the upper half of a time
// reference or a ds64 size would see 0 and fail the row.
constexpr uint64_t twoTo33 = uint64_t{1} << 33;

// Sizes near the integer limits must end the walk. A data size of 2^64 - 8, added in 64 bits to
// the start of the body, lands eight bytes before it, on the same chunk header, and would loop
// forever. 0xFFFFFFFF plus its pad byte is 0 in 32 bits, which would wrongly reveal the bext
// behind it. The two long junk rows aim at byte 2048: 12 + 8 + 2020 + 8 puts the fmt body exactly
// there, while 12 + 8 + 2024 starts the fmt header at 2044, four bytes before it.
INSTANTIATE_TEST_SUITE_P(
    Chunks, BWFMetaBytes,
    ::testing::Values(
        WavCase{"bext time reference is seconds since midnight",
                wavHeader() + stereo24 + chunk("bext", bextBody(172'800'000)) + chunk("data", sixBytes), 1.0 / 48000,
                3600.0},
        WavCase{"a time reference of 0 gives no start", wavHeader() + stereo24 + chunk("bext", bextBody(0)) +
                                                            chunk("data", sixBytes),
                1.0 / 48000},
        WavCase{"time reference above 32 bits",
                wavHeader() + stereo24 + chunk("bext", bextBody(twoTo33)) + chunk("data", sixBytes), 1.0 / 48000,
                static_cast<double>(twoTo33) / 48000},
        WavCase{"bext after the data is found by skipping the audio",
                wavHeader() + stereo24 + chunk("data", std::string(4800 * 6, '\0')) + chunk("bext", bextBody(48000)),
                0.1, 1.0},
        WavCase{"bext after data whose size is only stated", wavHeader() + stereo24 +
                                                                 chunkWithSize("data", 480000 * 6, "") +
                                                                 chunk("bext", bextBody(48000)),
                10.0},
        WavCase{"a short bext is ignored and the walk goes on",
                wavHeader() + stereo24 + chunk("bext", std::string(345, ' ')) + chunk("data", sixBytes), 1.0 / 48000},
        WavCase{"odd chunk sizes are followed by a pad byte",
                wavHeader() + chunk("junk", "abc") + stereo24 + chunk("LIST", "x") + chunk("data", sixBytes),
                1.0 / 48000},
        WavCase{"an odd data size still pads before the next chunk",
                wavHeader() + stereo24 + chunk("data", std::string(7, '\0')) + chunk("bext", bextBody(96000)),
                7.0 / 6 / 48000, 2.0},
        WavCase{"RF64 takes the data size from ds64",
                wavHeader("RF64") + chunk("ds64", ds64Body(twoTo33 * 3)) + stereo24 +
                    chunkWithSize("data", 0xFFFFFFFF, sixBytes),
                static_cast<double>(twoTo33 * 3) / 6 / 48000},
        WavCase{"BW64 reads like RF64", wavHeader("BW64") + chunk("ds64", ds64Body(288000)) + stereo24 +
                                            chunkWithSize("data", 0xFFFFFFFF, sixBytes),
                1.0},
        WavCase{"a ds64 after the data is not applied",
                wavHeader("RF64") + stereo24 + chunkWithSize("data", 0xFFFFFFFF, sixBytes) +
                    chunk("ds64", ds64Body(288000)),
                4294967295.0 / 6 / 48000},
        WavCase{"ds64 applies only to the placeholder size",
                wavHeader("RF64") + chunk("ds64", ds64Body(twoTo33)) + stereo24 + chunk("data", sixBytes), 1.0 / 48000},
        WavCase{"a short ds64 is ignored", wavHeader("RF64") + chunk("ds64", std::string(15, '\0')) + stereo24 +
                                               chunkWithSize("data", 0xFFFFFFFF, sixBytes),
                4294967295.0 / 6 / 48000},
        WavCase{"a ds64 size near 2^64 ends the walk instead of wrapping around",
                wavHeader("RF64") + chunk("ds64", ds64Body(~uint64_t{0})) + stereo24 +
                    chunkWithSize("data", 0xFFFFFFFF, sixBytes) + chunk("bext", bextBody(48000)),
                18446744073709551615.0 / 6 / 48000},
        WavCase{"a ds64 size that wraps to just before the data again ends the walk",
                wavHeader("RF64") + chunk("ds64", ds64Body(~uint64_t{0} - 7)) + stereo24 +
                    chunkWithSize("data", 0xFFFFFFFF, sixBytes),
                18446744073709551608.0 / 6 / 48000},
        WavCase{"a chunk size near 2^32 ends the walk past the end of the file",
                wavHeader() + stereo24 + chunk("data", sixBytes) + chunkWithSize("junk", 0xFFFFFFFF, "") +
                    chunk("bext", bextBody(48000)),
                1.0 / 48000},
        WavCase{"a chunk size near 2^32 before the data hides it",
                wavHeader() + stereo24 + chunkWithSize("junk", 0xFFFFFFFE, "") + chunk("data", sixBytes), std::nullopt},
        WavCase{"the walk stops at data + bext + rate: a later fmt is not read",
                wavHeader() + stereo24 + chunk("bext", bextBody(48000)) + chunk("data", sixBytes) +
                    chunk("fmt ", fmtBody(1, 96000, 3)),
                1.0 / 48000, 1.0},
        WavCase{"without bext the walk goes on and a later fmt overwrites",
                wavHeader() + stereo24 + chunk("data", sixBytes) + chunk("fmt ", fmtBody(1, 96000, 3)), 2.0 / 96000,
                std::nullopt, 1, 96000},
        WavCase{"zero channels count as one", wavHeader() + chunk("fmt ", fmtBody(0, 48000, 2)) + chunk("data", sixBytes),
                3.0 / 48000, std::nullopt, 1},
        WavCase{"extensible fmt of 40 bytes", wavHeader() + chunk("fmt ", fmtBody(2, 48000, 6) + std::string(24, 'x')) +
                                                  chunk("data", sixBytes),
                1.0 / 48000},
        WavCase{"no data chunk", wavHeader() + stereo24 + chunk("bext", bextBody(0)), std::nullopt},
        WavCase{"no fmt chunk", wavHeader() + chunk("data", sixBytes), std::nullopt},
        WavCase{"fmt of 14 bytes", wavHeader() + chunk("fmt ", fmtBody(2, 48000, 6).substr(0, 14)) +
                                       chunk("data", sixBytes),
                std::nullopt},
        WavCase{"fmt cut off by the end of the file", wavHeader() + stereo24.substr(0, 20), std::nullopt},
        WavCase{"sample rate 0", wavHeader() + chunk("fmt ", fmtBody(2, 0, 6)) + chunk("data", sixBytes), std::nullopt},
        WavCase{"block align 0", wavHeader() + chunk("fmt ", fmtBody(2, 48000, 0)) + chunk("data", sixBytes),
                std::nullopt},
        WavCase{"big-endian RIFX", wavHeader("RIFX") + stereo24 + chunk("data", sixBytes), std::nullopt},
        WavCase{"not WAVE", wavHeader("RIFF", "AVI ") + stereo24 + chunk("data", sixBytes), std::nullopt},
        WavCase{"identifiers are case-sensitive", wavHeader("riff") + stereo24 + chunk("data", sixBytes), std::nullopt},
        WavCase{"chunk identifiers too", wavHeader() + chunk("FMT ", fmtBody(2, 48000, 6)) + chunk("data", sixBytes),
                std::nullopt},
        WavCase{"header of 11 bytes", wavHeader().substr(0, 11), std::nullopt},
        WavCase{"empty file", "", std::nullopt},
        WavCase{"header alone", wavHeader(), std::nullopt},
        // The reader takes the first 2 KiB in one read and reads on from the file past them.
        WavCase{"a format chunk whose body starts where the first read ends",
                wavHeader() + chunk("junk", std::string(2020, 'j')) + stereo24 + chunk("data", sixBytes), 1.0 / 48000},
        WavCase{"a chunk header across the end of the first read",
                wavHeader() + chunk("junk", std::string(2024, 'j')) + stereo24 + chunk("bext", bextBody(48000)) +
                    chunk("data", sixBytes),
                1.0 / 48000, 1.0},
        WavCase{"a truncated chunk header ends the walk", wavHeader() + stereo24 + chunk("data", sixBytes) + "bex",
                1.0 / 48000}));

// Guards against the chunk helpers and the reader sharing one misunderstanding of the format, as
// these bytes were not put together by the helpers.
TEST(BWFMeta, FilesFromRealWriters) {
    struct Row {
        const char* name;
        double duration;
        std::optional<double> startTCSeconds;
        int64_t channels;
        int64_t sampleRate;
    };
    for (const Row& row : {Row{"plain.wav", 1.0, std::nullopt, 2, 48000}, Row{"bwf.wav", 1.0, 3600.0, 2, 48000},
                           Row{"rf64.wav", 0.5, 1.0, 1, 96000}, Row{"sox.wav", 0.5, std::nullopt, 1, 44100}}) {
        auto clip = BWFMeta::read(writerFixture(row.name));
        ASSERT_TRUE(clip) << row.name;
        // The tolerance is far below the length of one sample, about 1e-5 s at 96000 Hz, so an
        // error of a single sample still fails.
        EXPECT_NEAR(clip->duration, row.duration, 1e-9) << row.name;
        EXPECT_EQ(clip->startTCSeconds, row.startTCSeconds) << row.name;
        EXPECT_EQ(clip->audioChannels, row.channels) << row.name;
        EXPECT_EQ(clip->sampleRate, row.sampleRate) << row.name;
    }
}

TEST(BWFMeta, Rf64FromFfmpegCarriesThePlaceholder) {
    // The point of the fixture: its data chunk states 0xFFFFFFFF and only ds64 knows the size.
    std::string bytes = readFile(writerFixture("rf64.wav"));
    ASSERT_EQ(bytes.substr(0, 4), "RF64");
    // Finds the first occurrence of the identifier; the 32-bit size follows directly after its
    // four letters, hence data + 4 below.
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(bytes.substr(data + 4, 4), std::string(4, '\xFF'));
}

TEST(BWFMeta, WhatIsNoFileIsAbsent) {
    EXPECT_FALSE(BWFMeta::read(scratch() / "missing.wav"));
    // On POSIX systems a folder can be opened for reading, so a successful open does not yet mean
    // there is a file to read.
    fs::path folder = freshFolder("folder.wav");
    EXPECT_FALSE(BWFMeta::read(folder));
}

TEST(BWFMeta, APipeNamedLikeASoundFileDoesNotBlock) {
    fs::path fifo = freshFolder("pipe") / "live.wav";
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A reader that simply opened it would hang the test instead of failing it. Mode
    // 0600 lets the owner read, so the absent result does not come from missing permission.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(BWFMeta::read(fifo));
}

}  // namespace
}  // namespace tallyhive
