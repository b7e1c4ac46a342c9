/*
 * Checks how MasterTime turns seconds since 1970 into a time of day, a timecode and a short clock
 * text, and how TimeZone supplies the offset. Most inputs are built from one noon instant, so
 * expected values can be worked out by adding seconds. The device zone test changes the
 * process-wide TZ variable and puts it back before it ends.
 */
#include "time/master_time.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tallyhive {
namespace {

// Dereferencing is valid because both offsets lie inside the eighteen-hour limit that fixed()
// accepts.
const TimeZone utc = *TimeZone::fixed(0);
const TimeZone berlinWinter = *TimeZone::fixed(3600);

// 2026-01-15 12:00:00 UTC
constexpr double noonUtc = 1768478400;

TEST(MasterTime, SecondsOfDay) {
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(noonUtc, utc), 43200);
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(noonUtc, berlinWinter), 46800);
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(noonUtc + 12 * 3600 - 0.25, utc), 86399.75);  // just before midnight
    // A plain remainder would be negative here. The result has to wrap into the previous day:
    // 86400 - 1.5 = 86398.5.
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(-1.5, utc), 86398.5);                          // before 1970
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(0, *TimeZone::fixed(-5 * 3600)), 68400);
    EXPECT_EQ(MasterTime::secondsOfDay(NAN, utc), 0);
    EXPECT_EQ(MasterTime::secondsOfDay(INFINITY, utc), 0);
    // A double this large cannot resolve single seconds, so just the range is checked.
    double far = MasterTime::secondsOfDay(1e300, utc);
    EXPECT_TRUE(far >= 0 && far < 86400);
}

TEST(MasterTime, TimeOfDayCapsFramesBelowTheBase) {
    // 0.999 s at 29.97 or 30 is just under 30 frames and is cut to 29, since frame 30 does not
    // exist at this base.
    EXPECT_EQ(MasterTime::timeOfDay(noonUtc + 0.999, {30, true}, utc), (Timecode{12, 0, 0, 29, false}));
    EXPECT_EQ(MasterTime::timeOfDay(noonUtc + 0.5, {25, false}, utc), (Timecode{12, 0, 0, 12, false}));
    EXPECT_EQ(MasterTime::timeOfDay(noonUtc + 0.5, {50, false}, utc), (Timecode{12, 0, 0, 12, false}));
    // 3661.05 s is 1:01:01.05, the zone adds another hour, and 0.05 x 25 = 1.25 is cut to frame 1.
    EXPECT_EQ(MasterTime::timeOfDay(noonUtc + 3661.05, {25, false}, berlinWinter), (Timecode{14, 1, 1, 1, false}));
    EXPECT_EQ(MasterTime::timeOfDay(noonUtc + 0.5, {0, false}, utc), (Timecode{12, 0, 0, 0, false}));
}

TEST(MasterTime, DeviceZoneFollowsTheEnvironment) {
    const char* old = std::getenv("TZ");
    // Copied because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(TimeZone::device().offsetAt(noonUtc), 3600);               // January: CET
    EXPECT_EQ(TimeZone::device().offsetAt(noonUtc + 182 * 86400), 7200);  // July: CEST
    EXPECT_DOUBLE_EQ(MasterTime::secondsOfDay(noonUtc), 46800);
    // An unset TZ differs from an empty one, so it is removed again rather than set to "". The
    // checks above are EXPECTs, so this is reached even when one fails.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(MasterTime, FixedZonesExistWithinEighteenHours) {
    EXPECT_TRUE(TimeZone::fixed(18 * 3600));
    EXPECT_TRUE(TimeZone::fixed(-18 * 3600));
    EXPECT_FALSE(TimeZone::fixed(18 * 3600 + 1));
    // The smallest int64 has no positive counterpart, so a range check that negates it would
    // overflow.
    EXPECT_FALSE(TimeZone::fixed(INT64_MIN));
}

TEST(MasterTime, ClockTexts) {
    struct Row {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded: 3599.99 stays 59:59. The hours field appears from 3600 on
    // and may grow past two digits.
    const Row rows[] = {{59.9, "00:59"}, {0, "00:00"},        {-3, "00:00"},       {NAN, "00:00"},
                        {309, "05:09"},  {3599.99, "59:59"},  {3600, "1:00:00"},   {3723, "1:02:03"},
                        {7384, "2:03:04"}, {360000, "100:00:00"}, {75, "01:15"}};
    for (const Row& row : rows) EXPECT_EQ(MasterTime::clock(row.seconds), row.text) << row.seconds;
    EXPECT_FALSE(MasterTime::clock(1e300).empty());
}

}  // namespace
}  // namespace tallyhive
