#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "time/frame_rate.h"

namespace tallyhive {

// The rates the welcome screen offers: those of FrameRate::all labelled 23.976, 24, 25, 29.97, 50 or
// 59.94, in the order of FrameRate::all.
std::vector<FrameRate> offeredRates();

// The chooser's first rate: the first of FrameRate::all labelled `lastFps`; PAL when nothing was stored
// or no rate has that label.
FrameRate initialRate(const std::optional<std::string>& lastFps);

// "25 FPS".
std::string rateTitle(const FrameRate& rate);

}  // namespace tallyhive
