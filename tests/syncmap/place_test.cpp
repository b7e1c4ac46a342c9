/*
 * Checks the arithmetic that turns a position in a camera's timecode into a clock time. An anchor
 * ties one position to one clock time, from a scan or from a matched file, and its offset is the
 * clock time minus the position. The tests go from making anchors, through judging whether their
 * offsets agree, to placing positions with them: by interpolation when they agree, otherwise by
 * the anchor created nearest. Results more than half a day from the anchor move by whole days,
 * whose length depends on the kind of timecode. The free place() and AnchorIndex are held to the
 * same answers.
 */
#include "syncmap/place.h"

#include <gtest/gtest.h>

#include "support/printers.h"

#include <cmath>
#include <limits>
#include <random>

namespace tallyhive::SyncMap {
namespace {

const FrameRate k25{25, false};
const FrameRate k2997{30, true};
constexpr double T = 1700000000.0;

// The text must be readable, as the result is dereferenced unchecked. The scan's time becomes both
// the anchor's clock time and its creation time.
Anchor scan(double at, const char* text) { return *scanAnchor(SyncEvent{{}, std::nullopt, SyncEvent::Kind::tcScan, at, text, {}}); }
// An anchor with exact seconds in place of a timecode. Its day length is left out, so wrapping has
// to take the day from elsewhere.
Anchor learned(double at, double seconds) { return Anchor{at, std::nullopt, seconds, at}; }

// Makes non-drop timecode, so at 29.97 the result is longer than the label suggests: one labelled
// hour is 3603.6 s.
double seconds(int64_t h, int64_t m, int64_t s = 0, int64_t f = 0, const FrameRate& rate = k25) {
    return Timecode{h, m, s, f, false}.secondsAt(rate);
}

TEST(Anchor, PositionAndOffset) {
    Anchor byScan = scan(T, "10:00:00:00");
    EXPECT_EQ(byScan.position(k25), 36000.0);
    EXPECT_EQ(byScan.clockOffset(k25), T - 36000.0);
    // Ten hours of labels are 1,080,000 frames at 30 a second, and at 1001/30000 s each they last
    // 36,036 s.
    EXPECT_DOUBLE_EQ(byScan.position(k2997), 36036.0) << "timecode seconds are real seconds at the rate";
    Anchor byFile = learned(T, 123.25);
    EXPECT_EQ(byFile.position(k2997), 123.25) << "the exact seconds do not depend on the rate";
    // With neither timecode nor exact seconds the position falls back to 0.
    EXPECT_EQ((Anchor{T, std::nullopt, std::nullopt, T}).position(k25), 0.0);
}

TEST(Anchor, ScansWithoutReadableTimecodeMakeNone) {
    EXPECT_FALSE(scanAnchor(SyncEvent{{}, std::nullopt, SyncEvent::Kind::tcScan, T, std::nullopt, {}}));
    // Text around the timecode makes it unreadable; it is not searched for within the string.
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
    // One hour of labels is 108,000 frames, which last 3603.6 s at 29.97. The matched recording's
    // start supplies both the clock time and the creation time.
    EXPECT_EQ(*anchor, (Anchor{T, std::nullopt, 3603.6, T, timecodeDayLength(FrameRate{30, true})}))
        << "timecode at the file's own rate, and that timecode's day";

    file.rate.reset();
    EXPECT_EQ(learnedAnchor(file, recording, k25)->exact, 3600.0) << "the session's rate without one";
    file.startTCSeconds = 36000.5;
    EXPECT_EQ(learnedAnchor(file, recording, k25)->exact, 36000.5) << "WAV seconds come first";
    // Slow motion rules the file out even though it still has both a timecode and WAV seconds
    // here.
    file.slowMotion = true;
    EXPECT_FALSE(learnedAnchor(file, recording, k25));
    file.slowMotion = false;
    file.startTC.reset();
    file.startTCSeconds.reset();
    EXPECT_FALSE(learnedAnchor(file, recording, k25));
}

TEST(Anchor, StartTimecodeCarriesItsDay) {
    struct Row {
        std::optional<Timecode> startTC;
        std::optional<double> startTCSeconds;
        std::optional<FrameRate> rate;
        std::optional<StartTimecode> expected;
        const char* why;
    };
    const Timecode oneAM{1, 0, 0, 0, false};
    const Timecode oneAMDrop{1, 0, 0, 0, true};
    // A drop-frame hour skips two labels in 54 of its 60 minutes, which leaves 108,000 - 108 =
    // 107,892 frames. A day is 24 times that, just under 86,400 s.
    const Row rows[] = {
        {oneAM, std::nullopt, k25, StartTimecode{3600, 86400}, "25 fps: the clock's day"},
        {oneAM, std::nullopt, k2997, StartTimecode{3603.6, 86486.4}, "29.97 non-drop runs slow, and so does its day"},
        {oneAMDrop, std::nullopt, k2997, StartTimecode{107892 * 1.001 / 30, 86399.9136}, "29.97 drop-frame: 2,589,408 frames a day"},
        {oneAMDrop, std::nullopt, std::nullopt, StartTimecode{3600, 86400}, "the session's 25 fps when the file has no rate"},
        {oneAM, 36000.5, k2997, StartTimecode{36000.5, 86400}, "Broadcast Wave: real seconds since midnight"},
        {std::nullopt, std::nullopt, k25, std::nullopt, "no timecode"},
    };
    for (const Row& row : rows) {
        ClipFile file;
        file.startTC = row.startTC;
        file.startTCSeconds = row.startTCSeconds;
        file.rate = row.rate;
        auto start = startTimecode(file, k25);
        // Presence is compared first, so that neither optional is dereferenced empty below.
        ASSERT_EQ(start.has_value(), row.expected.has_value()) << row.why;
        if (!start) continue;
        EXPECT_NEAR(start->seconds, row.expected->seconds, 1e-9) << row.why;
        EXPECT_NEAR(start->day, row.expected->day, 1e-9) << row.why;
    }
}

TEST(IsConsistent, SpreadOfOffsets) {
    struct Row {
        std::vector<Anchor> anchors;
        bool consistent;
        const char* why;
    };
    // The limit of 2 s is exclusive. The midnight row has offsets T - 86340 and T + 60, a whole
    // day apart, and this check does not take that day off; runsFree() does.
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

TEST(AnchorIndex, RunsFreeAcrossMidnight) {
    // 20 minutes of drop-frame timecode are 35,964 frames; 20 of non-drop 36,000, at 1001/30000 s each.
    const double twentyDropMinutes = 35964 * 1.001 / 30;
    const double twentyMinutes = 36000 * 1.001 / 30;
    // The last field gives the anchor its own day of 86,400 s, the one thing that sets it apart
    // from learned().
    auto bwf = [](double at, double seconds) { return Anchor{at, std::nullopt, seconds, at, 86400.0}; };
    struct Row {
        std::vector<Anchor> anchors;
        FrameRate rate;
        bool consistent;
        bool runsFree;
        const char* why;
    };
    // The Broadcast Wave row and the one after it have the same offsets, 86,400 s apart. With its
    // own day the first pair meets exactly; the second is stepped by the rate's 86,486.4 s, which
    // leaves 86.4 s and fails the 2 s limit.
    const Row rows[] = {
        {{scan(T, "23:59:00:00"), scan(T + 120, "00:01:00:00")}, k25, false, true,
         "a day apart as they stand, together once the day is taken off"},
        {{scan(T, "23:59:00:00"), scan(T + 122, "00:01:00:00")}, k25, false, false, "2 s apart after the day: changed"},
        {{scan(T, "10:00:00:00"), scan(T + 3600, "10:00:00:00")}, k25, false, false, "an hour off is no day"},
        {{scan(T, "23:50:00;00"), scan(T + twentyDropMinutes, "00:10:00;00")}, k2997, false, true,
         "drop-frame: its own day of 86,399.9136 s"},
        {{scan(T, "23:50:00:00"), scan(T + twentyMinutes, "00:10:00:00")}, k2997, false, true,
         "non-drop at 29.97: a day of 86,486.4 s"},
        {{bwf(T, 86340), bwf(T + 120, 60)}, k2997, false, true, "Broadcast Wave seconds: a day of 86,400 s at any rate"},
        {{learned(T, 86340), learned(T + 120, 60)}, k2997, false, false, "without a day of its own: the rate's"},
        {{scan(T, "10:00:00:00"), scan(T + 1, "10:00:00:00")}, k25, true, true, "agreeing offsets agree either way"},
    };
    for (const Row& row : rows) {
        AnchorIndex index(row.anchors, row.rate);
        EXPECT_EQ(index.isConsistent(), row.consistent) << row.why;
        // Asked separately from isConsistent(): scans across midnight fail that one but still come
        // from a clock that was never reset.
        EXPECT_EQ(index.runsFree(), row.runsFree) << row.why;
    }
}

TEST(AnchorIndex, WrapsByTheClipsOwnDay) {
    // From 23:59:00;00 to 00:01:00;02 drop-frame is 3,600 frames: 120.12 s.
    AnchorIndex afterMidnight({scan(T, "23:59:00;00")}, k2997);
    double early = Timecode{0, 1, 0, 2, true}.secondsAt(k2997);
    // The day passed in is the clip's drop-frame day of 86,399.9136 s. Stepping by the non-drop
    // day would land 86.4864 s too late.
    EXPECT_NEAR(afterMidnight.place(early, timecodeDayLength(k2997, true), true, std::nullopt), T + 120.12, 1e-6);
    AnchorIndex beforeMidnight({scan(T, "00:01:00;02")}, k2997);
    double late = Timecode{23, 59, 0, 0, true}.secondsAt(k2997);
    EXPECT_NEAR(beforeMidnight.place(late, timecodeDayLength(k2997, true), true, std::nullopt), T - 120.12, 1e-6);
    // A Broadcast Wave file at 23:58:00 real time, beside a scan of 00:00:00:00 at 29.97.
    AnchorIndex recorder({scan(T, "00:00:00:00")}, k2997);
    // 86280 goes back one clip day to -120. The scan's own 29.97 day of 86,486.4 s would give T -
    // 206.4 instead.
    EXPECT_NEAR(recorder.place(86280, 86400, false, T), T - 120, 1e-6);
}

TEST(Place, InterpolatesBetweenScans) {
    std::vector<Anchor> anchors{scan(T, "10:00:00:00"), scan(T + 3600.5, "11:00:00:00")};
    ASSERT_TRUE(isConsistent(anchors, k25));
    // The offsets are T - 36000 and T - 35999.5. Halfway between the scans the offset is T -
    // 35999.75, and 37800 plus that is T + 1800.25, so the camera's drift is spread evenly.
    EXPECT_EQ(place(seconds(10, 30), anchors, k25, true, std::nullopt), T + 1800.25);
    // The caller's order does not matter when consistent: the anchors are sorted by position.
    std::vector<Anchor> reversed{anchors[1], anchors[0]};
    EXPECT_EQ(place(seconds(10, 30), reversed, k25, true, std::nullopt), T + 1800.25);
}

TEST(Place, WrapsAtMidnight) {
    std::vector<Anchor> anchors{scan(T, "00:05:00:00")};
    // The scan is at position 300 and the clip at 86280, which puts it 85,980 s after the scan.
    // That is over half a day, so one day comes off: T - 420.
    EXPECT_EQ(place(seconds(23, 58), anchors, k25, true, std::nullopt), T - 420.0);
    EXPECT_EQ(place(seconds(0, 4), anchors, k25, true, std::nullopt), T - 60.0) << "same day, no wrap";

    std::vector<Anchor> late{scan(T, "23:59:00:00")};
    // The same rule the other way: the clip comes out 86,280 s before the scan and moves on by a
    // day.
    EXPECT_EQ(place(seconds(0, 1), late, k25, true, std::nullopt), T + 120.0) << "just after midnight";
}

TEST(Place, WrapsByTheNtscDay) {
    std::vector<Anchor> anchors{scan(T, "00:05:00:00")};
    double x = seconds(23, 58, 0, 0, k2997);
    double y = place(x, anchors, k2997, true, std::nullopt);
    // Written as one sum in the order offset, then day, so that exact equality holds; the next
    // check states the size of the result with a tolerance.
    EXPECT_EQ(y, x + (T - anchors[0].position(k2997)) - timecodeDayLength(k2997));
    EXPECT_NEAR(y - T, -420.42, 1e-6);
}

TEST(Place, FarOffClipsMoveByWholeDays) {
    std::vector<Anchor> anchors{learned(T, 0)};
    EXPECT_EQ(place(319680, anchors, k25, true, std::nullopt), T - 25920) << "3.7 days on: four days back";
    EXPECT_EQ(place(-319680, anchors, k25, true, std::nullopt), T + 25920) << "3.7 days back: four days on";
    // 129600 is a day and a half. One day off leaves 43200, which is on the limit and is not moved
    // again to -43200.
    EXPECT_EQ(place(129600, anchors, k25, true, std::nullopt), T + 43200) << "exactly half a day stays";
}

TEST(Place, AbsurdTimesEndWithoutSpinning) {
    std::vector<Anchor> anchors{learned(0, 0)};
    // About 1.16e13 days away, so the number of days has to be computed rather than stepped
    // through one by one.
    double y = place(1e18, anchors, k25, true, std::nullopt);
    EXPECT_LE(std::fabs(y), 43200.0) << "large but representable: still within half a day";
    // At this size, taking off 86,400 s no longer changes the double, and a loop waiting for the
    // value to shrink would not end.
    EXPECT_TRUE(std::isfinite(place(1e300, anchors, k25, true, std::nullopt)));
    // Infinity and NaN have no number of days to remove and come back as they went in.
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
    // learned() sets the creation time to the clock time, so the anchors were created at 1100,
    // 1201 and 1301.5. Created at 1290, a clip is 11.5 s from the third and takes offset 1001.5;
    // at 1150.5 it is 50.5 s from both the first and the second.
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
    // With a single anchor there is nothing to interpolate with or choose from, so the flag must
    // not matter. The offset is 5000 - 100 = 4900.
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
    // Starting from b gives offset 51 throughout. Starting from a would give 50.5 at the halfway
    // point, and 110.5 as the result.
    EXPECT_EQ(place(60, {a, b, c}, k25, true, std::nullopt), 60 + 51) << "between: from the last equal one";
    EXPECT_EQ(place(50, {b, a}, k25, true, std::nullopt), 101) << "at the first: input order decides";
    EXPECT_EQ(place(60, {b, a}, k25, false, std::nullopt), 110) << "highest position: the later of equals";
}

TEST(Place, ScansAcrossMidnightUseTheNearestScan) {
    std::vector<Anchor> anchors{scan(T, "23:59:00:00"), scan(T + 120, "00:01:00:00")};
    ASSERT_FALSE(isConsistent(anchors, k25));
    EXPECT_EQ(place(seconds(23, 59, 30), anchors, k25, false, T + 30), T + 30);
    EXPECT_EQ(place(seconds(0, 1, 30), anchors, k25, false, T + 150), T + 150);
    // The later scan's offset is T + 60, which puts 86370 almost a day ahead. Taking the day off
    // gives the same T + 30 as the nearer scan did.
    EXPECT_EQ(place(seconds(23, 59, 30), anchors, k25, false, T + 150), T + 30) << "wraps near the later scan";
}

TEST(AnchorIndex, AddingAnchorsMatchesBuildingAtOnce) {
    // Neither in position order nor agreeing: the offsets are 1000, 901, 1100 and 1030.5.
    // anchors() must still return them as they were added, whatever order the index keeps inside.
    std::vector<Anchor> anchors{learned(1100, 100), learned(1201, 300), learned(1150, 50), learned(1230.5, 200)};
    AnchorIndex grown(k25);
    for (const Anchor& anchor : anchors) grown.add(anchor);
    AnchorIndex built(anchors, k25);
    EXPECT_EQ(grown.anchors(), anchors);
    EXPECT_EQ(grown.isConsistent(), built.isConsistent());
    // The flag is the caller's, so both values are tried even though these anchors are not
    // consistent. Steps of 12.5 hit each anchor position exactly as well as the gaps between.
    for (double x = 0; x < 400; x += 12.5)
        for (bool consistent : {true, false})
            EXPECT_EQ(grown.place(x, 86400, consistent, 1210.0), place(x, anchors, k25, consistent, 1210.0)) << x;
    EXPECT_EQ(AnchorIndex(k25).place(42, 86400, true, std::nullopt), 42) << "no anchors: nothing to convert through";
}

// The anchor created nearest, weighed one by one: the first strictly nearer than all before it.
const Anchor& createdNearestByWeighing(const std::vector<Anchor>& anchors, double created) {
    const Anchor* nearest = &anchors.front();
    double distance = std::fabs(created - nearest->created);
    for (const Anchor& anchor : anchors) {
        double d = std::fabs(created - anchor.created);
        if (d < distance) {
            distance = d;
            nearest = &anchor;
        }
    }
    return *nearest;
}

TEST(AnchorIndex, TheNearestCreatedIsTheOneWeighingEachWouldFind) {
    // The fixed seed repeats the same sequence on each run, so a failing round number can be
    // reproduced.
    std::mt19937_64 random(3);
    // NaN and the infinities upset ordering and subtraction, which matters for a search that
    // relies on sorted times. The last three values are ordinary numbers, but very far from T and
    // very close to each other.
    const double unusual[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 0.1, 0.2, 0.30000000000000004};
    // Creation times on a coarse grid, so that many are equal or equally far, now and then an unusual one.
    auto someTime = [&](std::mt19937_64& bits) { return bits() % 9 == 0 ? unusual[bits() % 6] : T + static_cast<double>(bits() % 40) * 0.5; };
    for (int round = 0; round < 3000; ++round) {
        std::vector<Anchor> anchors(1 + random() % 30);
        // Positions are spread at random so that different anchors nearly always give different
        // offsets; otherwise a wrong choice could go unnoticed. There is at least one anchor, as
        // the search above requires.
        for (size_t k = 0; k < anchors.size(); ++k)
            anchors[k] = Anchor{T + static_cast<double>(k), std::nullopt, static_cast<double>(random() % 80000),
                                someTime(random)};
        AnchorIndex built(anchors, k25);
        AnchorIndex grown(k25);
        for (const Anchor& anchor : anchors) grown.add(anchor);
        for (int query = 0; query < 10; ++query) {
            const double created = someTime(random);
            const Anchor& nearest = createdNearestByWeighing(anchors, created);
            // An index holding just the expected anchor has no choice to make, so its answer shows
            // what that anchor's offset and the day wrap give.
            const double expected = AnchorIndex({nearest}, k25).place(500, 86400, false, created);
            ASSERT_EQ(built.place(500, 86400, false, created), expected) << "round " << round;
            // Growing one at a time must end in the same tie order as building at once, so both
            // are checked with each query.
            ASSERT_EQ(grown.place(500, 86400, false, created), expected) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tallyhive::SyncMap
