/*
 * Checks how the files of one camera are joined into chains of chapters, and what a plan then
 * makes of such a chain. The first test hands invented files straight to chapterChains and
 * compares lists of indexes. The second goes through plan with a logged session, so that joining,
 * matching to the log and placing are seen working together. Both tests build their files with the
 * same helper, whose dates count from T, and nothing is read from disk.
 */
#include "syncmap/chapters.h"

#include "syncmap/plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallyhive::SyncMap {
namespace {

constexpr double T = 1700000000.0;
const FrameRate k25{25, false};

// The date is given in seconds after T, and a date or timecode left out stays unset, so a row can
// offer just the evidence it is about. The frame count is rounded rather than cut off, because the
// product can fall just short of a whole number: 268.2 s gives 6705 frames.
ClipFile chapter(const std::string& name, double duration, std::optional<double> created = std::nullopt,
                 std::optional<Timecode> tc = std::nullopt) {
    ClipFile file{"/card/" + name, duration, std::llround(duration * 25)};
    file.rate = k25;
    if (created) file.created = T + *created;
    file.startTC = tc;
    return file;
}

// The pointers lead into the caller's list, so it must outlive the call. The chains hold indexes
// into that list, and a file that stands alone is in none of them: the first row expects {0, 1, 2}
// and no mention of index 3.
std::vector<std::vector<size_t>> chainsOf(const std::vector<ClipFile>& files) {
    std::vector<const ClipFile*> pointers;
    for (const ClipFile& file : files) pointers.push_back(&file);
    return chapterChains(pointers);
}

Timecode at(int64_t h, int64_t m, int64_t s, int64_t f = 0) {
    return Timecode{h, m, s, f, false};
}

// An empty list of chains means that nothing may be joined. In the row about late frames, the
// first file ends at 9:00:10:00 and the second starts one frame later, which still joins; the
// second ends at 9:00:20:01 and the third starts two frames later, which does not. In the record
// run row the timecodes meet at 9:01:00, but the dates lie 900 s apart for a file of 60 s.
TEST(Chapters, RecognisesTheCamerasChapterChains) {
    // Name and date would both carry on from the file before it in its row (480 + 600 = 1080), so
    // the width alone must end the chain. The slow file is built the same way: 1800 + 600 = 2400.
    ClipFile wide = chapter("GX020042.MP4", 600, 1080);
    wide.width = 3840;
    ClipFile slow = chapter("GX020043.MP4", 600, 2400);
    slow.slowMotion = true;
    const struct {
        const char* why;
        std::vector<ClipFile> files;
        std::vector<std::vector<size_t>> chains;
    } cases[] = {
        {"GoPro chapters by name, without timecode or dates",
         {chapter("GX010042.MP4", 1066), chapter("GX020042.MP4", 1066), chapter("GX030042.MP4", 268),
          chapter("GX010043.MP4", 30)},
         {{0, 1, 2}}},
        {"GoPro's older names", {chapter("GOPR0007.MP4", 1066), chapter("GP010007.MP4", 200)}, {{0, 1}}},
        {"RED parts with contiguous timecode",
         {chapter("A001_C001_0101AB_001.MOV", 100, 0, at(10, 0, 0)),
          chapter("A001_C001_0101AB_002.MOV", 100, 100, at(10, 1, 40)),
          chapter("A001_C002_0101AB_001.MOV", 10, 300, at(10, 5, 0))},
         {{0, 1}}},
        {"parts named so whose times say they are two takes",
         {chapter("TAKE_001.MOV", 100, 0), chapter("TAKE_002.MOV", 100, 400)},
         {}},
        {"a file carrying on the timecode where the last ended, its date its own start",
         {chapter("C0001.MP4", 600, 0, at(9, 0, 0)), chapter("C0002.MP4", 200, 600, at(9, 10, 0))},
         {{0, 1}}},
        {"the same, every chapter dated at the take's start",
         {chapter("C0001.MP4", 600, 0, at(9, 0, 0)), chapter("C0002.MP4", 200, 0, at(9, 10, 0))},
         {{0, 1}}},
        {"record run timecode carries on, the dates do not",
         {chapter("C0001.MP4", 60, 0, at(9, 0, 0)), chapter("C0002.MP4", 60, 900, at(9, 1, 0))},
         {}},
        {"a take a frame late is still one; two frames is another",
         {chapter("C0001.MP4", 10, std::nullopt, at(9, 0, 0)),
          chapter("C0002.MP4", 10, std::nullopt, at(9, 0, 10, 1)),
          chapter("C0003.MP4", 10, std::nullopt, at(9, 0, 20, 3))},
         {{0, 1}}},
        {"no timecode: creation times that carry on",
         {chapter("DJI_0001.MP4", 300, 0), chapter("DJI_0002.MP4", 300, 300.6),
          chapter("DJI_0003.MP4", 30, 900)},
         {{0, 1}}},
        {"another picture size ends a chain", {chapter("GX010042.MP4", 600, 480), wide}, {}},
        {"slow motion is never a chapter", {chapter("GX010043.MP4", 600, 1800), slow}, {}},
        {"across midnight",
         {chapter("C0001.MP4", 60, std::nullopt, at(23, 59, 30)),
          chapter("C0002.MP4", 60, std::nullopt, at(0, 0, 30))},
         {{0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(chainsOf(c.files), c.chains) << c.why;
}

TEST(Chapters, ALoggedTakeInChaptersIsOneRecordingAndEachChapterIsPlacedAtItsOffset) {
    // A 40-minute take without timecode, cut at the card's 4 GB into three chapters.
    SessionDoc doc;
    doc.name = "Shoot";
    doc.fps = k25;
    doc.startedAt = T;
    doc.zone = 0;
    Camera camera = Camera::create("GOPRO", Camera::Link::bluetooth);
    doc.cameras.push_back(camera);
    // The first recording lasts 2400.4 s, exactly the sum of its three chapters: 1066.1 + 1066.1 +
    // 268.2.
    doc.events = {SyncEvent::create(SyncEvent::Kind::recStart, T + 60, camera.id),
                  SyncEvent::create(SyncEvent::Kind::recStop, T + 60 + 2400.4, camera.id),
                  SyncEvent::create(SyncEvent::Kind::recStart, T + 2600, camera.id),
                  SyncEvent::create(SyncEvent::Kind::recStop, T + 2630, camera.id)};
    // All three chapters carry one date, a second after the logged start, so the dates cannot tell
    // where the second and third begin. That has to come from the lengths of the chapters before
    // them.
    const std::vector<ClipFile> files{chapter("GX010042.MP4", 1066.1, 61),
                                      chapter("GX020042.MP4", 1066.1, 61), chapter("GX030042.MP4", 268.2, 61),
                                      chapter("GX010043.MP4", 30, 2601)};
    const CameraPlan plan = SyncMap::plan(camera, files, doc);
    ASSERT_EQ(plan.clips.size(), 4u);
    // The starts follow the log and not the files' dates, hence 60 and 2600 rather than 61 and
    // 2601. The third chapter starts after two full ones: 2 x 1066.1 = 2132.2.
    const double expected[] = {60, 60 + 1066.1, 60 + 2132.2, 2600};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plan.clips[i].method, PlacedClip::Method::logged)
            << plan.clips[i].file.name() << ": " << plan.clips[i].note.value_or("");
        ASSERT_TRUE(plan.clips[i].start);
        EXPECT_NEAR(*plan.clips[i].start, T + expected[i], 1e-6) << plan.clips[i].file.name();
    }
    EXPECT_TRUE(plan.warnings.empty()) << ::testing::PrintToString(plan.warnings);
}

}  // namespace
}  // namespace tallyhive::SyncMap
