// The demo's media writers, read back by the project's readers and by ffprobe.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "cli/cli_runner.h"
#include "cli/demo/movie_writer.h"
#include "cli/demo/sidecar_writer.h"
#include "cli/demo/wav_writer.h"
#include "media/bwf_meta.h"
#include "media/media_reader.h"
#include "media/sony_clip_meta.h"
#include "support/printers.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// One movie to write and the timecode text ffprobe should print for it, where a semicolon before
// the frames marks drop frame.
struct MovieRow {
    const char* what;
    FrameRate rate;
    int64_t frames;
    Timecode startTC;
    const char* ffprobeTimecode;
};

// The flag in a rate means 1000/1001 of the nominal speed, so {24, true} is 23.976 fps. The last
// two rows hold the highest frame number at rates above 30, where timecode counts at half the
// rate: 24 for 50 fps and 29 for 59.94.
const MovieRow movieRows[]{
    {"PAL", {25, false}, 250, {10, 0, 0, 0, false}, "10:00:00:00"},
    {"29.97 drop frame", {30, true}, 300, {1, 0, 0, 2, true}, "01:00:00;02"},
    {"23.976", {24, true}, 48, {12, 34, 56, 23, false}, "12:34:56:23"},
    {"50 counted at 25", {50, false}, 100, {10, 0, 0, 24, false}, "10:00:00:24"},
    {"59.94 drop frame", {60, true}, 120, {23, 59, 59, 29, true}, "23:59:59;29"},
};

// Writes each row as MOV and as MP4 and reads it back twice. The project's reader alone could
// share a mistake with the writer; ffprobe, which must be installed, is an independent witness.
TEST(MovieWriter, WritesMoviesTheReadersAndFfprobeAgreeOn) {
    const fs::path folder = freshFolder("movies");
    for (const MovieRow& row : movieRows) {
        for (MovieSpec::Brand brand : {MovieSpec::Brand::quickTime, MovieSpec::Brand::mp4}) {
            const bool qt = brand == MovieSpec::Brand::quickTime;
            SCOPED_TRACE(std::string(row.what) + (qt ? " MOV" : " MP4"));
            MovieSpec spec;
            spec.brand = brand;
            spec.rate = row.rate;
            spec.frames = row.frames;
            spec.startTC = row.startTC;
            spec.created = 1772870400;
            const fs::path file = folder / (std::string(row.what) + (qt ? ".mov" : ".mp4"));
            writeFile(file, movieBytes(spec));

            std::optional<ClipFile> clip = MediaReader::read(file);
            ASSERT_TRUE(clip);
            EXPECT_EQ(clip->rate, row.rate);
            EXPECT_EQ(clip->frames, row.frames);
            // At 29.97 fps, 300 frames last 10.01 s, so a duration worked out at a flat 30 fps
            // would miss by 10 ms and fail.
            EXPECT_NEAR(clip->duration, static_cast<double>(row.frames) / row.rate.fps(), 1e-3);
            EXPECT_EQ(clip->startTC, row.startTC);
            EXPECT_EQ(clip->created, 1772870400.0);
            // The spec sets no size, so this and the height check its defaults.
            EXPECT_EQ(clip->width, 64);
            EXPECT_EQ(clip->height, 36);

            Outcome probe = shell("ffprobe -v error -show_entries format=duration:stream_tags=timecode -of "
                              "default=noprint_wrappers=1 '" + file.string() + "'");
            ASSERT_EQ(probe.status, 0) << probe.err;
            EXPECT_NE(probe.out.find(std::string("TAG:timecode=") + row.ffprobeTimecode), std::string::npos) << probe.out;
            EXPECT_NE(probe.out.find("duration="), std::string::npos);
            // Skips the 9 characters of "duration="; stod then stops at the end of that line.
            EXPECT_NEAR(std::stod(probe.out.substr(probe.out.find("duration=") + 9)),
                        static_cast<double>(row.frames) / row.rate.fps(), 1e-3);
        }
    }
}

// Optional fields left unset must read back as empty, not as zero. The 2 s come from 50 frames at
// the default 25 fps.
TEST(MovieWriter, WithoutATimecodeTrackHasNoStartTimecode) {
    MovieSpec spec;
    spec.frames = 50;
    const fs::path file = freshFolder("untimed") / "plain.mov";
    writeFile(file, movieBytes(spec));
    std::optional<ClipFile> clip = MediaReader::read(file);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->startTC);
    EXPECT_FALSE(clip->created);
    EXPECT_DOUBLE_EQ(clip->duration, 2.0);
}

// A negative frame count becomes one frame and a negative creation time is left out. The movie is
// read from memory, so the path is just a name.
TEST(MovieWriter, SizesOutOfRangeStillMakeAReadableMovie) {
    MovieSpec spec;
    spec.frames = -5;
    spec.width = 0;
    spec.created = -1;
    std::optional<ClipFile> clip = MediaReader::readBytes(movieBytes(spec), "/x/odd.mov");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames, 1);
    EXPECT_FALSE(clip->created);
}

