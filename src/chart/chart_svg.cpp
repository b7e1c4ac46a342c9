/*
 * Writes a SyncMapChart as SVG text. The chart supplies bars and markers in points relative to a
 * lane's top left corner, and chartSvg stacks the lanes down the page, putting the camera name
 * beside each and the axis texts below the last. All output goes through one XmlWriter, where
 * position and box add attributes to the element just opened, so they must run after open and
 * before any text or close. The height is worked out before the lanes are drawn and has to agree
 * with how far the loop moves y.
 */
#include "chart/chart_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart/palette.h"
#include "export/xml_writer.h"

namespace tallyhive {
namespace {

constexpr double axisRowHeight = 10;  // one line of 8-point type
constexpr const char* fontFamily = "'DejaVu Sans Mono', 'Liberation Mono', monospace";

// Uses std::to_chars because it ignores the locale, so the decimal mark is a point wherever the
// program runs. 2.5 is written as "2.50" and trimmed to "2.5".
std::string number(double value) {
    char text[32];
    // Two decimals are finer than any screen or printer needs and keep the file small.
    double rounded = std::round(value * 100) / 100;
    // -0.001 rounds to negative zero, which compares equal to 0 and is replaced by the positive
    // one.
    if (rounded == 0) rounded = 0;  // no "-0"
    auto [end, error] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
    std::string_view digits(text, static_cast<size_t>(end - text));
    while (digits.ends_with('0')) digits.remove_suffix(1);
    // Trimming zeros stops at the point, so 100 goes from "100.00" to "100." and then "100",
    // keeping its own zeros.
    if (digits.ends_with('.')) digits.remove_suffix(1);
    return error == std::errc() ? std::string(digits) : "0";
}

// x="…" y="…", and width="…" height="…" when given a size.
void position(XmlWriter& xml, double x, double y) {
    xml.attribute("x", number(x));
    xml.attribute("y", number(y));
}

void box(XmlWriter& xml, double x, double y, double w, double h) {
    position(xml, x, y);
    xml.attribute("width", number(w));
    xml.attribute("height", number(h));
}

void rect(XmlWriter& xml, double x, double y, double w, double h, const Colour& fill) {
    xml.open("rect");
    box(xml, x, y, w, h);
    xml.attribute("fill", fill.hex());
    xml.close();
}

// Which end of the text sits at x. SVG anchors text at its start by default, so only `end` needs
// an attribute.
enum class Anchor { start, end };

// One line of the axis, its start or its end at x.
void axisText(XmlWriter& xml, double x, double y, Anchor anchor, std::string_view content,
              const Colour& colour = Palette::secondaryLabel) {
    xml.open("text");
    position(xml, x, y);
    // Makes y the middle of the line rather than its baseline, which is why callers pass the row's
    // top plus half its height.
    xml.attribute("dominant-baseline", "central");
    if (anchor == Anchor::end) xml.attribute("text-anchor", "end");
    xml.attribute("font-size", number(SyncMapChart::axisFontSize));
    xml.attribute("fill", colour.hex());
    xml.text(content);
    xml.close();
    xml.lineBreak();
}

}  // namespace

std::string chartSvg(const SyncMapChart& chart, double width) {
    using C = SyncMapChart;
    const size_t lanes = chart.laneCount();
    const double laneX = C::padding + C::nameWidth + C::nameGap;
    // At the default width of 960, laneX is 94 and the lane gets 960 - 94 - 14 = 852 points. The
    // floor of 1 keeps the lane's width positive when the picture is too narrow for its margins.
    const double laneWidth = std::max(1.0, width - laneX - C::padding);
    // Three lanes give 28 + 3 * 24 + 10 = 110 points. The last lane counts its spacing too, which
    // separates it from the axis.
    const double height =
        2 * C::padding + static_cast<double>(lanes) * (C::laneHeight + C::rowSpacing) + axisRowHeight;

    XmlWriter xml;
    xml.declaration();
    xml.lineBreak();
    xml.open("svg");
    xml.attribute("xmlns", "http://www.w3.org/2000/svg");
    xml.attribute("width", number(width));
    xml.attribute("height", number(height));
    xml.attribute("viewBox", "0 0 " + number(width) + " " + number(height));
    xml.attribute("font-family", fontFamily);
    xml.lineBreak();
    rect(xml, 0, 0, width, height, Palette::paper);
    // The one-point border, drawn inside the picture's edge.
    xml.open("rect");
    // A stroke is centred on its outline, so the half-point inset makes the line cover exactly the
    // outermost point of the picture.
    box(xml, 0.5, 0.5, width - 1, height - 1);
    xml.attribute("fill", "none");
    xml.attribute("stroke", Palette::rule.hex());
    xml.attribute("stroke-width", "1");
    xml.close();
    xml.lineBreak();
    // Cuts long camera names at x = 84, ten points before the lanes begin. It spans the full
    // height, so one path serves the names of all lanes.
    xml.open("clipPath");
    xml.attribute("id", "names");
    xml.open("rect");
    box(xml, 0, 0, C::padding + C::nameWidth, height);
    xml.close();
    xml.close();
    xml.lineBreak();

    double y = C::padding;
    for (size_t i = 0; i < lanes; ++i) {
        SyncMapChart::Lane lane = chart.lane(i, laneWidth);
        xml.open("g");
        xml.open("text");
        position(xml, C::padding, y + C::laneHeight / 2);
        xml.attribute("dominant-baseline", "central");
        xml.attribute("font-size", number(C::nameFontSize));
        xml.attribute("font-weight", "600");
        xml.attribute("fill", Palette::ink.hex());
        xml.attribute("clip-path", "url(#names)");
        xml.text(lane.name);
        xml.close();
        // The lane clips its shapes: bars and markers outside the time range fall outside it.
        xml.open("svg");
        // The nested svg has its own origin at the lane's corner, so the chart's coordinates are
        // used below without adding laneX or y.
        box(xml, laneX, y, laneWidth, C::laneHeight);
        xml.attribute("overflow", "hidden");
        // SVG paints in document order: the background must come first and the markers last to
        // stay visible over the bars.
        rect(xml, 0, 0, laneWidth, C::laneHeight, Palette::laneFill);
        for (const auto& bar : lane.bars) rect(xml, bar.x, bar.y, bar.width, bar.height, Palette::ink);
        for (const auto& bar : lane.heardBars) rect(xml, bar.x, bar.y, bar.width, bar.height, Palette::heard);
        for (const auto& marker : lane.markers)
            rect(xml, marker.x, marker.y, marker.width, marker.height, Palette::recRed);
        xml.close();
        xml.close();
        xml.lineBreak();
        y += C::laneHeight + C::rowSpacing;
    }

    // The loop leaves y at the top of the axis row, 14 + 3 * 24 = 86 for three lanes.
    axisText(xml, laneX, y + axisRowHeight / 2, Anchor::start, chart.startText());
    axisText(xml, laneX + laneWidth, y + axisRowHeight / 2, Anchor::end, chart.endText());
    // The key to the one colour that is not ink, in the padding under the lanes' names.
    if (chart.anyHeard())
        axisText(xml, C::padding, y + axisRowHeight / 2, Anchor::start, PlacedClip::label(PlacedClip::Method::audio),
                 Palette::heard);
    xml.close();
    xml.lineBreak();
    return xml.take();
}

}  // namespace tallyhive
