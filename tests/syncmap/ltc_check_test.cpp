/*
 * Pins down how a clip's own timecode is held against the LTC read from its sound: the signed
 * count of frames between them, the sentences that report it, and what the plan does with both.
 * Clips are put together in memory, so no media is read. The tests climb from
 * ltcFramesAfterTimecode through ltcDisagreements, which turns counts beyond one frame into text,
 * to SyncMap::plan, which must pass that text on without letting the LTC move the clip.
 */
#include "syncmap/ltc_check.h"

#include "syncmap/plan.h"

#include <gtest/gtest.h>

namespace tallyhive::SyncMap {
namespace {

const FrameRate k25{25, false};
const FrameRate k2997{30, true};

// The LTC text must be valid, because its parse result is dereferenced at once; an unreadable own
// timecode would leave the clip with none to compare. The expected sentences name channel 2, which
// is set here.
ClipFile movie(const std::string& name, const char* own, const char* ltc, FrameRate rate = k25) {
    ClipFile file{"/card/" + name, 10, 250};
    file.rate = rate;
    file.startTC = Timecode::parse(own);
    file.startTCSource = TimecodeSource::container;
    file.ltc = LtcReading{2, rate, *Timecode::parse(ltc), 0};
    return file;
}

struct Row {
    const char* why;
    ClipFile file;
    int64_t framesAfter;
};

TEST(LtcCheck, CountsTheFramesBetweenTheClipsTimecodeAndItsLtc) {
    ClipFile sound{"/card/S001.WAV", 10, 0};
    sound.audioOnly = true;
    sound.startTCSeconds = 36000;
    sound.startTCSource = TimecodeSource::bwf;
    // 0.2 s after the time reference of 36,000 s (10:00:00) is 5 frames at the LTC's 25 fps; the
    // sound file itself is given no rate.
    sound.ltc = LtcReading{1, k25, *Timecode::parse("10:00:00:05"), 36000.2};
    ClipFile byLtc = movie("L.MOV", "10:00:00:00", "10:00:00:00");
    byLtc.startTCSource = TimecodeSource::ltc;
    byLtc.ltc->startTC = *Timecode::parse("10:00:07:00");  // a clip placed by LTC has nothing to disagree with

    // Across midnight, 23:59:59:24 to 00:00:00:02 is one frame to the day's end and two more, not
    // almost a day backwards. In drop-frame, 00:00:59;29 is followed by 00:01:00;02, so ;04 is the
    // third frame after it, not the fifth.
    const std::vector<Row> rows{
        {"three frames later", movie("A.MOV", "10:00:00:00", "10:00:00:03"), 3},
        {"three frames earlier", movie("B.MOV", "10:00:00:00", "09:59:59:22"), -3},
        {"across midnight", movie("C.MOV", "23:59:59:24", "00:00:00:02"), 3},
        {"drop-frame across a dropped label", movie("D.MOV", "00:00:59;29", "00:01:00;04", k2997), 3},
        {"a sound file's time reference", sound, 5},
        {"placed by its LTC", byLtc, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(ltcFramesAfterTimecode(row.file), row.framesAfter) << row.why;
}

TEST(LtcCheck, WarnsBeyondOneFrameNamingTheClipAndTheDifference) {
    // One frame either way is the limit that stays silent; the two-frame case further down is the
    // smallest that must be reported.
    const ClipFile near = movie("A001.MOV", "10:00:00:00", "10:00:00:01");
    const ClipFile off = movie("A002.MOV", "10:00:00:00", "10:00:00:03");
    const ClipFile oneBefore = movie("A004.MOV", "10:00:00:00", "09:59:59:24");
    const ClipFile before = movie("A003.MOV", "10:00:00:00", "09:59:59:23");
    EXPECT_EQ(ltcDisagreements({&near, &oneBefore}), std::vector<std::string>{});
    EXPECT_EQ(ltcDisagreements({&off}),
              std::vector<std::string>{
                  "A002.MOV: the LTC on channel 2 is 3 frames later than its timecode (10:00:00:03, not 10:00:00:00)."});
    EXPECT_EQ(ltcDisagreements({&before}),
              std::vector<std::string>{
                  "A003.MOV: the LTC on channel 2 is 2 frames earlier than its timecode (09:59:59:23, not 10:00:00:00)."
                  });
}

TEST(LtcCheck, NamesTheFirstFewAndCountsTheRest) {
    std::vector<ClipFile> files;
    // One second is 25 frames, so all five clips are beyond the limit: three are named in order,
    // and a fourth line counts the other 5 - 3 = 2.
    for (int i = 0; i < 5; ++i) files.push_back(movie("A00" + std::to_string(i) + ".MOV", "10:00:00:00", "10:00:01:00"));
    std::vector<const ClipFile*> pointers;
    for (const ClipFile& file : files) pointers.push_back(&file);
    std::vector<std::string> warnings = ltcDisagreements(pointers);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_TRUE(warnings[2].starts_with("A002.MOV: ")) << warnings[2];
    EXPECT_EQ(warnings[3], "The LTC of 2 more clips disagrees with their timecode by more than a frame.");
    // Four clips leave one over, which takes the singular wording.
    pointers.pop_back();
    EXPECT_EQ(ltcDisagreements(pointers).back(),
              "The LTC of 1 more clip disagrees with its timecode by more than a frame.");
}

TEST(LtcCheck, ThePlanWarnsAndStillPlacesByTheClipsOwnTimecode) {
    SessionDoc doc;
    doc.name = "Shoot";
    doc.fps = k25;
    doc.startedAt = 1700000000.0;
    doc.zone = 0;
    Camera camera = Camera::create("A", Camera::Link::bluetooth);
    doc.cameras.push_back(camera);
    // A scan at 10:00:00:00 puts that timecode at the session's start.
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, doc.startedAt, camera.id, "10:00:00:00"));
    const ClipFile off = movie("A002.MOV", "10:00:10:00", "10:00:10:03");
    CameraPlan plan = SyncMap::plan(camera, {off}, doc);
    ASSERT_EQ(plan.clips.size(), 1u);
    EXPECT_EQ(plan.clips[0].method, PlacedClip::Method::timecode);
    ASSERT_TRUE(plan.clips[0].start);
    // By the LTC the clip would start three frames, 0.12 s, later; the tolerance is tight enough
    // to tell the two apart.
    EXPECT_NEAR(*plan.clips[0].start, doc.startedAt + 10, 1e-6);
    ASSERT_EQ(plan.warnings.size(), 1u);
    EXPECT_TRUE(plan.warnings[0].starts_with("A002.MOV: the LTC on channel 2 is 3 frames later")) << plan.warnings[0];
}

TEST(LtcCheck, AClipWhoseSoundCouldNotBeReadSaysSoWhenNotPlaced) {
    SessionDoc doc;
    doc.fps = k25;
    Camera camera = Camera::create("A", Camera::Link::bluetooth);
    ClipFile file{"/card/A.MOV", 10, 250};
    file.rate = k25;
    // The clip has no timecode of its own and no LTC, so the plan adds this text to its reason for
    // not placing it.
    file.soundNote = "The sound is damaged or cut off.";
    CameraPlan plan = SyncMap::plan(camera, {file}, doc);
    ASSERT_EQ(plan.clips.size(), 1u);
    EXPECT_EQ(plan.clips[0].note, "No timecode found in this file. The sound is damaged or cut off.");
}

}  // namespace
}  // namespace tallyhive::SyncMap
