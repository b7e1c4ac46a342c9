/*
 * Covers Timecode as text, as a frame count and as seconds, and the length of a timecode day. The
 * counting tests run in both directions, so frameCount and fromFrameCount are held to being
 * inverses, with and without drop-frame. Conversions to seconds build on those counts and divide
 * by the real rate, which is why NTSC hours differ from clock hours. Zero, negative, huge and
 * non-numeric inputs have their own cases, since they must still give a defined result.
 */
#include "time/timecode.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cmath>

namespace tallyhive {
namespace {

TEST(TimecodeParse, Texts) {
    struct Row {
        const char* text;
        std::optional<Timecode> expected;
        const char* why;
    };
    // The text is split at colons, semicolons and full stops, pieces that do not read as whole
    // numbers are dropped, and exactly four must remain. Range checks come after that, so -1 is
    // read and then refused, while "10: 00:00:00" loses its " 00" piece and fails with three. The
    // drop-frame flag comes from the third character from the end, which is why 1:2:3;4 is
    // non-drop. Frames are accepted up to 59 because parse is given no rate.
    const Row rows[] = {
        {"10:00:00:00", Timecode{10, 0, 0, 0, false}, "non-drop"},
        {"10:00:00;00", Timecode{10, 0, 0, 0, true}, "semicolon before frames"},
        {"10:00:00.00", Timecode{10, 0, 0, 0, true}, "full stop before frames"},
        {"23:59:59:29", Timecode{23, 59, 59, 29, false}, "last frame of the day"},
        {"24:00:00:00", std::nullopt, "hours above 23"},
        {"00:60:00:00", std::nullopt, "minutes above 59"},
        {"00:00:60:00", std::nullopt, "seconds above 59"},
        {"00:00:00:60", std::nullopt, "frames above 59"},
        {"12:34:56", std::nullopt, "three fields"},
        {"12:34:56:07:", Timecode{12, 34, 56, 7, false}, "empty last piece dropped"},
        {"1:2:3;4", Timecode{1, 2, 3, 4, false}, "third character from the end is 3"},
        {"TC 10:00:00:00", std::nullopt, "unreadable first piece leaves three"},
        {"10::00:00:00", Timecode{10, 0, 0, 0, false}, "empty piece dropped"},
        {"x:10:00:00:00", Timecode{10, 0, 0, 0, false}, "unreadable piece dropped"},
        {"10:00:00:00:00", std::nullopt, "five fields"},
        {"10: 00:00:00", std::nullopt, "a space makes a piece unreadable"},
        {"+10:00:00:00", Timecode{10, 0, 0, 0, false}, "a plus sign is allowed"},
        {"-1:00:00:00", std::nullopt, "a negative field is refused"},
        {"+-1:00:00:00", std::nullopt, "two signs are unreadable, leaving three"},
        {"99999999999999999999:00:00:00", std::nullopt, "out of range is unreadable"},
        {"", std::nullopt, "empty text"},
        {"01:02:03;04\xC3\xA9", std::nullopt, "trailing letter makes the frames unreadable"},
        {"01:02:03:04:\xC3\xA9", Timecode{1, 2, 3, 4, false}, "third from end counted in characters"},
    };
    for (const Row& row : rows) EXPECT_EQ(Timecode::parse(row.text), row.expected) << row.text << ": " << row.why;
}

TEST(Timecode, StringForm) {
    EXPECT_EQ((Timecode{1, 2, 3, 4, false}).string(), "01:02:03:04");
    EXPECT_EQ((Timecode{1, 2, 3, 4, true}).string(), "01:02:03;04");
    // Two digits is a minimum width: larger values are written in full, not cut.
    EXPECT_EQ((Timecode{123, 0, 0, 0, false}).string(), "123:00:00:00");
}

// One timecode and the frame count it must equal at the given base. The drop-frame flag travels
// inside tc.
struct CountRow {
    Timecode tc;
    int64_t base;
    int64_t frames;
};

class TimecodeCounting : public testing::TestWithParam<CountRow> {};

TEST_P(TimecodeCounting, CountsAndBack) {
    const CountRow& row = GetParam();
    EXPECT_EQ(row.tc.frameCount(row.base), row.frames) << row.tc.string();
    // The flag is handed back in because a bare count does not tell which numbering it came from:
    // 1800 is 00:01:00;02 in drop-frame and 00:01:00:00 without.
    EXPECT_EQ(Timecode::fromFrameCount(row.frames, row.base, row.tc.dropFrame), row.tc) << row.frames;
}

// Drop-frame skips numbers 0 and 1 at the start of each minute except those divisible by ten. Ten
// minutes therefore hold 10 x 1800 - 9 x 2 = 17982 frames, an hour 6 x 17982 = 107892 and a day 24
// x 107892 = 2589408, so the last count of a day is 2589407.
INSTANTIATE_TEST_SUITE_P(
    DropAndNonDrop, TimecodeCounting,
    testing::Values(CountRow{{0, 1, 0, 2, true}, 30, 1800},          // first frame of minute 1
                    CountRow{{0, 0, 59, 29, true}, 30, 1799},        // last frame of minute 0
                    CountRow{{0, 10, 0, 0, true}, 30, 17982},        // tenth minute keeps 0 and 1
                    CountRow{{0, 9, 59, 29, true}, 30, 17981},
                    CountRow{{0, 10, 0, 1, true}, 30, 17983},
                    CountRow{{0, 11, 0, 2, true}, 30, 17982 + 1800},
                    CountRow{{1, 0, 0, 0, true}, 30, 107892},
                    CountRow{{23, 59, 59, 29, true}, 30, 2589407},  // the last drop-frame of a day
                    CountRow{{1, 0, 0, 0, false}, 30, 108000},
                    CountRow{{1, 0, 0, 0, false}, 25, 90000},
                    CountRow{{23, 59, 59, 24, false}, 25, 2159999},
                    CountRow{{10, 0, 0, 0, false}, 24, 864000}));

TEST(Timecode, DropFrameAtAnotherBaseCountsAsNonDrop) {
    // Without dropping, one minute is 60 x 25 = 1500. The flag has no effect at this base, and the
    // way back clears it, so a timecode that was flagged does not come back equal to itself.
    EXPECT_EQ((Timecode{0, 1, 0, 0, true}).frameCount(25), 1500);
    Timecode tc = Timecode::fromFrameCount(1500, 25, true);
    EXPECT_FALSE(tc.dropFrame);
    EXPECT_EQ(tc, (Timecode{0, 1, 0, 0, false}));
}

TEST(Timecode, CountsOfADayOrMoreWrap) {
    // These are the first counts past a day: 86400 x 25 = 2160000, and 2589408 in drop-frame. Both
    // return to midnight.
    EXPECT_EQ(Timecode::fromFrameCount(2160000, 25, false), (Timecode{0, 0, 0, 0, false}));
    EXPECT_EQ(Timecode::fromFrameCount(2589408, 30, true), (Timecode{0, 0, 0, 0, true}));
}

TEST(Timecode, EveryDropFrameCountRoundTrips) {
    // Seven does not divide the 17982 frames of a ten-minute block, so the samples fall at
    // shifting places in the blocks and reach the minute boundaries too.
    for (int64_t n = 0; n < 2589408; n += 7) {
        Timecode tc = Timecode::fromFrameCount(n, 30, true);
        ASSERT_EQ(tc.frameCount(30), n) << tc.string();
        // A round trip alone would not show that a skipped number was produced, so the result is
        // also checked for frames 0 and 1 in a minute that drops them.
        ASSERT_FALSE(tc.minutes % 10 != 0 && tc.seconds == 0 && tc.frames < 2) << "dropped number " << tc.string();
    }
}

TEST(Timecode, SecondsAtRates) {
    EXPECT_NEAR((Timecode{1, 0, 0, 0, false}).secondsAt({30, true}), 3603.6, 1e-9);
    // 107892 frames x 1001 / 30000 = 3599.9964 s, close to the clock hour. The non-drop hour above
    // has 108000 frames and lasts 3603.6 s.
    EXPECT_NEAR((Timecode{1, 0, 0, 0, true}).secondsAt({30, true}), 3599.9964, 1e-9);
    EXPECT_DOUBLE_EQ((Timecode{10, 0, 0, 0, false}).secondsAt({25, false}), 36000);
    EXPECT_DOUBLE_EQ((Timecode{0, 0, 1, 0, false}).secondsAt({50, false}), 1);  // counted at base 25
    EXPECT_NEAR((Timecode{1, 0, 0, 0, false}).secondsAt({24, true}), 3603.6, 1e-9);
    // 1 second and 15 frames at base 30 make 45 frames, divided by the timecode rate of 29.97, not
    // by 59.94.
    EXPECT_NEAR((Timecode{0, 0, 1, 15, false}).secondsAt({60, true}), 45 / (30 * 0.999000999000999), 1e-12);
}

TEST(Timecode, FromSecondsRoundsHalfAwayAndRefusesNegative) {
    EXPECT_EQ(Timecode::fromSeconds(36000, {25, false}, false), (Timecode{10, 0, 0, 0, false}));
    EXPECT_EQ(Timecode::fromSeconds(0.02, {25, false}, false), (Timecode{0, 0, 0, 1, false}));  // 0.5 frame up
    EXPECT_EQ(Timecode::fromSeconds(-5, {25, false}, false), (Timecode{}));
    EXPECT_EQ(Timecode::fromSeconds(NAN, {25, false}, false), (Timecode{}));
    // The frame count is found with the real rate first and numbered afterwards, so the flag
    // decides how the same count reads. 3599.9964 s is 107892 frames, which is 01:00:00;00.
    EXPECT_EQ(Timecode::fromSeconds(3599.9964, {30, true}, true), (Timecode{1, 0, 0, 0, true}));
    EXPECT_EQ(Timecode::fromSeconds(3603.6, {30, true}, false), (Timecode{1, 0, 0, 0, false}));
    EXPECT_EQ(Timecode::fromSeconds(3600, {60, false}, false), (Timecode{1, 0, 0, 0, false}));
}

TEST(Timecode, BasesBelowOneAndHugeValuesStaySafe) {
    // A session log may carry any timebase; nothing divides by zero or overflows.
    EXPECT_EQ(Timecode::fromFrameCount(90, 0, false), (Timecode{0, 1, 30, 0, false}));
    // A base below one counts as one frame a second, so 90 frames are 1 minute 30 seconds in both
    // calls.
    EXPECT_EQ(Timecode::fromFrameCount(90, -25, false), Timecode::fromFrameCount(90, 1, false));
    EXPECT_EQ((Timecode{0, 0, 2, 0, false}).frameCount(0), 2);
    EXPECT_DOUBLE_EQ((Timecode{0, 0, 2, 0, false}).secondsAt({0, false}), 2);
    EXPECT_EQ(Timecode::fromSeconds(1e300, {25, false}, false).hours < 24, true);
    // The count stops at the largest int64 instead of overflowing, which would be undefined for a
    // signed type.
    EXPECT_EQ((Timecode{INT64_MAX, INT64_MAX, 0, 0, true}).frameCount(INT64_MAX), INT64_MAX);
    Timecode fromMin = Timecode::fromFrameCount(INT64_MIN, 30, true);
    // Just a bound: the hours may come out negative for a negative count, but must stay within a
    // day.
    EXPECT_GT(fromMin.hours, -24);
}

TEST(Timecode, DayLength) {
    struct Row {
        FrameRate rate;
        bool dropFrame;
        double seconds;
        const char* why;
    };
    // A day is its number of timecode frames divided by the real rate. Non-drop at 29.97 has
    // 2592000 frames, and 2592000 x 1001 / 30000 = 86486.4 s, while 2589408 drop-frame ones give
    // 86399.9136 s.
    const Row rows[] = {
        {{25, false}, false, 86400, "whole rates: the clock's day"},
        {{60, false}, false, 86400, "counted at 30"},
        {{30, true}, false, 86486.4, "non-drop at 29.97 runs slow by 1001/1000"},
        {{24, true}, false, 86486.4, "likewise at 23.976"},
        {{30, true}, true, 86399.9136, "drop-frame at 29.97: 2,589,408 frames"},
        {{60, true}, true, 86399.9136, "59.94 counts drop-frame at 30 too"},
        {{25, false}, true, 86400, "drop-frame means nothing at 25"},
        {{24, true}, true, 86486.4, "nor at 23.976"},
    };
    for (const Row& row : rows) EXPECT_NEAR(timecodeDayLength(row.rate, row.dropFrame), row.seconds, 1e-6) << row.why;

    // The day ends where the last frame of 23:59:59 ends, in either numbering.
    for (bool drop : {false, true}) {
        const FrameRate ntsc{30, true};
        // frameCount gives where the last frame begins, counted from zero. Adding one gives where
        // it ends: 2589407 + 1 = 2589408 in drop-frame.
        double lastFrameEnds = static_cast<double>(Timecode{23, 59, 59, 29, drop}.frameCount(30) + 1) / ntsc.tcFps();
        EXPECT_NEAR(timecodeDayLength(ntsc, drop), lastFrameEnds, 1e-9) << drop;
    }
}

TEST(Timecode, EqualityAndHashCoverAllFields) {
    // The two differ in the drop-frame flag alone, so comparing or hashing just the numbers would
    // fail here.
    Timecode a{1, 2, 3, 4, false}, b{1, 2, 3, 4, true};
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<Timecode>{}(a), std::hash<Timecode>{}(b));
}

}  // namespace
}  // namespace tallyhive
