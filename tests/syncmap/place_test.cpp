#include "syncmap/place.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cmath>

namespace tallyhive::SyncMap {
namespace {

const FrameRate k25{25, false};
const FrameRate k2997{30, true};
constexpr double T = 1700000000.0;

Anchor scan(double at, const char* text) { return *scanAnchor(SyncEvent{{}, std::nullopt, SyncEvent::Kind::tcScan, at, text, {}}); }
Anchor learned(double at, double seconds) { return Anchor{at, std::nullopt, seconds, at}; }

double seconds(int64_t h, int64_t m, int64_t s = 0, int64_t f = 0, const FrameRate& rate = k25) {
    return Timecode{h, m, s, f, false}.secondsAt(rate);
}

TEST(Anchor, PositionAndOffset) {
    Anchor byScan = scan(T, "10:00:00:00");
    EXPECT_EQ(byScan.position(k25), 36000.0);
    EXPECT_EQ(byScan.clockOffset(k25), T - 36000.0);
    EXPECT_DOUBLE_EQ(byScan.position(k2997), 36036.0) << "timecode seconds are real seconds at the rate";
    Anchor byFile = learned(T, 123.25);
    EXPECT_EQ(byFile.position(k2997), 123.25) << "the exact seconds do not depend on the rate";
    EXPECT_EQ((Anchor{T, std::nullopt, std::nullopt, T}).position(k25), 0.0);
}

TEST(Anchor, ScansWithoutReadableTimecodeMakeNone) {
    EXPECT_FALSE(scanAnchor(SyncEvent{{}, std::nullopt, SyncEvent::Kind::tcScan, T, std::nullopt, {}}));
    EXPECT_FALSE(scanAnchor(SyncEvent{{}, std::nullopt, SyncEvent::Kind::tcScan, T, "TC 10:00:00:00", {}}));
    Anchor made = scan(T, "10:00:00;12");
    EXPECT_EQ(made.at, T);
    EXPECT_EQ(made.created, T);
    EXPECT_EQ(made.timecode, (Timecode{10, 0, 0, 12, true}));
    EXPECT_FALSE(made.exact);
}

TEST(Anchor, LearnedFromAMatchedFile) {
    LoggedClip recording{{}, {}, T, T + 30, false};
    ClipFile file;
    file.url = "/card/A001.MP4";
    file.rate = FrameRate{30, true};
    file.startTC = Timecode{1, 0, 0, 0, false};
    auto anchor = learnedAnchor(file, recording, k25);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, (Anchor{T, std::nullopt, 3603.6, T})) << "timecode at the file's own rate";

