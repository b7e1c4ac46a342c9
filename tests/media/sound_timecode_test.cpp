#include "media/sound_timecode.h"

#include "audio/audio_fixtures.h"
#include "media/media_fixtures.h"
#include "media/media_reader.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

// A copy of a fixture under another name in `folder`, so that a card can be laid out in path order.
fs::path place(const fs::path& folder, const std::string& name, const fs::path& fixture) {
    fs::create_directories(folder);
    fs::copy_file(fixture, folder / name, fs::copy_options::overwrite_existing);
    return folder / name;
}

const ClipFile* named(const std::vector<ClipFile>& clips, std::string_view name) {
    for (const ClipFile& clip : clips)
        if (clip.name() == name) return &clip;
    return nullptr;
}

// 25 fps movies: LTC on the second channel beside music, with or without a timecode track.
const fs::path& ltcMovie(const char* ltcStart, const char* trackTimecode = nullptr) {
    std::vector<std::string> mux;
    if (trackTimecode) mux = {"-timecode", trackTimecode};
    return ltcFixture({"25", ltcStart, "--ltc-channel", "1", "--seconds", "3"}, "25", mux);
}
const fs::path& musicMovie(const char* trackTimecode) {
    return ltcFixture({"25", "00:00:00:00", "--no-ltc", "--seconds", "3"}, "25", {"-timecode", trackTimecode});
}

TEST(SoundTimecode, AClipWithoutTimecodeTakesItsLtcAndSaysWhereItCameFrom) {
    const fs::path card = freshFolder("ltc_card");
    place(card, "A001.MOV", ltcMovie("11:00:00:00"));
    place(card, "A002.WAV", ltcFixture({"30", "14:00:00:00", "--ltc-channel", "1"}));
    FolderContents found = MediaReader::scan(card);
    ASSERT_EQ(found.clips.size(), 2u);

    const ClipFile& movie = *named(found.clips, "A001.MOV");
    EXPECT_EQ(movie.startTCSource, TimecodeSource::ltc);
    ASSERT_TRUE(movie.startTC);
    EXPECT_EQ(movie.startTC->string(), "11:00:00:00");
    ASSERT_TRUE(movie.ltc);
    EXPECT_EQ(movie.ltc->channel, 2);

    const ClipFile& sound = *named(found.clips, "A002.WAV");
    EXPECT_EQ(sound.startTCSource, TimecodeSource::ltc);
    EXPECT_FALSE(sound.startTC);  // a sound file counts seconds, as a time reference does
    ASSERT_TRUE(sound.startTCSeconds);
    EXPECT_NEAR(*sound.startTCSeconds, 14 * 3600, 0.001);
    EXPECT_EQ(sound.ltc->rate, (FrameRate{30, false}));
}

TEST(SoundTimecode, ClipsWithTimecodeAreCheckedOnlyOnCardsWhoseSoundCarriesLtc) {
    // The first clip by path has LTC: every clip with a timecode track is read for it.
    const fs::path fed = freshFolder("ltc_fed");
    place(fed, "B001.MOV", ltcMovie("10:00:00:03", "10:00:00:00"));
    place(fed, "B002.MOV", ltcMovie("10:20:00:00", "10:20:00:00"));
    FolderContents checked = MediaReader::scan(fed);
    ASSERT_EQ(checked.clips.size(), 2u);
    for (const ClipFile& clip : checked.clips) {
        EXPECT_EQ(clip.startTCSource, TimecodeSource::container) << clip.name();
        ASSERT_TRUE(clip.ltc) << clip.name();
    }
    EXPECT_EQ(named(checked.clips, "B001.MOV")->startTC->string(), "10:00:00:00");  // the track still counts
    EXPECT_EQ(named(checked.clips, "B001.MOV")->ltc->startTC.string(), "10:00:00:03");

    // The first clip's sound is music: the card is not fed LTC and the others are not read.
    const fs::path unfed = freshFolder("ltc_unfed");
    place(unfed, "C001.MOV", musicMovie("10:00:00:00"));
    place(unfed, "C002.MOV", ltcMovie("10:20:00:03", "10:20:00:00"));
    FolderContents skipped = MediaReader::scan(unfed);
    ASSERT_EQ(skipped.clips.size(), 2u);
    for (const ClipFile& clip : skipped.clips) EXPECT_FALSE(clip.ltc) << clip.name();

    // One file asked for by name is always checked.
    auto one = MediaReader::readEntry(unfed / "C002.MOV");
    ASSERT_TRUE(one);
    ASSERT_TRUE(one->ltc);
    EXPECT_EQ(one->ltc->startTC.string(), "10:20:00:03");
}

TEST(SoundTimecode, MusicGivesNoTimecodeAndUndecodableSoundLeavesANote) {
    const fs::path card = freshFolder("ltc_none");
    place(card, "D001.WAV", ltcFixture({"25", "00:00:00:00", "--no-ltc"}));
    // A WAV header the header reader accepts around sound no decoder knows.
    std::string data(9600, '\x11');
    std::string fmt = le16(0x7777) + le16(1) + le32(48000) + le32(96000) + le16(2) + le16(16);
    std::string body = "WAVE" + chunk("fmt ", fmt) + chunk("data", data);
    writeFile(card / "D002.WAV", "RIFF" + le32(static_cast<uint32_t>(body.size())) + body);
    FolderContents found = MediaReader::scan(card);

    const ClipFile* music = named(found.clips, "D001.WAV");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->startTCSource, TimecodeSource::none);
    EXPECT_FALSE(music->startTCSeconds);
    EXPECT_TRUE(music->soundNote.empty());

    // Read by its header; the sound's trouble is told, and nothing else changes.
    const ClipFile* odd = named(found.clips, "D002.WAV");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->startTCSource, TimecodeSource::none);
    EXPECT_EQ(odd->soundNote, "The sound is in a format that cannot be decoded (an unknown codec).");
}

}  // namespace
}  // namespace tallyhive::testing
