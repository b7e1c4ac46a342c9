// The Kdenlive project of the colour-and-tone shoot at every rate. What the writer gives holds the
// plan; Debian's Kdenlive, opening it on a display of the test's own as a user does and saving it,
// keeps every clip on its track at its frame, the guides and the groups; and melt, playing the copy
// Kdenlive saved, shows at every frame the clip the sync map puts on top there and sounds the tones of
// the clips placed there.

#include <gtest/gtest.h>

#include "colour_shoot.h"
#include "editor_under_xvfb.h"
#include "export/kdenlive_project.h"
#include "kdenlive_reader.h"
#include "rendered_plan.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;
using testing_kdenlive::Project;
using testing_kdenlive::Track;

// Where the project puts the shoot, checked against the plan: every clip on one audio track and
// (unless it is sound only) one video track of its camera, at its frame and of its length; the
// audio tracks below the video tracks, the first camera's nearest to them; a later camera's
// picture above an earlier one's; each picture grouped with its sound; the marker a guide.
void expectThePlan(const Project& project, const ColourShoot& shoot) {
    const FrameRate& rate = shoot.doc.fps;
    EXPECT_EQ(project.rateNum, rate.ntsc ? rate.timebase * 1000 : rate.timebase);
    EXPECT_EQ(project.rateDen, rate.ntsc ? 1001 : 1);
    EXPECT_EQ(project.width, 64);
    EXPECT_EQ(project.height, 36);
    EXPECT_EQ(project.bin.size(), shoot.clips.size()) << "one bin clip per file";

    std::vector<size_t> audioOrder, videoOrder;  // the camera of each track, bottom to top
    bool videoSeen = false;
    for (const Track& track : project.tracks) {
        EXPECT_FALSE(track.audio && videoSeen) << "an audio track above a video track: " << track.name;
        videoSeen = videoSeen || !track.audio;
        size_t camera = shoot.plans.size();
        for (size_t c = 0; c < shoot.plans.size(); ++c)
            if (shoot.plans[c].camera.name == track.name) camera = c;
        ASSERT_LT(camera, shoot.plans.size()) << "a track named after no camera: " << track.name;
        (track.audio ? audioOrder : videoOrder).push_back(camera);
    }
    EXPECT_TRUE(std::is_sorted(videoOrder.begin(), videoOrder.end())) << "a later camera's picture lies above";
    EXPECT_TRUE(std::is_sorted(audioOrder.rbegin(), audioOrder.rend())) << "A1 is the first camera's sound";

    for (const Planned& clip : planned(shoot)) {
        const std::string& url = clip.clip->file.url;
        std::map<bool, std::vector<std::pair<size_t, int64_t>>> found;  // by audio: track and start
        for (size_t t = 0; t < project.tracks.size(); ++t) {
            const Track& track = project.tracks[t];
            for (const testing_kdenlive::Clip& c : track.clips) {
                if (c.resource != url) continue;
                EXPECT_EQ(track.name, shoot.plans[clip.camera].camera.name) << url;
                EXPECT_EQ(c.start, clip.start) << url << (track.audio ? " sound" : " picture");
                EXPECT_EQ(c.length, clip.length) << url;
                found[track.audio].push_back({t, c.start});
            }
        }
        EXPECT_EQ(found[true].size(), 1u) << url << ": its sound once";
        EXPECT_EQ(found[false].size(), clip.clip->file.audioOnly ? 0u : 1u) << url << ": its picture once";
        if (found[true].size() != 1 || found[false].size() != 1) continue;
        auto leaf = [](std::pair<size_t, int64_t> at) { return std::to_string(at.first) + ":" + std::to_string(at.second); };
        std::vector<std::string> pair{leaf(found[false][0]), leaf(found[true][0])};
        bool grouped = false;
        for (std::vector<std::string> group : project.groups) {
            std::sort(group.begin(), group.end());
            std::sort(pair.begin(), pair.end());
            grouped = grouped || group == pair;
        }
        EXPECT_TRUE(grouped) << url << ": its picture and sound move together";
    }
    size_t expected = 0;
    for (const Planned& clip : planned(shoot)) expected += clip.clip->file.audioOnly ? 1 : 2;
    EXPECT_EQ(project.clipCount(), expected) << "clips that belong to no placed clip";

    ASSERT_EQ(project.guides.size(), 1u);
    EXPECT_EQ(project.guides[0].comment, "B & C <both> \"on\"");
    EXPECT_EQ(project.guides[0].frame, plannedMarkerFrame(shoot));
}

