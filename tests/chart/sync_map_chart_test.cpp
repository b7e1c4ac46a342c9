/*
 * Turns a session and one clip plan per camera into chart geometry and an SVG picture, and checks
 * both against worked numbers. The builders below give a session at noon UTC, clips placed at
 * absolute seconds or not at all, and plans that each become one lane. A chart settles its time
 * range from the session and all plans together, then a lane is asked for by index and drawing
 * width, so every expected x and width is seconds from the left edge times width over range. The
 * SVG tests pass the same kind of chart on to the drawing function, parse the text with expat and
 * search it for names and colours.
 */
#include "chart/chart_svg.h"
#include "chart/palette.h"
#include "chart/sync_map_chart.h"

#include <expat.h>
#include <gtest/gtest.h>

#include "support/printers.h"

namespace tallyhive {
namespace {

constexpr double start = 1768478400;  // 12:00:00 UTC

// No end time and no events are set here; a test that needs them adds them before it builds the
// chart. Zone 0 makes the axis texts read as UTC.
SessionDoc session() {
    SessionDoc doc;
    doc.name = "SHOOT";
    doc.fps = {25, false};
    doc.startedAt = start;
    doc.zone = 0;
    return doc;
}

// The optional time decides the rest: with a value the clip counts as placed by timecode and has
// no problem text, without one it is unplaced and carries the reason. Tests of sound placement
// change the method afterwards.
PlacedClip clip(const std::string& name, std::optional<double> at, double duration) {
    ClipFile file;
    file.url = "/card/" + name;
    file.duration = duration;
    return {file, at, at ? PlacedClip::Method::timecode : PlacedClip::Method::unplaced,
            at ? std::nullopt : std::optional<std::string>("No timecode found in this file.")};
}

CameraPlan plan(const std::string& name, std::vector<PlacedClip> clips) {
    Camera camera = Camera::create(name, Camera::Link::bluetooth);
    return {camera, std::move(clips), {}};
}

// The unplaced clip lasts 10 s but has no position, so it adds no bar and does not affect the
// range, which falls back to 60 s.
TEST(SyncMapChart, EmptySessionSpansOneMinuteOfGreyLanes) {
    SessionDoc doc = session();
    SyncMapChart chart(doc, {plan("CAM A", {clip("a.mp4", std::nullopt, 10)})});
    EXPECT_EQ(chart.lo(), start);
    EXPECT_EQ(chart.end(), start + 60);
    EXPECT_TRUE(chart.lane(0, 600).bars.empty());
    EXPECT_EQ(chart.startText(), "12:00:00:00");
    EXPECT_EQ(chart.endText(), "12:01:00:00");
}

TEST(SyncMapChart, ClipsPlacedByTheirSoundHaveBarsOfTheirOwn) {
    SessionDoc doc = session();
    PlacedClip heard = clip("lav.wav", start + 10, 20);
    heard.method = PlacedClip::Method::audio;
    SyncMapChart plain(doc, {plan("A", {clip("a.mp4", start, 10)})});
    EXPECT_FALSE(plain.anyHeard());
    SyncMapChart chart(doc, {plan("A", {clip("a.mp4", start, 10), heard})});
    EXPECT_TRUE(chart.anyHeard());
    // Both clips end within the first minute, so the range stays 60 s and a width of 600 gives 10
    // units per second. The heard clip starts at 10 s and lasts 20 s: x 100, width 200.
    const SyncMapChart::Lane lane = chart.lane(0, 600);
    ASSERT_EQ(lane.bars.size(), 1u);
    ASSERT_EQ(lane.heardBars.size(), 1u);
    EXPECT_DOUBLE_EQ(lane.heardBars[0].x, 100);
    EXPECT_DOUBLE_EQ(lane.heardBars[0].width, 200);
}

TEST(SyncMapChart, RangeAndBars) {
    SessionDoc doc = session();
    doc.endedAt = start + 100;
    // One clip before the session start pulls lo back; another runs past endedAt.
    SyncMapChart chart(doc, {plan("A", {clip("early.mp4", start - 50, 20), clip("tiny.mp4", start, 0.001)}),
                             plan("B", {clip("late.mp4", start + 90, 60)})});
    // The range runs from the earliest clip start to the latest clip end, 90 + 60 = 150 s, which
    // beats endedAt at 100 s. That is 200 s in all, or 2 units per second at width 400.
    EXPECT_EQ(chart.lo(), start - 50);
    EXPECT_EQ(chart.end(), start + 150);
    auto a = chart.lane(0, 400);
    ASSERT_EQ(a.bars.size(), 2u);
    EXPECT_EQ(a.bars[0], (SyncMapChart::Rect{0, 0, 40, 18}));  // begins exactly at the left edge
    // The clip starts 50 s after the left edge, so x is 100. Its true width would be 0.002, and
    // the minimum of 1.5 replaces it.
    EXPECT_DOUBLE_EQ(a.bars[1].x, 100);
    EXPECT_DOUBLE_EQ(a.bars[1].width, 1.5);  // a very short clip is still visible
    auto b = chart.lane(1, 400);
    EXPECT_DOUBLE_EQ(b.bars[0].x + b.bars[0].width, 400);
}

TEST(SyncMapChart, EndedAtLaterThanEveryClipExtendsTheRange) {
    SessionDoc doc = session();
    doc.endedAt = start + 3600;
    SyncMapChart chart(doc, {plan("A", {clip("a.mp4", start + 10, 5)})});
    EXPECT_EQ(chart.end(), start + 3600);
    EXPECT_EQ(chart.endText(), "13:00:00:00");
}

TEST(SyncMapChart, MarkersAreInEveryLaneAndAtEndSitOnTheRightEdge) {
    SessionDoc doc = session();
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, start + 30, std::nullopt, std::nullopt, "MARK 1"));
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, start + 60, std::nullopt, std::nullopt, "MARK 2"));
    // A timecode scan is an event but no marker, so each lane still has two markers. At 10 units
    // per second they stand at 300 and 600, the last one not pulled back to fit its own width.
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, start + 40, Uuid::random(), "12:00:40:00"));
    SyncMapChart chart(doc, {plan("A", {}), plan("B", {})});
    for (size_t lane = 0; lane < 2; ++lane) {
        auto shapes = chart.lane(lane, 600);
        ASSERT_EQ(shapes.markers.size(), 2u);
        EXPECT_EQ(shapes.markers[0], (SyncMapChart::Rect{300, 0, 1, 18}));
        EXPECT_DOUBLE_EQ(shapes.markers[1].x, 600);
    }
}

