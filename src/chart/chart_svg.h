#pragma once

#include <string>

#include "chart/sync_map_chart.h"

namespace tallyhive {

// The chart as a standalone SVG picture `width` points wide, laid out and coloured as the window draws
// it: camera names at the left, lanes, markers, and the axis timecodes underneath, in monospaced type.
std::string chartSvg(const SyncMapChart& chart, double width = 960);

}  // namespace tallyhive
