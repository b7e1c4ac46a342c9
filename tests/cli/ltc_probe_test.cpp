/*
 * Checks the timecode source that probe prints for movies carrying LTC on a sound channel, with
 * and without a timecode track. Each row makes a 25 fps movie, probes it and looks for the
 * expected cell in the table.
 */
#include "audio/audio_fixtures.h"
#include "cli/cli_runner.h"

#include <gtest/gtest.h>

namespace tallyhive::testing {
namespace {

TEST(LtcProbe, TheTableShowsLtcBesideAMoviesOwnTimecodeAndByHowMuchItDisagrees) {
    struct Row {
        const char* ltcStart;
        const char* trackTimecode;
        const char* from;
    };
    // The figure is LTC minus track timecode in frames: 09:19:59:20 is 5 frames before
    // 09:20:00:00, hence -5.
    const Row rows[] = {
        {"09:20:00:03", "09:20:00:00", "container (LTC ch 2: +3)"},
        {"09:20:00:01", "09:20:00:00", "container (LTC ch 2)"},  // within a frame: nothing to say
        {"09:19:59:20", "09:20:00:00", "container (LTC ch 2: -5)"},
        {"09:20:00:00", nullptr, "LTC ch 2"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> mux;
        if (row.trackTimecode) mux = {"-timecode", row.trackTimecode};
        const auto& movie = ltcFixture({"25", row.ltcStart, "--ltc-channel", "1", "--seconds", "3"}, "25", mux);
        Outcome run = tallyhive({"probe", movie.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // The spaces on both sides make the cell match whole, so "LTC ch 2" is not found inside
        // "container (LTC ch 2)".
        EXPECT_NE(run.out.find(std::string("  ") + row.from + "  "), std::string::npos) << row.ltcStart << "\n" << run.out;
    }
}

}  // namespace
}  // namespace tallyhive::testing
