/*
 * Checks how mono files from one recording are joined into a single clip. The first test writes
 * real WAV files with ffmpeg and reads the folder through MediaReader, so names, metadata, audio
 * and joining are covered together. The second builds clips in memory and calls FileSets::join
 * directly, changing one condition at a time. Both look at setFiles, which lists the files of a
 * joined clip in track order and stays empty for a clip that stands alone.
 */
#include "media/file_sets.h"
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// A mono take written by ffmpeg with the recorder's time reference, then given an iXML chunk after
// its audio as the recorder that finishes the file writes it (none when `ixml` is empty).
void monoTake(const fs::path& file, double seconds, uint64_t timeReference, const std::string& ixml = {}) {
    // The time reference counts samples since midnight, here at 48,000 a second. A fatal check
    // leaves only this helper, which is why it returns void; the calling test goes on and fails at
    // its own checks.
    ASSERT_EQ(runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000", "-t", std::to_string(seconds), "-c:a",
                       "pcm_s24le", "-write_bext", "1", "-metadata",
                       "time_reference=" + std::to_string(timeReference), file.string()}),
              0);
    if (ixml.empty()) return;
    std::string bytes = readFile(file);
    bytes += chunk("iXML", ixml);
    // The size at byte 4 of a RIFF file leaves out the first 8 bytes. It has to be written again
    // after the chunk is added, or a reader that goes by it would stop before the iXML.
    bytes.replace(4, 4, le32(static_cast<uint32_t>(bytes.size() - 8)));
    writeFile(file, bytes);
}

std::string trackIxml(int channel, const std::string& name, const std::string& family = {},
                      const std::string& index = {}) {
    // Without a family the FILE_SET part is left out altogether, so such files can be matched only
    // by their names and their other properties.
    std::string set;
    if (!family.empty())
        set = "<FILE_SET><TOTAL_FILES>3</TOTAL_FILES><FAMILY_UID>" + family +
              "</FAMILY_UID><FILE_SET_INDEX>" + index + "</FILE_SET_INDEX></FILE_SET>";
    return "<BWFXML><SCENE>5</SCENE><TAKE>2</TAKE>" + set +
           "<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>" + std::to_string(channel) +
           "</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>" + name +
           "</NAME></TRACK></TRACK_LIST></BWFXML>";
}

// The pointer refers into the vector, so it holds only while that vector lives unchanged. Null
// means no clip has that name.
const ClipFile* byName(const std::vector<ClipFile>& clips, const std::string& name) {
    for (const ClipFile& clip : clips)
        if (clip.name() == name) return &clip;
    return nullptr;
}

TEST(FileSets, ASplitRecordersFilesOfOneTakeBecomeOneClip) {
    const fs::path card = freshFolder("split card");
    // 36,000 seconds at 48,000 samples are 1,728,000,000 samples. Each later group starts a
    // further minute on, so the groups do not share a start.
    const uint64_t tenOClock = 36000ull * 48000;
    const char* names[] = {"MixL", "MixR", "BOOM", "LAV1", "LAV2", "LAV3", "PLANT", "LTC"};
    // Written out of order: the set keeps its tracks' order, not the order the files were made in.
    for (int track : {3, 1, 8, 2, 5, 4, 7, 6})
        monoTake(card / ("T01_" + std::to_string(track) + ".WAV"), 2, tenOClock,
                 trackIxml(track, names[track - 1]));
    // Zoom's names, without iXML.
    monoTake(card / "ZOOM0004_Tr1.WAV", 1, tenOClock + 48000 * 60);
    monoTake(card / "ZOOM0004_Tr2.WAV", 1, tenOClock + 48000 * 60);
    // Named without numbers, one family by their iXML, placed by its letters.
    monoTake(card / "SC5-C.WAV", 1.5, tenOClock + 48000 * 120, trackIxml(7, "C", "FAM-5-2", "C"));
    // The files are written in the order C, A, B, with channels 7, 5 and 6, so the expected order
    // A, B, C can't come from the order of writing.
    monoTake(card / "SC5-A.WAV", 1.5, tenOClock + 48000 * 120, trackIxml(5, "A", "FAM-5-2", "A"));
    monoTake(card / "SC5-B.WAV", 1.5, tenOClock + 48000 * 120, trackIxml(6, "B", "FAM-5-2", "B"));
    // Named like a set, but of two recordings: they stay two clips.
    monoTake(card / "T02_1.WAV", 1, tenOClock + 48000 * 180);
    // The start is the same and only the length differs, 1 second against 1.25, which is enough to
    // keep the two apart.
    monoTake(card / "T02_2.WAV", 1.25, tenOClock + 48000 * 180);

    const std::vector<ClipFile> clips = MediaReader::clips(card);
    // Fifteen files become five clips: 8, 2 and 3 are joined and the last two stay single. The
    // check is fatal because the lookups below rely on this grouping.
    ASSERT_EQ(clips.size(), 5u) << "T01, ZOOM0004, SC5 and the two T02 files";

    const ClipFile* t01 = byName(clips, "T01_1.WAV");
    ASSERT_TRUE(t01);
    ASSERT_EQ(t01->setFiles.size(), 8u);
    for (int track = 1; track <= 8; ++track)
        EXPECT_EQ(t01->setFiles[static_cast<size_t>(track - 1)],
                  (card / ("T01_" + std::to_string(track) + ".WAV")).string());
    // Each file adds its one channel, and the track names follow the same order as the files.
    EXPECT_EQ(t01->audioChannels, 8);
    EXPECT_EQ(t01->recorder.trackNames,
              (std::vector<std::string>{"MixL", "MixR", "BOOM", "LAV1", "LAV2", "LAV3", "PLANT", "LTC"}));
    EXPECT_EQ(t01->recorder.scene, "5");
    // The tracks run side by side, so the joined clip is as long as one file, not as long as eight
    // together.
    EXPECT_NEAR(t01->duration, 2.0, 1e-6);
    EXPECT_EQ(t01->startTCSeconds, 36000.0);
    // The first file gives the name, and the number counts the other seven.
    EXPECT_EQ(t01->shownName(), "T01_1.WAV +7");

    const ClipFile* zoom = byName(clips, "ZOOM0004_Tr1.WAV");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->setFiles.size(), 2u);
    EXPECT_EQ(zoom->audioChannels, 2);

    const ClipFile* family = byName(clips, "SC5-A.WAV");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->setFiles,
              (std::vector<std::string>{(card / "SC5-A.WAV").string(), (card / "SC5-B.WAV").string(),
                                        (card / "SC5-C.WAV").string()}));
    EXPECT_EQ(family->recorder.trackNames, (std::vector<std::string>{"A", "B", "C"}));

    for (const char* alone : {"T02_1.WAV", "T02_2.WAV"}) {
        const ClipFile* clip = byName(clips, alone);
        ASSERT_TRUE(clip) << alone;
        EXPECT_TRUE(clip->setFiles.empty()) << alone;
        EXPECT_EQ(clip->audioChannels, 1) << alone;
    }
}

