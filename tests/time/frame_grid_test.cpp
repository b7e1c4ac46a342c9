/*
 * Checks how a frame grid, an origin in seconds and a frame rate, turns frame numbers into
 * time-of-day timecode and moments back into frame numbers. Labels are tested first from frames
 * alone, then for starts computed from a frame, which must return to that frame and label. The
 * rest covers starts between frames, values beyond any real sequence, and time zones other than
 * UTC.
 */
#include "time/frame_grid.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cmath>

namespace tallyhive {
namespace {

const TimeZone utc = *TimeZone::fixed(0);
// This is 20468 × 86400, a whole number of days since the epoch, so the hours given to at() read
// directly as UTC time of day.
constexpr double midnight = 1768435200;  // 2026-01-15 00:00:00 UTC

// A true flag slows the nominal rate by 1000/1001: 107892 frames of k2997 last 107892 × 1001 /
// 30000 = 3599.9964 s.
constexpr FrameRate k23976{24, true}, k24{24, false}, k25{25, false}, k2997{30, true}, k30{30, false},
    k50{50, false}, k5994{60, true};

double at(int64_t h, int64_t m, int64_t s) { return midnight + static_cast<double>(h * 3600 + m * 60 + s); }

// Each row: a grid, a frame of it, the time-of-day label that frame begins at, and why.
TEST(FrameGrid, LabelsTheFrameItBeginsAt) {
    // The part of a second left over is rounded down to a timecode frame. At 50 fps frame 207
    // begins at 4.14 s, and 0.14 × 25 = 3.5 gives frame 3, the same as frame 206 before it.
    struct Row {
        FrameRate rate;
        double origin;
        int64_t frame;
        const char* label;
        const char* why;
    } rows[] = {
        {k25, at(10, 0, 0), 103, "10:00:04:03", "4.12 s: 0.12 × 25 is just below 3 in doubles"},
        {k24, at(10, 0, 0), 99, "10:00:04:03", "four seconds and three frames"},
        {k30, at(10, 0, 0), 123, "10:00:04:03", "four seconds and three frames"},
        {k50, at(10, 0, 0), 206, "10:00:04:03", "two frames to a timecode frame"},
        {k50, at(10, 0, 0), 207, "10:00:04:03", "the second of the pair"},
        {k23976, at(10, 0, 0), 99, "10:00:04:03", "4.129 s, the frames a little long"},
        {k2997, at(10, 0, 0), 123, "10:00:04:03", "4.104 s"},
        {k5994, at(10, 0, 0), 246, "10:00:04:03", "4.104 s, two frames to a timecode frame"},
        {k2997, at(10, 0, 0), 107892, "10:59:59:29", "an hour of frames is 3599.9964 s"},
        {k2997, at(10, 0, 0), 107893, "11:00:00:00", "and the next begins after the hour"},
        {k25, at(23, 59, 58), 53, "00:00:00:03", "past midnight the day starts again"},
        {k2997, at(23, 59, 58), 63, "00:00:00:03", "past midnight at 29.97"},
        {k25, at(10, 0, 0), -1, "09:59:59:24", "a frame before the origin"},
        {{0, false}, at(10, 0, 0), 3, "10:00:03:00", "a log's rate of 0 counts one frame a second"},
    };
    for (const Row& row : rows) {
        const FrameGrid grid{row.origin, row.rate};
        EXPECT_EQ(grid.timeOfDay(row.frame, utc).string(), row.label) << row.rate.label() << " " << row.why;
    }
}

// A start computed as a whole frame after the origin, in doubles, lands on that frame and on its label.
TEST(FrameGrid, StartsOnExactFramesKeepTheirFrame) {
    for (FrameRate rate : {k23976, k24, k25, k2997, k30, k50, k5994}) {
        const FrameGrid grid{at(10, 0, 0), rate};
        for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{103}, int64_t{99999}, int64_t{5'000'000}}) {
            // Near 1.77e9 neighbouring doubles lie about 0.24 microseconds apart, far less than
            // half a frame at 59.94, so rounding to the nearest frame undoes the error of this
            // sum.
            const double start = grid.origin + static_cast<double>(frame) / rate.fps();
            EXPECT_EQ(grid.frameAt(start), frame) << rate.label();
            EXPECT_EQ(grid.timeOfDayAt(start, utc), grid.timeOfDay(frame, utc)) << rate.label() << " " << frame;
        }
    }
}

TEST(FrameGrid, StartsBetweenFramesGoToTheNearest) {
    const FrameGrid grid{at(10, 0, 0), k25};
    EXPECT_EQ(grid.frameAt(grid.origin + 0.5), 13) << "12.5 frames: halves away from zero";
    EXPECT_EQ(grid.frameAt(grid.origin + 0.499), 12);
    // The same 12.5 frames before the origin give -13, so a half moves outward on both sides.
    EXPECT_EQ(grid.frameAt(grid.origin - 0.5), -13);
    EXPECT_EQ(grid.timeOfDayAt(grid.origin + 4.15, utc).string(), "10:00:04:04") << "103.75 frames is frame 104";
    // Neither value has an integer to convert to, and a plain cast would be undefined behaviour:
    // NaN is answered with frame 0, and infinity stops at the largest frame number.
    EXPECT_EQ(grid.frameAt(NAN), 0);
    EXPECT_EQ(grid.frameAt(INFINITY), INT64_MAX);
    // Frames no sequence holds still give a timecode within the day.
    for (int64_t frame : {INT64_MAX, INT64_MIN}) {
        // The test asks just for a label within the day, as the exact one at these extremes has no
        // meaning. Frames stay below 25 because that is this grid's rate.
        const Timecode tc = grid.timeOfDay(frame, utc);
        EXPECT_TRUE(tc.hours >= 0 && tc.hours < 24 && tc.frames >= 0 && tc.frames < 25) << tc.string();
    }
}

TEST(FrameGrid, FollowsTheZone) {
    const FrameGrid grid{at(10, 0, 0), k25};
    EXPECT_EQ(grid.timeOfDay(103, *TimeZone::fixed(3600)).string(), "11:00:04:03");
    // Ten o'clock less eleven hours is -1, which must wrap to 23 of the day before instead of
    // giving a negative hour.
    EXPECT_EQ(grid.timeOfDay(103, *TimeZone::fixed(-11 * 3600)).string(), "23:00:04:03");
}

}  // namespace
}  // namespace tallyhive
