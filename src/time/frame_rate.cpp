/*
 * Converts frame rates to display text and parses camera rate text back; the starred labels do not
 * parse, since a trailing "*" is left unread.
 */
#include "time/frame_rate.h"

#include "time/rounding.h"

#include <charconv>
#include <cmath>

namespace tallyhive {

std::string FrameRate::label() const {
    if (!ntsc) return std::to_string(timebase);
    switch (timebase) {
        case 24: return "23.976";
        case 30: return "29.97";
        case 60: return "59.94";
        default: return std::to_string(timebase) + "*";
    }
}

std::optional<FrameRate> FrameRate::fromSony(std::string_view text) {
    auto isScanMark = [](char c) { return c == 'p' || c == 'P' || c == 'i' || c == 'I' || c == ' '; };
    while (!text.empty() && isScanMark(text.front())) text.remove_prefix(1);
    while (!text.empty() && isScanMark(text.back())) text.remove_suffix(1);
    // std::from_chars rejects a leading plus, so it is dropped first; a lone "+" then ends up
    // empty and gives no rate.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;

    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;

    int64_t nearest = roundHalfAway(value);
    switch (nearest) {
        case 24: case 25: case 30: case 50: case 60: case 100: case 120: break;
        default: return std::nullopt;
    }
    // 59.94 rounds to 60 but lies 0.06 away, giving {60, true}; "25" matches its integer exactly,
    // giving {25, false}.
    return FrameRate{nearest, std::fabs(value - static_cast<double>(nearest)) > 0.001};
}

}  // namespace tallyhive
