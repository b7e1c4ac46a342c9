#include "chart/chart_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart/palette.h"

namespace tallyhive {
namespace {

constexpr double axisRowHeight = 10;  // one line of 8-point type
constexpr const char* fontFamily = "'DejaVu Sans Mono', 'Liberation Mono', monospace";

void number(std::string& out, double value) {
    char text[32];
    // Two decimals are finer than any screen or printer needs and keep the file small.
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0) rounded = 0;  // no "-0"
    auto [end, error] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
    std::string_view digits(text, static_cast<size_t>(end - text));
    while (digits.ends_with('0')) digits.remove_suffix(1);
    if (digits.ends_with('.')) digits.remove_suffix(1);
    out += error == std::errc() ? digits : "0";
}

void escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
                else out += c;
        }
    }
}

// x="…" y="…", and width="…" height="…" when given a size.
void position(std::string& out, double x, double y) {
    out += "x=\"";
    number(out, x);
    out += "\" y=\"";
    number(out, y);
    out += '"';
}

void box(std::string& out, double x, double y, double w, double h) {
    position(out, x, y);
    out += " width=\"";
    number(out, w);
    out += "\" height=\"";
    number(out, h);
    out += '"';
}

void rect(std::string& out, double x, double y, double w, double h, const Colour& fill) {
    out += "<rect ";
    box(out, x, y, w, h);
    out += " fill=\"" + fill.hex() + "\"/>";
}

}  // namespace

std::string chartSvg(const SyncMapChart& chart, double width) {
    using C = SyncMapChart;
    const size_t lanes = chart.laneCount();
    const double laneX = C::padding + C::nameWidth + C::nameGap;
    const double laneWidth = std::max(1.0, width - laneX - C::padding);
    const double height =
        2 * C::padding + static_cast<double>(lanes) * (C::laneHeight + C::rowSpacing) + axisRowHeight;

    std::string out;
    out.reserve(1024 + lanes * 256);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    number(out, width);
    out += "\" height=\"";
    number(out, height);
    out += "\" viewBox=\"0 0 ";
    number(out, width);
    out += " ";
    number(out, height);
    out += "\" font-family=\"" + std::string(fontFamily) + "\">\n";
    rect(out, 0, 0, width, height, Palette::paper);
    // The one-point border, drawn inside the picture's edge.
    out += "<rect ";
    box(out, 0.5, 0.5, width - 1, height - 1);
    out += " fill=\"none\" stroke=\"" + Palette::rule.hex() + "\" stroke-width=\"1\"/>\n";
    out += "<clipPath id=\"names\"><rect ";
    box(out, 0, 0, C::padding + C::nameWidth, height);
    out += "/></clipPath>\n";

    double y = C::padding;
    for (size_t i = 0; i < lanes; ++i) {
        SyncMapChart::Lane lane = chart.lane(i, laneWidth);
        out += "<g><text ";
        position(out, C::padding, y + C::laneHeight / 2);
        out += " dominant-baseline=\"central\" font-size=\"9\" font-weight=\"600\" fill=\"" + Palette::ink.hex() +
               "\" clip-path=\"url(#names)\">";
        escaped(out, lane.name);
        out += "</text>";
        // The lane clips its shapes: bars and markers outside the time range fall outside it.
        out += "<svg ";
        box(out, laneX, y, laneWidth, C::laneHeight);
        out += " overflow=\"hidden\">";
        rect(out, 0, 0, laneWidth, C::laneHeight, Palette::laneFill);
        for (const auto& bar : lane.bars) rect(out, bar.x, bar.y, bar.width, bar.height, Palette::ink);
        for (const auto& marker : lane.markers) rect(out, marker.x, marker.y, marker.width, marker.height, Palette::recRed);
        out += "</svg></g>\n";
        y += C::laneHeight + C::rowSpacing;
    }

    const std::string grey = Palette::secondaryLabel.hex();
    out += "<text ";
    position(out, laneX, y + axisRowHeight / 2);
    out += " dominant-baseline=\"central\" font-size=\"8\" fill=\"" + grey + "\">" + chart.startText() + "</text>\n";
    out += "<text ";
    position(out, laneX + laneWidth, y + axisRowHeight / 2);
    out += " dominant-baseline=\"central\" text-anchor=\"end\" font-size=\"8\" fill=\"" + grey + "\">" +
           chart.endText() + "</text>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace tallyhive
