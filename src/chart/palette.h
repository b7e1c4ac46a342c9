#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tallyhive {

// An opaque sRGB colour as fractions of full scale.
struct Colour {
    double red = 0, green = 0, blue = 0;

    static constexpr Colour grey(double level) { return {level, level, level}; }
    // "#RRGGBB", each channel rounded to the nearest 8-bit value.
    std::string hex() const {
        auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
        return text;
    }
    bool operator==(const Colour&) const = default;
};

// The application's one palette. The window's style kit and the command line's pictures both take
// their colours from here.
namespace Palette {
inline constexpr Colour ink{0.06, 0.06, 0.06};
inline constexpr Colour paper{0.98, 0.98, 0.98};
inline constexpr Colour rule{0.83, 0.83, 0.83};
inline constexpr Colour recRed{0.88, 0.13, 0.10};
inline constexpr Colour amber{0.96, 0.65, 0.14};
inline constexpr Colour signalGreen{0.24, 0.96, 0.56};
// De-emphasised text on paper.
inline constexpr Colour secondaryLabel = Colour::grey(0.5);
// The empty part of a chart lane.
inline constexpr Colour laneFill = Colour::grey(0.9);
// Clips placed by their sound (AUDIO) in the chart, and the chart's word for them.
inline constexpr Colour heard{0.16, 0.44, 0.82};

// Every entry by its name here, for what takes the palette outside C++ (the phone page's style sheet).
struct Entry {
    const char* name;
    Colour colour;
};
inline constexpr Entry entries[] = {{"ink", ink},
                                    {"paper", paper},
                                    {"rule", rule},
                                    {"recRed", recRed},
                                    {"amber", amber},
                                    {"signalGreen", signalGreen},
                                    {"secondaryLabel", secondaryLabel},
                                    {"laneFill", laneFill}};
}  // namespace Palette

}  // namespace tallyhive