// Writes an hour of sound to show that the header is right and that the silence takes no room on
// disk.
TEST(WavWriter, WritesASparseBroadcastWaveTheHeaderReaderAgreesOn) {
    const fs::path file = freshFolder("wav") / "take.wav";
    WavSpec spec;
    spec.seconds = 3600;
    spec.timeReference = 172800000;  // 01:00:00 at 48 kHz
    // The returned error code is false on success.
    ASSERT_FALSE(writeWav(file, spec));

    std::optional<ClipFile> clip = BWFMeta::read(file);
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->duration, 3600.0);
    EXPECT_EQ(clip->audioChannels, 2);
    EXPECT_EQ(clip->sampleRate, 48000);
    EXPECT_EQ(clip->startTCSeconds, 3600.0);
    EXPECT_TRUE(clip->audioOnly);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The chunk headers, a broadcast extension of 8 + 602 bytes, then 6 bytes for each sample pair
    // (two channels of 24 bits): 1,036,800,654 bytes in all.
    EXPECT_EQ(info.st_size, 44 + 8 + 602 + 3600LL * 48000 * 6);
    // st_blocks counts units of 512 bytes, so less than 1 MiB may really be allocated.
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "the silence is a hole";
    EXPECT_EQ(listing(file.parent_path()), std::vector<std::string>{"take.wav"}) << "no temporary file left";

    Outcome probe = shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NEAR(std::stod(probe.out), 3600.0, 1e-3);
}

TEST(WavWriter, RefusesWhatNoRiffFileHolds) {
    const fs::path folder = freshFolder("bad wav");
    // In turn: no channels, no sample rate, 12-bit samples, a length that is not a number, a
    // negative length, and five hours. The last needs 5 * 3600 * 48000 * 6 = 5,184,000,000 bytes,
    // more than the 32-bit sizes of a RIFF file can hold.
    for (WavSpec spec : {WavSpec{48000, 0, 24, 1, {}}, WavSpec{0, 2, 24, 1, {}}, WavSpec{48000, 2, 12, 1, {}},
                         WavSpec{48000, 2, 24, std::nan(""), {}}, WavSpec{48000, 2, 24, -1, {}},
                         WavSpec{48000, 2, 24, 5 * 3600, {}}}) {
        EXPECT_EQ(writeWav(folder / "x.wav", spec), std::errc::invalid_argument);
    }
    // A refused spec must not leave an empty or partial file behind.
    EXPECT_TRUE(listing(folder).empty());
    // The default spec is valid, so the error here comes from the missing folder, which must not
    // be created either.
    EXPECT_TRUE(writeWav(folder / "no such folder" / "x.wav", WavSpec{}));
    EXPECT_TRUE(listing(folder).empty());
}

// The clip is captured at 100p and played at 25p, so its 1000 frames last 40 s and it counts as
// slow motion.
TEST(SidecarWriter, WritesWhatTheSidecarReaderReads) {
    SidecarSpec spec;
    spec.durationFrames = 1000;
    spec.formatFps = "25p";
    spec.captureFps = "100p";
    spec.startTC = {9, 30, 20, 0, false};
    spec.creationDate = "2026-03-07T09:30:20+01:00";
    // Quotes, an ampersand and angle brackets must be escaped in the XML and come back unchanged.
    spec.model = "ILME \"FX3\" & <co>";
    spec.serial = "0054321";
    spec.channels = 2;
    std::optional<ClipFile> clip = SonyClipMeta::read("/cards/C0102.MP4", sidecarXml(spec));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames, 1000);
    EXPECT_DOUBLE_EQ(clip->duration, 40.0);
    EXPECT_EQ(clip->rate, (FrameRate{25, false}));
    EXPECT_EQ(clip->startTC, spec.startTC);
    // 09:30:20 at UTC+1 is 08:30:20 UTC, so the offset in the date has to be applied.
    EXPECT_EQ(clip->created, 1772872220.0);
    EXPECT_EQ(clip->model, spec.model);
    EXPECT_EQ(clip->serial, "0054321");
    EXPECT_EQ(clip->width, 3840);
    EXPECT_EQ(clip->height, 2160);
    EXPECT_EQ(clip->audioChannels, 2);
    EXPECT_TRUE(clip->slowMotion);

    // Equal capture and playback rates clear the slow-motion flag; one frame is the shortest clip
    // tried.
    spec.captureFps = "25p";
    spec.durationFrames = 1;
    clip = SonyClipMeta::read("/cards/C0001.MP4", sidecarXml(spec));
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->slowMotion);
    EXPECT_EQ(clip->frames, 1);
}

// The text runs frames, seconds, minutes, hours. Drop frame adds hexadecimal 40 to the frames
// pair, so frame 15 becomes 55 and 20:10:14 follows as 141020. The last check sends a timecode
// through the reader and back.
TEST(SidecarWriter, WritesTheLinearTimecodeWordFramesFirst) {
    EXPECT_EQ(ltcText({20, 10, 14, 15, true}), "55141020");
    EXPECT_EQ(ltcText({0, 0, 0, 0, false}), "00000000");
    EXPECT_EQ(SonyClipMeta::timecode(ltcText({23, 59, 59, 24, false})), (Timecode{23, 59, 59, 24, false}));
}

}  // namespace
}  // namespace tallyhive::testing
