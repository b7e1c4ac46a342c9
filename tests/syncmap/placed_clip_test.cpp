/*
 * Checks the results that a camera's plan is made of: how a placed clip names its method, and how
 * clips and plans compare, hash and filter. Labels must convert back to the method they came from,
 * while methodText() is the longer wording that adds an LTC channel or gives the note instead. The
 * clips are put together by hand, so nothing here runs the placement itself.
 */
#include "syncmap/camera_plan.h"
#include "syncmap/placed_clip.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tallyhive {
namespace {

using Method = PlacedClip::Method;

// Leaves timecode, rate and creation time unset, so that a test sets just what it is about.
ClipFile fileAt(std::string url) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = 10;
    file.frames = 250;
    return file;
}

TEST(PlacedClipMethod, LabelsBothWays) {
    const std::pair<Method, const char*> labels[] = {
        {Method::timecode, "TIMECODE"},
        {Method::logged, "LOGGED"},
        {Method::learned, "TIMECODE + LOG"},
        {Method::audio, "AUDIO"},
        {Method::unplaced, "NOT PLACED"},
    };
    // Both directions are checked from one table, so changing a label on one side alone fails.
    for (auto [method, text] : labels) {
        EXPECT_EQ(PlacedClip::label(method), text);
        EXPECT_EQ(PlacedClip::methodFromLabel(text), method) << text;
    }
}

TEST(PlacedClipMethod, TextNamesTheLtcChannelWhenItsTimecodePlacedTheClip) {
    ClipFile byLtc = fileAt("/card/A001.MOV");
    byLtc.startTCSource = TimecodeSource::ltc;
    byLtc.ltc = LtcReading{3, FrameRate{25, false}, Timecode{10, 0, 0, 0, false}, 36000};
    // Keeps the LTC reading but takes its timecode from the container. The channel is therefore
    // named by the timecode's source, not by the mere presence of a reading.
    ClipFile checked = byLtc;
    checked.startTCSource = TimecodeSource::container;
    const struct {
        PlacedClip clip;
        const char* text;
    } rows[] = {
        {{byLtc, 1.0, Method::timecode, std::nullopt}, "TIMECODE from LTC ch 3"},
        {{byLtc, 1.0, Method::learned, std::nullopt}, "TIMECODE + LOG from LTC ch 3"},
        {{byLtc, 1.0, Method::logged, std::nullopt}, "LOGGED"},  // the log placed it, not the LTC
        {{checked, 1.0, Method::timecode, std::nullopt}, "TIMECODE"},  // LTC only read to check
        {{byLtc, std::nullopt, Method::unplaced, std::string("No scan or log for this device.")},
         "No scan or log for this device."},
    };
    for (const auto& row : rows) EXPECT_EQ(row.clip.methodText(), row.text);
}

TEST(PlacedClipMethod, OnlyWholeExactLabelsMakeAMethod) {
    // Case, spacing and line ends must match exactly: nothing is trimmed or folded before the
    // comparison.
    for (const char* text : {"timecode", "LOGGED ", " LOGGED", "TIMECODE+LOG", "TIMECODE + LOG\n", "NOT_PLACED", ""})
        EXPECT_EQ(PlacedClip::methodFromLabel(text), std::nullopt) << '"' << text << '"';
}

TEST(PlacedClip, EqualityAndHashCoverEveryField) {
    PlacedClip a{fileAt("/card/A001.MP4"), 100.0, Method::logged, std::nullopt};
    PlacedClip b = a;
    EXPECT_EQ(a, b);
    // Equal clips must hash alike, or the unordered set below could hold both copies.
    EXPECT_EQ(std::hash<PlacedClip>{}(a), std::hash<PlacedClip>{}(b));

    PlacedClip noted = a;
    noted.note = "why";
    EXPECT_NE(a, noted) << "same file, differing only in note";
    PlacedClip unplaced = a;
    unplaced.start.reset();
    EXPECT_NE(a, unplaced);
    PlacedClip otherMethod = a;
    otherMethod.method = Method::timecode;
    EXPECT_NE(a, otherMethod);
    PlacedClip otherFile = a;
    // The change sits inside the file, so comparing the clips has to compare the whole file and
    // not just its path.
    otherFile.file.created = 5.0;
    EXPECT_NE(a, otherFile);

    std::unordered_set<PlacedClip> set{a, b, noted, unplaced};
    // a and b fall together; the other two differ from them in one field each and stay separate.
    EXPECT_EQ(set.size(), 3u);
}

TEST(CameraPlan, PlacedKeepsOrderAndSkipsUnplaced) {
    Camera camera = Camera::create("A", Camera::Link::bluetooth);
    PlacedClip first{fileAt("/card/1.MP4"), 30.0, Method::timecode, std::nullopt};
    PlacedClip skipped{fileAt("/card/2.MP4"), std::nullopt, Method::unplaced, "No timecode found in this file."};
    PlacedClip last{fileAt("/card/3.MP4"), 10.0, Method::logged, std::nullopt};
    CameraPlan plan{camera, {first, skipped, last}};
    EXPECT_TRUE(plan.warnings.empty());
    // The starts are 30 and 10, so sorting by start would swap them.
    EXPECT_EQ(plan.placed(), (std::vector<PlacedClip>{first, last})) << "plan order, not start order";

    CameraPlan none{camera, {skipped, skipped}};
    EXPECT_TRUE(none.placed().empty());

    CameraPlan warned = plan;
    warned.warnings.push_back("x");
    // Warnings count in equality even when the clips are the same.
    EXPECT_NE(plan, warned);
    EXPECT_EQ(std::hash<CameraPlan>{}(plan), std::hash<CameraPlan>{}(CameraPlan(plan)));
}

}  // namespace
}  // namespace tallyhive