class KdenliveProjectOfTheShoot : public ::testing::TestWithParam<ShootCase> {
protected:
    const ColourShoot& shoot() const { return colourShoot(GetParam()); }
};

TEST_P(KdenliveProjectOfTheShoot, HoldsThePlan) {
    const std::string text = KdenliveProject::exportProject(shoot().doc, shoot().plans);
    EXPECT_EQ(text, KdenliveProject::exportProject(shoot().doc, shoot().plans)) << "not byte-stable";
    const fs::path file = freshFolder(std::string("kdenlive written ") + GetParam().name) / "shoot.kdenlive";
    save(file, text);
    EXPECT_EQ(runCommand("xmllint --noout " + shellWord(file.string())), 0);
    std::string error;
    std::optional<Project> project = testing_kdenlive::read(text, &error);
    ASSERT_TRUE(project) << error;
    EXPECT_EQ(project->documentVersion, "1.04");
    expectThePlan(*project, shoot());
    // melt plays the project as it is, too.
    expectEveryFrameFromTheTopClip(shoot(), file, file.parent_path());
}

TEST_P(KdenliveProjectOfTheShoot, KdenliveKeepsEveryClipOnItsTrackAtItsFrame) {
    const fs::path work = freshFolder(std::string("kdenlive ") + GetParam().name);
    const fs::path file = work / "shoot.kdenlive";
    const std::string written = KdenliveProject::exportProject(shoot().doc, shoot().plans);
    save(file, written);
    const size_t clips = testing_kdenlive::read(written, nullptr)->clipCount();

    EditorUnderXvfb desktop(work / "home");
    ASSERT_EQ(desktop.fault(), "");
    ASSERT_TRUE(desktop.start({"kdenlive", file.string()}));
    const std::string service = "org.kde.kdenlive-" + std::to_string(desktop.editor());
    // Kdenlive 22.12 crashes when asked to save before its window shows the project (its title
    // begins with the project's name); from then on it is asked to save until the copy it saves
    // holds every clip, or it stops, or a generous deadline passes.
    bool shown = false;
    std::optional<Project> saved;
    std::string error;
    const bool complete = desktop.waitFor(
        [&] {
            saved = testing_kdenlive::read(slurp(file), &error);
            return !desktop.editorRunning() ||
                   (saved && !saved->kdenliveVersion.empty() && saved->clipCount() >= clips);
        },
        std::chrono::seconds(300),
        [&] {
            if (!shown) shown = desktop.run("xdotool search --onlyvisible --name '^shoot / ' >/dev/null 2>&1") == 0;
            if (shown)
                desktop.run("dbus-send --session --print-reply --reply-timeout=60000 --dest=" + service +
                            " /kdenlive/MainWindow_1 org.kde.KMainWindow.activateAction string:file_save >/dev/null 2>&1");
        });
    ASSERT_TRUE(desktop.editorRunning()) << "Kdenlive stopped:\n" << desktop.logTail();
    ASSERT_TRUE(saved) << error;
    ASSERT_FALSE(saved->kdenliveVersion.empty()) << "Kdenlive never saved the project:\n" << desktop.logTail();
    EXPECT_TRUE(complete) << "Kdenlive's copy lacks clips";
    EXPECT_EQ(saved->documentVersion, "1.04");
    expectThePlan(*saved, shoot());

    const int64_t last = plannedEnd(shoot()) - 1;
    expectEveryFrameFromTheTopClip(shoot(), file, work, last);
    expectTheTonesOfThePlacedClips(shoot(), file, work, last);
}

INSTANTIATE_TEST_SUITE_P(Rates, KdenliveProjectOfTheShoot, ::testing::ValuesIn(kShootCases),
                         [](const ::testing::TestParamInfo<ShootCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tallyhive::testing
