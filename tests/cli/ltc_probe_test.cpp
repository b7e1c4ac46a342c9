/*
 * Runs the probe command on short generated sound files and movies that carry LTC on their second
 * channel, some with a timecode track as well. The first test reads the printed table, where the
 * source of the start is named along with any disagreement in frames. The second reads the JSON
 * and then the table for the same file, so that the two cannot drift apart. In both, a movie's own
 * timecode wins over the LTC, which is still reported.
 */
#include "audio/audio_fixtures.h"
#include "cli/cli_runner.h"
#include "cli/json_value.h"

#include <gtest/gtest.h>

namespace tallyhive::testing {
namespace {

TEST(LtcProbe, TheTableShowsLtcBesideAMoviesOwnTimecodeAndByHowMuchItDisagrees) {
    struct Row {
        const char* ltcStart;
        // Null means that the movie gets no timecode track, so its LTC is the only start it has.
        const char* trackTimecode;
        const char* from;
    };
    // At 25 frames a second 09:19:59:20 lies 5 frames before 09:20:00:00, hence -5. The fixture
    // counts channels from 0 and the table from 1, so channel 1 is shown as ch 2.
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
        // The blanks on both sides make this match a whole cell. Without them "LTC ch 2" would
        // also be found inside "container (LTC ch 2)".
        EXPECT_NE(run.out.find(std::string("  ") + row.from + "  "), std::string::npos) << row.ltcStart << "\n" << run.out;
    }
}

// A script reading --json finds the start the clip is placed by in one place, whether the clip's own
// timecode or its LTC gave it, and the table shows the same digits.
TEST(LtcProbe, StartTCIsTheStartTheClipIsPlacedByWhateverItsSource) {
    struct Row {
        const char* what;
        // The file is made while the table below is filled in, so every fixture exists before the
        // first probe runs.
        std::filesystem::path file;
        const char* startTC;
        const char* source;
    };
    const Row rows[] = {
        {"a sound file placed by its LTC", ltcFixture({"25", "10:00:05:00", "--ltc-channel", "1", "--seconds", "3"}),
         "10:00:05:00", "ltc"},
        {"a movie placed by its LTC", ltcFixture({"25", "11:30:00:12", "--ltc-channel", "1", "--seconds", "3"}, "25"),
         "11:30:00:12", "ltc"},
        {"a movie with its own timecode beside LTC", ltcFixture({"25", "09:20:00:03", "--ltc-channel", "1", "--seconds", "3"}, "25", {"-timecode", "09:20:00:00"}),
         "09:20:00:00", "container"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Outcome run = tallyhive({"probe", "--json", row.file.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string error;
        std::optional<JsonValue> clips = parseJson(run.out, &error);
        ASSERT_TRUE(clips) << error << "\n" << run.out;
        const JsonValue& clip = (*clips)[0];
        // In the last row the LTC reads 3 frames later than the timecode track, and the start must
        // still be the track's 09:20:00:00.
        EXPECT_EQ(clip["startTC"].string, row.startTC) << run.out;
        EXPECT_EQ(clip["startTCSource"].string, row.source);
        EXPECT_EQ(clip["ltc"]["channel"].integer, 2) << "the LTC reading stays as it is";

        Outcome table = tallyhive({"probe", row.file.string()});
        ASSERT_EQ(table.status, 0) << table.err;
        EXPECT_NE(table.out.find(std::string("  ") + row.startTC + "  "), std::string::npos) << table.out;
    }
}

}  // namespace
}  // namespace tallyhive::testing
