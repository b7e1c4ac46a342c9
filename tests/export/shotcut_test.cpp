// The MLT project in Debian's Shotcut, once, at 29.97 drop-frame: opened on a display of the test's
// own as a user opens it, it is a timeline, not a clip; the copy Shotcut saves keeps every clip on
// its camera's tracks at its frame, and melt, playing that copy, shows at every frame the clip the
// sync map puts on top there.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "colour_shoot.h"
#include "editor_under_xvfb.h"
#include "export/mlt_xml.h"
#include "mlt_reader.h"
#include "rendered_plan.h"
#include "support/scratch_folder.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

TEST(Shotcut, OpensTheMltProjectAsATimelineWithEveryClipInPlace) {
    const ColourShoot& shoot = colourShoot(kShootCases[2]);
    const fs::path work = freshFolder("shotcut");
    const fs::path file = work / "shoot.mlt";
    save(file, MltXml::exportProject(shoot.doc, shoot.plans));

    // Shotcut 22.12 now and then dies of its own heap fault while it opens a project on a busy
    // machine ("malloc(): unaligned fastbin chunk detected"): a run that crashed is tried again, up
    // to three times, and each crash is reported. The proof is a run that opened
    // and saved the project.
    bool shown = false;
    std::optional<testing_mlt::Project> saved;
    std::string error;
    auto savedByShotcut = [&] {
        const std::string text = slurp(file);
        saved = testing_mlt::read(text, &error);
        return text.find("title=\"Shotcut version") != std::string::npos;
    };
    std::string crashes;
    for (int attempt = 1; attempt <= 3 && !savedByShotcut(); ++attempt) {
        EditorUnderXvfb desktop(work / ("home-" + std::to_string(attempt)));
        ASSERT_EQ(desktop.fault(), "");
        ASSERT_TRUE(desktop.start({"shotcut", "--noupgrade", file.string()}));
        // Shotcut has no bus to ask; once its window shows the project, File > Save is its Ctrl+S,
        // sent to the focused window until the file is Shotcut's own copy.
        shown = false;
        desktop.waitFor([&] { return !desktop.editorRunning() || savedByShotcut(); }, std::chrono::seconds(300), [&] {
            if (!shown) shown = desktop.run("xdotool search --onlyvisible --name '^shoot.mlt - Shotcut' >/dev/null 2>&1") == 0;
            if (shown)
                desktop.run("xdotool search --onlyvisible --name '^shoot.mlt - Shotcut' windowfocus --sync key ctrl+s "
                            ">/dev/null 2>&1");
        });
        if (savedByShotcut()) break;
        ASSERT_FALSE(desktop.editorRunning()) << "Shotcut never saved the project:\n" << desktop.logTail();
        crashes += "Shotcut crashed (attempt " + std::to_string(attempt) + "):\n" + desktop.logTail() + "\n";
    }
    if (!crashes.empty()) std::fprintf(stderr, "%s", crashes.c_str());
    ASSERT_TRUE(savedByShotcut()) << "Shotcut crashed three times:\n" << crashes;
    ASSERT_TRUE(saved) << error;

    // Every clip on a picture track (unless it is sound only) and a sound track named after its
    // camera, at its frame and of its length.
    for (const Planned& clip : planned(shoot)) {
        int found = 0;
        for (const testing_mlt::Track& track : saved->tracks)
            for (const testing_mlt::Entry& entry : track.entries)
                if (entry.resource == clip.clip->file.url) {
                    EXPECT_EQ(track.name, shoot.plans[clip.camera].camera.name) << entry.resource;
                    EXPECT_EQ(entry.start, clip.start) << entry.resource;
                    EXPECT_EQ(entry.length, clip.length) << entry.resource;
                    found += track.hide == "audio" ? 10 : 1;
                }
        EXPECT_EQ(found, clip.clip->file.audioOnly ? 1 : 11) << clip.clip->file.url;
    }
    ASSERT_EQ(saved->markers.size(), 1u);
    EXPECT_EQ(saved->markers[0].frame, plannedMarkerFrame(shoot));
    expectEveryFrameFromTheTopClip(shoot, file, work, plannedEnd(shoot) - 1);
}

}  // namespace
}  // namespace tallyhive::testing