TEST(SyncMapChart, AxisUsesTheSessionRateAndZone) {
    // The zone is in seconds: two hours turn 12:00 into 14:00. The half second becomes frame 15 at
    // this rate, and the chart has no plans, so the axis depends on the session alone.
    SessionDoc doc = session();
    doc.fps = {30, true};
    doc.zone = 2 * 3600;
    doc.startedAt = start + 0.5;
    SyncMapChart chart(doc, {});
    EXPECT_EQ(chart.startText(), "14:00:00:15");
}

// 4.12 s after a whole second is frame 103 at 25 fps in the export; the axis must not read 102.
TEST(SyncMapChart, AxisEndsReadTheFramesTheExportWrites) {
    SessionDoc doc = session();
    // The session starts after the clip, so the clip's start is the left edge. The fraction 0.12 s
    // is 3 frames at 25 fps, but a double this large can hold it slightly low, and cutting off
    // instead of rounding would give 2.
    doc.startedAt = start + 10;
    SyncMapChart chart(doc, {plan("A", {clip("a.mp4", start + 4.12, 60)})});
    EXPECT_EQ(chart.startText(), "12:00:04:03");
    EXPECT_EQ(chart.endText(), "12:01:04:03");
}

// The picture must be well-formed XML with one lane group per plan and escaped names, whatever a
// session log names its cameras: a log may carry control characters or U+FFFF in valid JSON.
TEST(ChartSvg, IsWellFormedAndEscapesNames) {
    SessionDoc doc = session();
    SyncMapChart chart(doc, {plan("A & <B>", {clip("a.mp4", start, 30)}), plan("C\x01", {}),
                             plan("D\xEF\xBF\xBF", {})});
    std::string svg = chartSvg(chart, 800);
    XML_Parser parser = XML_ParserCreate("UTF-8");
    int groups = 0;
    XML_SetUserData(parser, &groups);
    // Expat takes a plain function pointer, so the lambda captures nothing and reaches the counter
    // through the user data.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        if (std::string_view(name) == "g") ++*static_cast<int*>(data);
    });
    // XML_TRUE says that this is the whole document, so an element left open counts as an error
    // too.
    bool ok = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE) == XML_STATUS_OK;
    EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << "\n" << svg;
    XML_ParserFree(parser);
    // Plans without clips still get their group.
    EXPECT_EQ(groups, 3);
    EXPECT_NE(svg.find("A &amp; &lt;B&gt;"), std::string::npos);
    EXPECT_NE(svg.find(">C\xEF\xBF\xBD</text>"), std::string::npos) << "the export's replacement, U+FFFD";
    EXPECT_NE(svg.find("#0F0F0F"), std::string::npos);  // ink bars
    EXPECT_NE(svg.find("12:00:00:00"), std::string::npos);
    EXPECT_EQ(svg.find(">AUDIO<"), std::string::npos) << "no key without a clip placed by its sound";
}

TEST(ChartSvg, DrawsClipsPlacedByTheirSoundInTheirColourWithAKey) {
    SessionDoc doc = session();
    PlacedClip heard = clip("lav.wav", start + 10, 20);
    heard.method = PlacedClip::Method::audio;
    const std::string svg = chartSvg(SyncMapChart(doc, {plan("LAV", {heard})}), 800);
    const std::string colour = "fill=\"" + Palette::heard.hex() + "\"";
    EXPECT_NE(svg.find(colour + "/>"), std::string::npos) << "the clip's bar: " << svg;
    EXPECT_NE(svg.find(colour + ">AUDIO</text>"), std::string::npos) << svg;
    // The pattern ends in "/>", so only childless shapes are meant; text drawn in ink does not
    // match.
    EXPECT_EQ(svg.find("fill=\"#0F0F0F\"/>"), std::string::npos) << "no ink bar: " << svg;
}

}  // namespace
}  // namespace tallyhive
