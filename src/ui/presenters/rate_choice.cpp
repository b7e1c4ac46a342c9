/*
 * Picks the frame rates a chooser lists and the one it starts on, both by comparing label text
 * against FrameRate::all.
 */
#include "ui/presenters/rate_choice.h"

#include <algorithm>
#include <array>

namespace tallyhive {

std::vector<FrameRate> offeredRates() {
    static constexpr std::array<std::string_view, 6> labels{"23.976", "24", "25", "29.97", "50", "59.94"};
    std::vector<FrameRate> rates;
    // Walking FrameRate::all fixes the order; a label that no rate carries adds nothing.
    for (const FrameRate& rate : FrameRate::all)
        if (std::find(labels.begin(), labels.end(), rate.label()) != labels.end()) rates.push_back(rate);
    return rates;
}

FrameRate initialRate(const std::optional<std::string>& lastFps) {
    // The search covers the whole of FrameRate::all, so a stored label outside the offered six is
    // still honoured.
    if (lastFps)
        for (const FrameRate& rate : FrameRate::all)
            if (rate.label() == *lastFps) return rate;
    return FrameRate::pal;
}

std::string rateTitle(const FrameRate& rate) { return rate.label() + " FPS"; }

}  // namespace tallyhive
