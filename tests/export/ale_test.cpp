// The Avid Log Exchange bin of the colour-and-tone shoot at every rate, drop-frame and over midnight,
// read back by a reader that follows Avid's layout of the format (no Media Composer runs on Linux):
// a row for every placed clip with its own timecode, its tracks and its camera as tape and camera,
// and as Auxiliary TC1 the time of day the plan puts it at, so that grouping by it lines every
// camera up at the plan's frames; and small bins of awkward names and of nothing placed.

#include <gtest/gtest.h>

#include "ale_reader.h"
#include "colour_shoot.h"
#include "export/ale.h"
#include "export/frame_labels.h"
#include "rendered_plan.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

int64_t countOf(const std::string& timecode, int64_t base) { return Timecode::parse(timecode)->frameCount(base); }

class AleOfTheShoot : public ::testing::TestWithParam<ShootCase> {
protected:
    const ColourShoot& shoot() const { return colourShoot(GetParam()); }
};

TEST_P(AleOfTheShoot, HoldsThePlanAndGroupsByAuxiliaryTimecode) {
    const ColourShoot& s = shoot();
    const std::string text = Ale::exportBin(s.doc, s.plans);
    EXPECT_EQ(text, Ale::exportBin(s.doc, s.plans)) << "not byte-stable";
    std::string error;
    std::optional<testing_ale::Bin> bin = testing_ale::read(text, &error);
    ASSERT_TRUE(bin) << error;
    const FrameRate& rate = s.doc.fps;
    EXPECT_EQ(bin->heading["FPS"], rate.label());
    EXPECT_EQ(bin->heading["VIDEO_FORMAT"], "CUSTOM") << "64 by 36 is no format of Media Composer's";
    EXPECT_EQ(bin->heading["AUDIO_FORMAT"], "48khz");

    const std::vector<Planned> clips = planned(s);
    ASSERT_EQ(bin->rows.size(), clips.size()) << "a row per placed clip";
    const int64_t base = rate.tcBase();
    const int64_t perTimecodeFrame = rate.timebase / base;
    const int64_t day = 86400 * base;
    const int64_t startOfDay = roundHalfAway(plannedOriginOfDay(s) * rate.tcFps());
    const FrameLabels labels(s.doc, s.plans);
    std::vector<std::pair<const Planned*, const std::map<std::string, std::string>*>> pairs;
    for (const Planned& clip : clips) {
        const ClipFile& file = clip.clip->file;
        const std::string name = fs::path(file.url).filename().string();
        const Camera& camera = s.plans[clip.camera].camera;
        std::vector<const std::map<std::string, std::string>*> found;
        for (const auto& row : bin->rows)
            if (row.at("Source File") == name) found.push_back(&row);
        ASSERT_EQ(found.size(), 1u) << name;
        const auto& row = *found[0];
        pairs.push_back({&clip, &row});
        EXPECT_EQ(row.at("Name"), name);
        std::string tracks = file.audioOnly ? "" : "V";
        for (int64_t k = 1; k <= std::min<int64_t>(file.audioChannels, 8); ++k) tracks += "A" + std::to_string(k);
        EXPECT_EQ(row.at("Tracks"), tracks) << name;
        EXPECT_EQ(row.at("Tape"), camera.name);
        EXPECT_EQ(row.at("Camera"), camera.name);
        // Its own timecode, which its media carries, and its length at that timecode's base.
        const FrameRate fileRate = file.rate.value_or(rate);
        const Timecode own = file.startTC ? *file.startTC : Timecode::fromSeconds(*file.startTCSeconds, rate, false);
        EXPECT_EQ(row.at("Start"), own.string()) << name;
        const int64_t filePer = fileRate.timebase / fileRate.tcBase();
        const int64_t frames = file.frames >= 1 ? file.frames : clip.length;
        const int64_t length = (frames + filePer - 1) / filePer;
        EXPECT_EQ(row.at("End"), Timecode::fromFrameCount(own.frameCount(fileRate.tcBase()) + length, fileRate.tcBase(),
                                                          own.dropFrame)
                                     .string())
            << name;
        EXPECT_EQ(countOf(row.at("Duration"), fileRate.tcBase()), length) << name;
        // Placed on the day: the sequence's start timecode and the clip's frame in it.
        const int64_t placed = (startOfDay + clip.start / perTimecodeFrame) % day;
        EXPECT_EQ(row.at("Auxiliary TC1"), Timecode::fromFrameCount(placed, base, false).string()) << name;
        // At the whole-numbered rates that is the time of day the desk labels the clip's start with.
        if (!rate.ntsc) {
            EXPECT_EQ(row.at("Auxiliary TC1"), labels.start(*clip.clip)) << name;
        }
    }
    // Grouped by Auxiliary TC1, every two clips lie as far apart as the plan puts them, round the clock.
    for (const auto& [a, rowA] : pairs) {
        for (const auto& [b, rowB] : pairs) {
            const int64_t apart = (countOf(rowA->at("Auxiliary TC1"), base) - countOf(rowB->at("Auxiliary TC1"), base) + day) % day;
            EXPECT_EQ(apart, ((a->start / perTimecodeFrame - b->start / perTimecodeFrame) % day + day) % day)
                << rowA->at("Name") << " against " << rowB->at("Name");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, AleOfTheShoot, ::testing::ValuesIn(kShootCases),
                         [](const ::testing::TestParamInfo<ShootCase>& row) { return std::string(row.param.name); });

constexpr double T = 1700000000.0;  // 22:13:20 UTC, a whole second

TEST(Ale, AwkwardNamesKeepTheirRowAndNothingPlacedGivesAnEmptyBin) {
    SessionDoc doc;
    doc.name = "ANY";
    doc.fps = FrameRate::pal;
    doc.startedAt = T;
    doc.zone = 0;
    ClipFile file;
    file.url = std::string("/m/tab\there\nline\x07 caf\xE9 \xC3 \xE6\x92\xAE.MOV");
    file.duration = 4;
    file.frames = 100;
    file.rate = FrameRate::pal;
    file.audioChannels = 12;
    file.width = 1920;
    file.height = 1080;
    CameraPlan plan{Camera::create("CAM\tA\r\n", Camera::Link::bluetooth), {}};
    plan.clips.push_back({file, T + 2, PlacedClip::Method::logged, std::nullopt});
    std::string error;
    std::optional<testing_ale::Bin> bin = testing_ale::read(Ale::exportBin(doc, {plan}), &error);
    ASSERT_TRUE(bin) << error;
    ASSERT_EQ(bin->rows.size(), 1u);
    EXPECT_EQ(bin->heading["VIDEO_FORMAT"], "1080");
    const auto& row = bin->rows[0];
    EXPECT_EQ(row.at("Name"), "tab here line  caf\xEF\xBF\xBD \xEF\xBF\xBD \xE6\x92\xAE.MOV");
    EXPECT_EQ(row.at("Camera"), "CAM A  ");
    EXPECT_EQ(row.at("Tracks"), "VA1A2A3A4A5A6A7A8") << "at most eight sound tracks";
    EXPECT_EQ(row.at("Start"), "00:00:00:00") << "no timecode of its own";
    EXPECT_EQ(row.at("End"), "00:00:04:00");
    EXPECT_EQ(row.at("Auxiliary TC1"), "22:13:22:00");

    bin = testing_ale::read(Ale::exportBin(doc, {}), &error);
    ASSERT_TRUE(bin) << error;
    EXPECT_TRUE(bin->rows.empty());
    EXPECT_EQ(bin->heading["FPS"], "25");
}

// A file of any length a reader could report still gives its row, its end a timecode, with no sum
// that overflows (the sanitized build of this test would stop at one).
TEST(Ale, AbsurdLengthsStillGiveRows) {
    SessionDoc doc;
    doc.name = "ANY";
    doc.fps = FrameRate{60, true};
    doc.startedAt = T;
    doc.zone = 0;
    ClipFile file;
    file.url = "/m/LONG.MOV";
    file.duration = 4;
    file.frames = std::numeric_limits<int64_t>::max();
    file.rate = FrameRate{60, true};
    file.startTC = Timecode{23, 59, 59, 29, true};
    CameraPlan plan{Camera::create("A", Camera::Link::bluetooth), {}};
    plan.clips.push_back({file, T, PlacedClip::Method::timecode, std::nullopt});
    std::string error;
    std::optional<testing_ale::Bin> bin = testing_ale::read(Ale::exportBin(doc, {plan}), &error);
    ASSERT_TRUE(bin) << error;
    ASSERT_EQ(bin->rows.size(), 1u);
    EXPECT_EQ(bin->rows[0].at("Start"), "23:59:59;29");
}

}  // namespace
}  // namespace tallyhive::testing
