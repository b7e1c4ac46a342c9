/*
 * Checks that MediaReader::read fills variableFrames for movies whose frames change in length and
 * leaves it empty for constant rates. ffmpeg makes each movie while the case table is built, so
 * all of them are written before the first is read. The shortest and longest frames are then
 * compared in seconds.
 */
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// A movie ffmpeg writes from a test picture with `filter` timing its frames, and `more` options.
fs::path movie(const std::string& name, const std::string& rate, const std::vector<std::string>& more) {
    const fs::path file = scratch() / "vfr" / name;
    fs::create_directories(file.parent_path());
    std::vector<std::string> args{"ffmpeg",    "-hide_banner",
                                  "-loglevel", "error",
                                  "-nostdin",  "-y",
                                  "-f",        "lavfi",
                                  "-i",        "testsrc=size=64x36:rate=" + rate,
                                  "-t",        "4"};
    // These go after the input and before the output name, so ffmpeg applies them to the movie it
    // writes.
    args.insert(args.end(), more.begin(), more.end());
    for (const char* tail : {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) args.push_back(tail);
    args.push_back(file.string());
    EXPECT_EQ(runTool(args), 0) << name;
    return file;
}

TEST(VariableRate, FramesOfChangingLengthAreMeasuredAndConstantRatesAreNot) {
    // In the first case frames lie 1/25 = 0.04 s apart until N = 50 at 2 s, then 1/12.5 = 0.08 s.
    // In the second, frame 9 is at 9/25 and frame 10 at 11/25, a gap of 0.08 s.
    const struct {
        const char* why;
        fs::path file;
        std::optional<FrameSpread> spread;  // the shortest frame, and the longest at least
    } cases[] = {
        {"a phone slowing from 25 to 12.5 frames a second as the light goes",
         movie("slowing.mp4", "25", {"-vf", "setpts='if(lt(N,50),N/25,2+(N-50)/12.5)/TB'", "-vsync", "vfr"}),
         FrameSpread{0.04, 0.08}},
        {"frames held now and then, in a QuickTime movie",
         movie("held.mov", "25", {"-vf", "setpts='(N+floor(N/10))/25/TB'", "-vsync", "vfr"}),
         FrameSpread{0.04, 0.08}},
        {"29.97 in a time scale of milliseconds: 33 and 34 are one rate rounded",
         movie("rounded.mov", "30000/1001", {"-video_track_timescale", "1000"}), std::nullopt},
        {"a constant 25", movie("steady.mp4", "25", {}), std::nullopt},
        {"a constant 23.976", movie("film.mp4", "24000/1001", {}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto clip = MediaReader::read(c.file);
        ASSERT_TRUE(clip) << c.why;
        EXPECT_EQ(clip->variableFrames.has_value(), c.spread.has_value()) << c.why;
        // A mismatch is already reported above; going on would read an empty optional.
        if (!clip->variableFrames || !c.spread) continue;
        EXPECT_NEAR(clip->variableFrames->shortest, c.spread->shortest, 0.0005) << c.why;
        EXPECT_GE(clip->variableFrames->longest, c.spread->longest - 0.0005) << c.why;
    }
}

}  // namespace
}  // namespace tallyhive
