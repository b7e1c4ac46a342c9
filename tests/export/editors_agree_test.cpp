// The three writers on one colour-and-tone shoot, at every rate the desk offers a crew: melt renders
// the MLT project and each frame must show the clip the sync map puts on top there (black in a gap),
// the sound at chosen times must carry the tones of the clips placed there; the OpenTimelineIO
// timeline and the xmeml sequence must hold the same clips at the same frames.

#include <gtest/gtest.h>

#include "colour_shoot.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "export/sequence_format.h"
#include "mlt_reader.h"
#include "otio_reader.h"
#include "rendered_plan.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"
#include "xmeml_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

class EditorsAgree : public ::testing::TestWithParam<ShootCase> {
protected:
    const ColourShoot& shoot() const { return colourShoot(GetParam()); }
    // Outputs lie beside the shoot's folder and not among its clips. Each test uses names of its
    // own, so tests on one shoot do not overwrite each other's files.
    fs::path output(const std::string& name) const { return shoot().folder.parent_path() / name; }
};

TEST_P(EditorsAgree, EveryClipIsPlanned) {
    // The shoot is only a proof when the sync map placed all of it, one track per camera.
    size_t placed = 0;
    // Compares placed clips with files made, so a clip the plan failed to place shows up here and
    // not as a puzzling gap in the render tests.
    for (const CameraPlan& plan : shoot().plans) placed += plan.placed().size();
    EXPECT_EQ(placed, shoot().clips.size());
    std::vector<Planned> clips = planned(shoot());
    for (const Planned& a : clips)
        for (const Planned& b : clips)
            if (a.clip != b.clip && a.camera == b.camera) {
                // An end is the first frame after the clip, so two clips that touch, one ending at
                // 100 and the next starting at 100, do not overlap.
                EXPECT_TRUE(a.end() <= b.start || b.end() <= a.start);
            }
}

TEST_P(EditorsAgree, MeltRendersEveryFrameFromTheTopClip) {
    const fs::path project = output("project.mlt");
    save(project, MltXml::exportProject(shoot().doc, shoot().plans));
    expectEveryFrameFromTheTopClip(shoot(), project, project.parent_path());
}

TEST_P(EditorsAgree, MeltMixesTheTonesOfTheClipsPlacedThere) {
    const fs::path project = output("sound.mlt");
    save(project, MltXml::exportProject(shoot().doc, shoot().plans));
    expectTheTonesOfThePlacedClips(shoot(), project, project.parent_path());
}

TEST_P(EditorsAgree, TheMltProjectHoldsThePlan) {
    const std::string text = MltXml::exportProject(shoot().doc, shoot().plans);
    EXPECT_EQ(text, MltXml::exportProject(shoot().doc, shoot().plans)) << "not byte-stable";
    const fs::path project = output("lint.mlt");
    save(project, text);
    EXPECT_EQ(runCommand("xmllint --noout " + shellWord(project.string())), 0);
    std::string error;
    std::optional<testing_mlt::Project> read = testing_mlt::read(text, &error);
    ASSERT_TRUE(read) << error;
    const FrameRate& rate = shoot().doc.fps;
    // NTSC rates are written as exact fractions: a timebase of 30 gives 30000/1001, while 25 stays
    // 25/1.
    EXPECT_EQ(read->rateNum, rate.ntsc ? rate.timebase * 1000 : rate.timebase);
    EXPECT_EQ(read->rateDen, rate.ntsc ? 1001 : 1);
    EXPECT_EQ(read->width, 64);
    EXPECT_EQ(read->height, 36);
    EXPECT_EQ(read->producers, shoot().clips.size()) << "one producer per file";
    for (const Planned& clip : planned(shoot())) {
        // Picture tracks add 10 and sound tracks add 1, so one number tells both counts. 11 means
        // exactly one of each; 2 would be the sound twice with no picture, and 20 the picture
        // twice with no sound.
        int found = 0;
        for (const testing_mlt::Track& track : read->tracks)
            for (const testing_mlt::Entry& entry : track.entries)
                if (entry.resource == clip.clip->file.url && entry.start == clip.start && entry.length == clip.length)
                    found += track.hide == "audio" ? 10 : 1;
        // On one picture track (unless sound only) and one sound track.
        EXPECT_EQ(found, clip.clip->file.audioOnly ? 1 : 11) << clip.clip->file.url;
    }
    ASSERT_EQ(read->markers.size(), 1u);
    EXPECT_EQ(read->markers[0].text, "B & C <both> \"on\"");
}

