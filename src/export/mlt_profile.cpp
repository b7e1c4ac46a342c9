/*
 * Writes one complete profile element from the layout's rate and picture size, and leaves the line
 * break after it to the caller.
 */
#include "export/mlt_profile.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace tallyhive {
namespace {

constexpr int64_t kNtscDenominator = 1001;

}  // namespace

void writeMltProfile(XmlWriter& xml, const SequenceLayout& layout) {
    const FrameRate& rate = layout.rate;
    // Sizes below 1 become 1, which also keeps the divisor below from being zero.
    const int64_t width = std::max<int64_t>(layout.width, 1);
    const int64_t height = std::max<int64_t>(layout.height, 1);
    // Reduces the display aspect to lowest terms: 1920x1080 has divisor 120 and gives 16:9.
    const int64_t divisor = std::gcd(width, height);
    const std::string description = std::to_string(width) + "x" + std::to_string(height) + " " + rate.label() + " fps";
    xml.open("profile");
    xml.attribute("description", description);
    xml.attribute("width", width);
    xml.attribute("height", height);
    xml.attribute("progressive", 1);
    xml.attribute("sample_aspect_num", 1);
    xml.attribute("sample_aspect_den", 1);
    xml.attribute("display_aspect_num", width / divisor);
    xml.attribute("display_aspect_den", height / divisor);
    // An NTSC timebase of 30 gives 30000/1001, a plain 25 gives 25/1.
    xml.attribute("frame_rate_num", rate.ntsc ? rate.timebase * 1000 : rate.timebase);
    xml.attribute("frame_rate_den", rate.ntsc ? kNtscDenominator : 1);
    xml.attribute("colorspace", 709);
    xml.close();
}

}  // namespace tallyhive
