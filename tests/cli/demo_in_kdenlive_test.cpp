// The demo shoot's Kdenlive project, written by `tallyhive export`, opened in Debian's Kdenlive on a
// display of the test's own as a user opens it: the demo's movies have no sound, so the project
// gives them none; Kdenlive finds no problem in it and its saved copy keeps every clip on its track
// at its frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <tuple>

#include "cli/cli_runner.h"
#include "export/editor_under_xvfb.h"
#include "export/kdenlive_reader.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;
using testing_kdenlive::Project;

bool isSoundFile(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".wav";
}

// Each track as name, kind and its clips by file, start and length, in order.
using Placement = std::vector<std::tuple<std::string, bool, std::vector<std::tuple<std::string, int64_t, int64_t>>>>;
Placement placement(const Project& project) {
    Placement out;
    for (const testing_kdenlive::Track& track : project.tracks) {
        std::vector<std::tuple<std::string, int64_t, int64_t>> clips;
        for (const testing_kdenlive::Clip& clip : track.clips) clips.emplace_back(clip.resource, clip.start, clip.length);
        std::sort(clips.begin(), clips.end());
        out.emplace_back(track.name, track.audio, std::move(clips));
    }
    return out;
}

TEST(DemoInKdenlive, SilentMoviesGetNoSoundAndKdenliveFindsNoProblem) {
    const fs::path work = freshFolder("demo in kdenlive");
    const fs::path file = work / "demo.kdenlive";
    Outcome run = tallyhive(Words{"export"} + demoLogs() + demoCameras() + Words{"--format", "kdenlive", "-o", file.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    const std::optional<Project> written = testing_kdenlive::read(readFile(file), &error);
    ASSERT_TRUE(written) << error;

    size_t pictures = 0, sounds = 0;
    for (const testing_kdenlive::Track& track : written->tracks) {
        for (const testing_kdenlive::Clip& clip : track.clips) {
            EXPECT_EQ(track.audio, isSoundFile(clip.resource)) << clip.resource << " on " << track.name;
            ++(track.audio ? sounds : pictures);
        }
    }
    EXPECT_GT(pictures, 0u);
    EXPECT_GT(sounds, 0u);
    EXPECT_TRUE(written->groups.empty()) << "a silent movie is grouped with sound it lacks";

    EditorUnderXvfb desktop(work / "home");
    ASSERT_EQ(desktop.fault(), "");
    ASSERT_TRUE(desktop.start({"kdenlive", file.string()}));
    const std::string service = "org.kde.kdenlive-" + std::to_string(desktop.editor());
    // Kdenlive tells of entries it removed in a dialog of this title before it shows the project.
    auto problemShown = [&] {
        return desktop.run("xdotool search --onlyvisible --name 'Problems found in your project file' >/dev/null 2>&1") == 0;
    };
    bool shown = false, problem = false;
    std::optional<Project> saved;
    desktop.waitFor(
        [&] {
            saved = testing_kdenlive::read(readFile(file), nullptr);
            return problem || !desktop.editorRunning() ||
                   (saved && !saved->kdenliveVersion.empty() && saved->clipCount() >= written->clipCount());
        },
        std::chrono::seconds(300),
        [&] {
            problem = problem || problemShown();
            if (!shown) shown = desktop.run("xdotool search --onlyvisible --name '^demo / ' >/dev/null 2>&1") == 0;
            // Asked to save only once its window shows the project: Kdenlive 22.12 crashes earlier.
            if (shown && !problem)
                desktop.run("dbus-send --session --print-reply --reply-timeout=60000 --dest=" + service +
                            " /kdenlive/MainWindow_1 org.kde.KMainWindow.activateAction string:file_save >/dev/null 2>&1");
        });
    problem = problem || problemShown();
    EXPECT_FALSE(problem) << "Kdenlive found problems in the project";
    ASSERT_TRUE(desktop.editorRunning()) << "Kdenlive stopped:\n" << desktop.logTail();
    ASSERT_TRUE(saved && !saved->kdenliveVersion.empty()) << "Kdenlive never saved the project:\n" << desktop.logTail();
    EXPECT_EQ(placement(*saved), placement(*written)) << "Kdenlive moved or dropped clips";
}

}  // namespace
}  // namespace tallyhive::testing