TEST_P(EditorsAgree, TheOtioTimelineHoldsThePlan) {
    const std::string text = OtioJson::exportTimeline(shoot().doc, shoot().plans);
    EXPECT_EQ(text, OtioJson::exportTimeline(shoot().doc, shoot().plans)) << "not byte-stable";
    const fs::path timeline = output("timeline.otio");
    save(timeline, text);
    EXPECT_EQ(runCommand("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + shellWord(timeline.string())), 0);
    std::string error;
    std::optional<testing_otio::Timeline> read = testing_otio::read(text, shoot().doc.fps.fps(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "COLOUR & TONE SYNC MAP");
    for (const Planned& clip : planned(shoot())) {
        int found = 0;
        for (const testing_otio::Track& track : read->tracks) {
            for (const testing_otio::Clip& c : track.clips) {
                if (c.path != clip.clip->file.url || c.start != clip.start || c.length != clip.length) continue;
                found += track.kind == "Video" ? 10 : 1;
                const Camera& camera = shoot().plans[clip.camera].camera;
                EXPECT_EQ(c.camera, camera.name) << "multicam tools group by it";
                EXPECT_EQ(c.role, camera.kind == Camera::Kind::recorder ? "dialogue" : "") << camera.name;
                // The media from its first frame, named by the file's own timecode.
                const ClipFile& file = clip.clip->file;
                const FrameRate fileRate = file.rate.value_or(shoot().doc.fps);
                EXPECT_DOUBLE_EQ(c.mediaRate, fileRate.fps());
                if (file.startTC) {
                    EXPECT_EQ(c.mediaStart, static_cast<double>(file.startTC->frameCount(fileRate.tcBase()) *
                                                                (fileRate.timebase / fileRate.tcBase())));
                }
            }
        }
        EXPECT_EQ(found, clip.clip->file.audioOnly ? 1 : 11) << clip.clip->file.url;
    }
    // The sequence starts at its origin's time of day.
    const double secondsOfDay = plannedOriginOfDay(shoot());
    const FrameRate& rate = shoot().doc.fps;
    EXPECT_EQ(read->globalStart,
              static_cast<double>(roundHalfAway(secondsOfDay * rate.tcFps()) * (rate.timebase / rate.tcBase())));
    EXPECT_DOUBLE_EQ(read->globalRate, rate.fps());
    ASSERT_EQ(read->markers.size(), 1u);
    EXPECT_EQ(read->markers[0].name, "B & C <both> \"on\"");
}

TEST_P(EditorsAgree, TheXmemlSequenceHoldsThePlan) {
    const std::string text = PremiereXML::exportSequence(shoot().doc, shoot().plans);
    PremiereXML::xmeml_check::verified(text, shoot().doc, shoot().plans);
    // The same frames as the other two, exactly: no clip of this shoot is moved within its track.
    std::optional<testing_xml::Element> root = testing_xml::parse(text);
    ASSERT_TRUE(root);
    for (const Planned& clip : planned(shoot())) {
        bool found = false;
        // Start, end and name must all match on the same item. The end is the frame after the
        // last, so a clip at 50 with 75 frames must read 125.
        for (const testing_xml::Element* item : root->descendants("clipitem"))
            found = found || (item->childText("start") == std::to_string(clip.start) &&
                              item->childText("end") == std::to_string(clip.end()) &&
                              item->childText("name") == fs::path(clip.clip->file.url).filename().string());
        EXPECT_TRUE(found) << clip.clip->file.url;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EditorsAgree, ::testing::ValuesIn(kShootCases),
                         [](const ::testing::TestParamInfo<ShootCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tallyhive::testing