// A mono sound clip with a start from its metadata, the kind that can join. The paths name no real
// files, so a test changes just the field it is about.
ClipFile mono(const std::string& path, double start, double duration = 10) {
    ClipFile clip{path, duration, 0};
    clip.audioOnly = true;
    clip.audioChannels = 1;
    clip.startTCSeconds = start;
    clip.startTCSource = TimecodeSource::bwf;
    return clip;
}

TEST(FileSets, WhatJoinsAndWhatDoesNot) {
    ClipFile ltcTrack = mono("/card/A_3.WAV", 0);
    // The start and its source are cleared together, so that the clip does not name a source for a
    // time it lacks.
    ltcTrack.startTCSeconds.reset();
    ltcTrack.startTCSource = TimecodeSource::none;
    // Name and start fit S_1.WAV, so the second channel is the only thing that keeps the two
    // apart.
    ClipFile stereo = mono("/card/S_2.WAV", 100);
    stereo.audioChannels = 2;
    ClipFile ltcPlaced = mono("/card/L_2.WAV", 5000);
    ltcPlaced.startTCSource = TimecodeSource::ltc;
    // The reading agrees with the start given above: 1:23:20 is 3600 + 1380 + 20 = 5000 seconds.
    // Its channel is 1, as counted within its own file.
    ltcPlaced.ltc = LtcReading{1, FrameRate{25, false}, Timecode{1, 23, 20, 0, false}, 5000};
    ClipFile unstamped = mono("/card/L_1.WAV", 0);
    unstamped.startTCSeconds.reset();
    unstamped.startTCSource = TimecodeSource::none;
    ClipFile unstampedToo = mono("/card/L_3.WAV", 0);
    unstampedToo.startTCSeconds.reset();
    unstampedToo.startTCSource = TimecodeSource::none;
    ClipFile movie{"/card/M_1.MOV", 10, 250};
    ClipFile movieToo{"/card/M_2.MOV", 10, 250};

    // Each row gives the clips to join and the size of setFiles for each clip that comes out,
    // where 0 is a clip left alone. {0, 0} therefore also says that both clips are still there. In
    // the last row A_2 comes first and B second: the set takes A_2's place and B follows, giving
    // {2, 0}, although A_1 was listed last.
    const struct {
        const char* why;
        std::vector<ClipFile> clips;
        std::vector<size_t> setSizes;  // of the clips that come out, in order
    } cases[] = {
        {"two tracks of one folder", {mono("/card/A_1.WAV", 10), mono("/card/A_2.WAV", 10)}, {2}},
        {"other folders", {mono("/card/A_1.WAV", 10), mono("/other/A_2.WAV", 10)}, {0, 0}},
        {"another start", {mono("/card/A_1.WAV", 10), mono("/card/A_2.WAV", 11)}, {0, 0}},
        {"one has no start", {mono("/card/A_1.WAV", 10), ltcTrack}, {0, 0}},
        {"a stereo file is no split track", {mono("/card/S_1.WAV", 100), stereo}, {0, 0}},
        {"a lone track", {mono("/card/A_1.WAV", 10), mono("/card/B_1.WAV", 10)}, {0, 0}},
        {"movies are never joined", {movie, movieToo}, {0, 0}},
        {"the set stands where its first file stood",
         {mono("/card/A_2.WAV", 10), mono("/card/B.WAV", 0), mono("/card/A_1.WAV", 10)},
         {2, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<ClipFile> out = FileSets::join(c.clips);
        std::vector<size_t> sizes;
        for (const ClipFile& clip : out) sizes.push_back(clip.setFiles.size());
        EXPECT_EQ(sizes, c.setSizes) << c.why;
    }

    // The LTC on one track places the whole set, on that track's channel of it.
    const std::vector<ClipFile> out = FileSets::join({unstamped, ltcPlaced, unstampedToo});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].ltc);
    // The timecode was on channel 1 of L_2.WAV, and that file is second in the set, so its channel
    // in the joined clip is 2.
    EXPECT_EQ(out[0].ltc->channel, 2);
    EXPECT_EQ(out[0].startTCSource, TimecodeSource::ltc);
    EXPECT_EQ(out[0].startTCSeconds, 5000.0);
    // The set goes by its first track's path, even though that file had no start and the time came
    // from the second.
    EXPECT_EQ(out[0].url, "/card/L_1.WAV");
}

}  // namespace
}  // namespace tallyhive
