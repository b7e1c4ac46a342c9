// The FCPXML document of the colour-and-tone shoot at every rate, drop-frame and over midnight,
// read back by a reader that follows Apple's published FCPXML 1.10 definition (no Final Cut Pro
// runs on Linux): every clip on its lane at the plan's frame, from its file's first frame, with its
// camera as angle, camera name, reel and role, and at every frame the picture on top the plan's.

#include <gtest/gtest.h>

#include "colour_shoot.h"
#include "export/fcpxml.h"
#include "fcpxml_reader.h"
#include "rendered_plan.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;
using testing_fcpxml::Document;

// One frame of `rate` in lowest terms.
std::pair<int64_t, int64_t> frameDuration(const FrameRate& rate) {
    if (!rate.ntsc) return {1, rate.timebase};
    const int64_t divisor = std::gcd<int64_t>(1001, rate.timebase * 1000);
    return {1001 / divisor, rate.timebase * 1000 / divisor};
}

class FcpxmlOfTheShoot : public ::testing::TestWithParam<ShootCase> {
protected:
    const ColourShoot& shoot() const { return colourShoot(GetParam()); }
};

TEST_P(FcpxmlOfTheShoot, HoldsThePlanFrameByFrame) {
    const ColourShoot& s = shoot();
    const std::string text = Fcpxml::exportDocument(s.doc, s.plans);
    EXPECT_EQ(text, Fcpxml::exportDocument(s.doc, s.plans)) << "not byte-stable";
    const fs::path saved = freshFolder(std::string("fcpxml ") + GetParam().name) / "shoot.fcpxml";
    save(saved, text);
    EXPECT_EQ(runCommand("xmllint --noout " + shellWord(saved.string())), 0);
    std::string error;
    std::optional<Document> doc = testing_fcpxml::read(text, &error);
    ASSERT_TRUE(doc) << error;

    const FrameRate& rate = s.doc.fps;
    EXPECT_EQ(doc->event, "COLOUR & TONE");
    EXPECT_EQ(doc->project, "COLOUR & TONE SYNC MAP");
    EXPECT_EQ(std::make_pair(doc->frameNumerator, doc->frameDenominator), frameDuration(rate));
    EXPECT_EQ(doc->width, 64);
    EXPECT_EQ(doc->height, 36);
    // The sequence starts at its first frame's time of day, counted in timecode frames.
    EXPECT_EQ(doc->startFrame,
              roundHalfAway(plannedOriginOfDay(s) * rate.tcFps()) * (rate.timebase / rate.tcBase()));
    EXPECT_EQ(doc->duration, plannedEnd(s));

    const std::vector<Planned> clips = planned(s);
    std::map<size_t, std::set<int64_t>> lanesOf;  // by camera
    for (const Planned& clip : clips) {
        const ClipFile& file = clip.clip->file;
        const Camera& camera = s.plans[clip.camera].camera;
        std::vector<const testing_fcpxml::Clip*> found;
        for (const testing_fcpxml::Clip& c : doc->clips)
            if (c.path == file.url) found.push_back(&c);
        ASSERT_EQ(found.size(), 1u) << file.url;
        const testing_fcpxml::Clip& c = *found[0];
        EXPECT_EQ(c.name, fs::path(file.url).filename().string());
        EXPECT_EQ(c.start, clip.start) << file.url;
        EXPECT_EQ(c.length, clip.length) << file.url;
        EXPECT_EQ(c.lane > 0, !file.audioOnly) << file.url << ": pictures above the spine, sound below";
        lanesOf[clip.camera].insert(c.lane);
        // From its first frame, which its own timecode names.
        const FrameRate fileRate = file.rate.value_or(rate);
        EXPECT_EQ(std::make_pair(c.frameNumerator, c.frameDenominator), frameDuration(fileRate)) << file.url;
        const Timecode tc = file.startTC ? *file.startTC : Timecode::fromSeconds(*file.startTCSeconds, rate, false);
        EXPECT_EQ(c.mediaStart, tc.frameCount(fileRate.tcBase()) * (fileRate.timebase / fileRate.tcBase())) << file.url;
        EXPECT_EQ(c.tcFormat, tc.dropFrame ? "DF" : "NDF") << file.url;
        EXPECT_EQ(c.hasVideo, !file.audioOnly);
        EXPECT_TRUE(c.hasAudio);
        EXPECT_EQ(c.audioChannels, file.audioChannels);
        // What multicam assembly and role-based mixing go by.
        EXPECT_EQ(c.angle, camera.name);
        EXPECT_EQ(c.cameraName, camera.name);
        EXPECT_EQ(c.reel, camera.name);
        EXPECT_EQ(c.videoRole, file.audioOnly ? "" : "video." + camera.name);
        EXPECT_EQ(c.audioRole, "dialogue." + camera.name);
    }
    EXPECT_EQ(doc->clips.size(), clips.size()) << "clips that belong to no placed clip";
    for (const auto& [camera, lanes] : lanesOf) EXPECT_EQ(lanes.size(), 1u) << "one lane for each of its tracks";

    // Frame by frame, the picture on top is the clip of the highest lane there.
    int64_t wrong = 0;
    for (int64_t f = 0; f < doc->duration; ++f) {
        const testing_fcpxml::Clip* top = nullptr;
        for (const testing_fcpxml::Clip& c : doc->clips)
            if (c.hasVideo && c.start <= f && f < c.start + c.length && (!top || c.lane > top->lane)) top = &c;
        const ColourClip* want = topPicture(s, clips, f);
        const std::string shown = top ? top->path : "", wanted = want ? want->path : "";
        if (shown != wanted && ++wrong <= 5) ADD_FAILURE() << "frame " << f << ": " << shown << " instead of " << wanted;
    }
    EXPECT_EQ(wrong, 0) << "frames off";

    ASSERT_EQ(doc->markers.size(), 1u);
    EXPECT_EQ(doc->markers[0].value, "B & C <both> \"on\"");
    EXPECT_EQ(doc->markers[0].frame, plannedMarkerFrame(s));
}

INSTANTIATE_TEST_SUITE_P(Rates, FcpxmlOfTheShoot, ::testing::ValuesIn(kShootCases),
                         [](const ::testing::TestParamInfo<ShootCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tallyhive::testing