    file.rate.reset();
    EXPECT_EQ(learnedAnchor(file, recording, k25)->exact, 3600.0) << "the session's rate without one";
    file.startTCSeconds = 36000.5;
    EXPECT_EQ(learnedAnchor(file, recording, k25)->exact, 36000.5) << "WAV seconds come first";
    file.slowMotion = true;
    EXPECT_FALSE(learnedAnchor(file, recording, k25));
    file.slowMotion = false;
    file.startTC.reset();
    file.startTCSeconds.reset();
    EXPECT_FALSE(learnedAnchor(file, recording, k25));
}

TEST(IsConsistent, SpreadOfOffsets) {
    struct Row {
        std::vector<Anchor> anchors;
        bool consistent;
        const char* why;
    };
    const Row rows[] = {
        {{}, true, "no anchors"},
        {{learned(T, 0)}, true, "one anchor"},
        {{learned(T, 0), learned(T + 1.99, 0)}, true, "1.99 s apart"},
        {{learned(T, 0), learned(T + 2.0, 0)}, false, "exactly 2 s apart"},
        {{learned(T + 1, 0), learned(T, 0), learned(T + 2.5, 0)}, false, "spread counts largest minus smallest"},
        {{scan(T, "23:59:00:00"), scan(T + 120, "00:01:00:00")}, false, "scans on both sides of midnight"},
    };
    for (const Row& row : rows) EXPECT_EQ(isConsistent(row.anchors, k25), row.consistent) << row.why;
}

TEST(Place, InterpolatesBetweenScans) {
    std::vector<Anchor> anchors{scan(T, "10:00:00:00"), scan(T + 3600.5, "11:00:00:00")};
    ASSERT_TRUE(isConsistent(anchors, k25));
    EXPECT_EQ(place(seconds(10, 30), anchors, k25, true, std::nullopt), T + 1800.25);
    // The caller's order does not matter when consistent: the anchors are sorted by position.
    std::vector<Anchor> reversed{anchors[1], anchors[0]};
    EXPECT_EQ(place(seconds(10, 30), reversed, k25, true, std::nullopt), T + 1800.25);
}

TEST(Place, WrapsAtMidnight) {
    std::vector<Anchor> anchors{scan(T, "00:05:00:00")};
    EXPECT_EQ(place(seconds(23, 58), anchors, k25, true, std::nullopt), T - 420.0);
    EXPECT_EQ(place(seconds(0, 4), anchors, k25, true, std::nullopt), T - 60.0) << "same day, no wrap";

    std::vector<Anchor> late{scan(T, "23:59:00:00")};
    EXPECT_EQ(place(seconds(0, 1), late, k25, true, std::nullopt), T + 120.0) << "just after midnight";
}

TEST(Place, WrapsByTheNtscDay) {
    std::vector<Anchor> anchors{scan(T, "00:05:00:00")};
    double x = seconds(23, 58, 0, 0, k2997);
    double y = place(x, anchors, k2997, true, std::nullopt);
    EXPECT_EQ(y, x + (T - anchors[0].position(k2997)) - timecodeDayLength(k2997));
    EXPECT_NEAR(y - T, -420.42, 1e-6);
}

TEST(Place, FarOffClipsMoveByWholeDays) {
    std::vector<Anchor> anchors{learned(T, 0)};
    EXPECT_EQ(place(319680, anchors, k25, true, std::nullopt), T - 25920) << "3.7 days on: four days back";
    EXPECT_EQ(place(-319680, anchors, k25, true, std::nullopt), T + 25920) << "3.7 days back: four days on";
    EXPECT_EQ(place(129600, anchors, k25, true, std::nullopt), T + 43200) << "exactly half a day stays";
}

TEST(Place, AbsurdTimesEndWithoutSpinning) {
    std::vector<Anchor> anchors{learned(0, 0)};
    double y = place(1e18, anchors, k25, true, std::nullopt);
    EXPECT_LE(std::fabs(y), 43200.0) << "large but representable: still within half a day";
    EXPECT_TRUE(std::isfinite(place(1e300, anchors, k25, true, std::nullopt)));
    EXPECT_EQ(place(INFINITY, anchors, k25, true, std::nullopt), INFINITY);
    EXPECT_TRUE(std::isnan(place(NAN, anchors, k25, true, std::nullopt)));
    std::vector<Anchor> farAnchor{learned(1e300, 0)};
    EXPECT_TRUE(std::isfinite(place(5, farAnchor, k25, true, std::nullopt)));
}

TEST(Place, ChoosesTheAnchor) {
    // Offsets 1000, 1001 and 1001.5 at positions 100, 200, 300.
    std::vector<Anchor> anchors{learned(1100, 100), learned(1201, 200), learned(1301.5, 300)};
    struct Row {
        double x;
        bool consistent;
        std::optional<double> created;
        double expected;
        const char* why;
    };
    const Row rows[] = {
        {50, true, std::nullopt, 1050, "before the first: first anchor's offset"},
        {100, true, std::nullopt, 1100, "at the first: no interpolation"},
        {200, true, std::nullopt, 1201, "at a later one: f = 1 takes its offset"},
        {150, true, std::nullopt, 1150.5, "halfway: offsets interpolate"},
        {250, true, std::nullopt, 250 + 1001.25, "between the second and third"},
        {400, true, std::nullopt, 1401.5, "beyond the last: last anchor's offset"},
        {150, false, 1100.0, 1150, "not consistent: created nearest the first"},
        {150, false, 1290.0, 1151.5, "not consistent: created nearest the third"},
        {150, false, 1150.5, 1150, "equal distance: the earlier in the list wins"},
        {150, false, std::nullopt, 1151.5, "not consistent, no creation time: highest position"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(place(row.x, anchors, k25, row.consistent, row.created), row.expected) << row.why;
}

TEST(Place, OneAnchorGivesItsOffsetEitherWay) {
    std::vector<Anchor> anchors{learned(5000, 100)};
    for (bool consistent : {true, false})
        for (double x : {0.0, 100.0, 777.0})
            EXPECT_EQ(place(x, anchors, k25, consistent, 1.0), x + 4900) << consistent << " " << x;
}

TEST(Place, EqualPositionsKeepTheirOrder) {
    // Two anchors at the same position; the sorted copy keeps A before B.
    Anchor a = learned(100, 50);
    Anchor b = learned(101, 50);
    Anchor c = learned(121, 70);
    EXPECT_EQ(place(40, {a, b}, k25, true, std::nullopt), 90) << "before: the first of the equal ones";
    EXPECT_EQ(place(60, {a, b}, k25, true, std::nullopt), 111) << "beyond: the last of the equal ones";
    EXPECT_EQ(place(60, {a, b, c}, k25, true, std::nullopt), 60 + 51) << "between: from the last equal one";
    EXPECT_EQ(place(50, {b, a}, k25, true, std::nullopt), 101) << "at the first: input order decides";
    EXPECT_EQ(place(60, {b, a}, k25, false, std::nullopt), 110) << "highest position: the later of equals";
}

TEST(Place, ScansAcrossMidnightUseTheNearestScan) {
    std::vector<Anchor> anchors{scan(T, "23:59:00:00"), scan(T + 120, "00:01:00:00")};
    ASSERT_FALSE(isConsistent(anchors, k25));
    EXPECT_EQ(place(seconds(23, 59, 30), anchors, k25, false, T + 30), T + 30);
    EXPECT_EQ(place(seconds(0, 1, 30), anchors, k25, false, T + 150), T + 150);
    EXPECT_EQ(place(seconds(23, 59, 30), anchors, k25, false, T + 150), T + 30) << "wraps near the later scan";
}

TEST(AnchorIndex, AddingAnchorsMatchesBuildingAtOnce) {
    std::vector<Anchor> anchors{learned(1100, 100), learned(1201, 300), learned(1150, 50), learned(1230.5, 200)};
    AnchorIndex grown(k25);
    for (const Anchor& anchor : anchors) grown.add(anchor);
    AnchorIndex built(anchors, k25);
    EXPECT_EQ(grown.anchors(), anchors);
    EXPECT_EQ(grown.isConsistent(), built.isConsistent());
    for (double x = 0; x < 400; x += 12.5)
        for (bool consistent : {true, false})
            EXPECT_EQ(grown.place(x, consistent, 1210.0), place(x, anchors, k25, consistent, 1210.0)) << x;
    EXPECT_EQ(AnchorIndex(k25).place(42, true, std::nullopt), 42) << "no anchors: nothing to convert through";
}

}  // namespace
}  // namespace tallyhive::SyncMap
