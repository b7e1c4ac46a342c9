/*
 * Checks the warning for clips whose frames do not all last equally long, first on its own and
 * then as part of a camera's plan. The table covers silence, the singular wording and the plural
 * one, where the fourth clip is counted rather than named. The last part runs plan on one such
 * clip and looks for the same warning at the front of its list.
 */
#include "syncmap/variable_rate_check.h"

#include "syncmap/plan.h"

#include <gtest/gtest.h>

namespace tallyhive::SyncMap {
namespace {

// A spread of nullopt stands for a constant rate. Otherwise it holds the shortest and longest
// frame in seconds, which the warning gives in milliseconds: 0.0334 becomes 33.4.
ClipFile movie(const std::string& name, std::optional<FrameSpread> spread) {
    ClipFile file{"/card/" + name, 10, 250};
    file.rate = FrameRate{25, false};
    file.variableFrames = spread;
    return file;
}

TEST(VariableRateCheck, NamesTheClipsOfAVariableRateAndHowTheirFramesVary) {
    const struct {
        const char* why;
        std::vector<ClipFile> files;
        std::optional<std::string> warning;
    } cases[] = {
        {"constant rates", {movie("A.MP4", std::nullopt), movie("B.MP4", std::nullopt)}, std::nullopt},
        {"one",
         {movie("A.MP4", std::nullopt), movie("PXL_0001.MP4", FrameSpread{0.0334, 0.0667})},
         "PXL_0001.MP4 has a variable frame rate, its frames lasting 33.4 to 66.7 ms: convert it to a "
         "constant rate "
         "before it is edited, or it drifts in the editor."},
        {"many",
         {movie("V1.MP4", FrameSpread{0.04, 0.08}), movie("V2.MP4", FrameSpread{0.0333, 0.05}),
          movie("V3.MP4", FrameSpread{0.04, 0.12}), movie("V4.MP4", FrameSpread{0.02, 0.04})},
         "4 clips have a variable frame rate: V1.MP4 (40.0 to 80.0 ms), V2.MP4 (33.3 to 50.0 ms), V3.MP4 "
         "(40.0 to "
         "120.0 ms) and 1 more. Convert them to a constant rate before they are edited, or they drift in the "
         "editor."},
    };
    for (const auto& c : cases) {
        std::vector<const ClipFile*> files;
        for (const ClipFile& file : c.files) files.push_back(&file);
        EXPECT_EQ(variableRateWarning(files), c.warning) << c.why;
    }
    // The camera's plan carries it.
    Camera camera = Camera::create("PHONE", Camera::Link::wifi);
    SessionDoc doc;
    doc.fps = FrameRate{25, false};
    // The qualified name is needed: the variable plan already hides the function of that name in
    // its own initialiser.
    const CameraPlan plan = SyncMap::plan(camera, {movie("PXL_0001.MP4", FrameSpread{0.0334, 0.0667})}, doc);
    // An empty list has no front, so the test must stop here rather than go on to read it.
    ASSERT_FALSE(plan.warnings.empty());
    // rfind from position 0 can match nowhere but at the start, so 0 means the warning begins with
    // this text.
    EXPECT_EQ(plan.warnings.front().rfind("PXL_0001.MP4 has a variable frame rate", 0), 0u)
        << plan.warnings.front();
}

}  // namespace
}  // namespace tallyhive::SyncMap
