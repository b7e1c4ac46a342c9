/*
 * Reduces a session and its camera plans to a time range, a lane of spans per plan and a list of
 * marker times, all settled once in the constructor. A lane's shapes are worked out on request at
 * the size the caller gives, so seconds turn into points only there.
 */
#include "chart/sync_map_chart.h"

#include <algorithm>

namespace tallyhive {

SyncMapChart::SyncMapChart(const SessionDoc& doc, const std::vector<CameraPlan>& plans)
    : labels_(doc, plans) {
    double lo = doc.startedAt;
    bool anyClip = false;
    double hi = 0;
    for (const CameraPlan& plan : plans) {
        PlanLane lane{plan.camera.name, {}};
        for (const PlacedClip& clip : plan.clips) {
            // An unplaced clip adds no bar, but its plan still gets a lane, so lane indexes match
            // plan indexes.
            if (!clip.start) continue;
            const bool heard = clip.method == PlacedClip::Method::audio;
            lane.spans.push_back({*clip.start, clip.file.duration, heard});
            anyHeard_ = anyHeard_ || heard;
            lo = std::min(lo, *clip.start);
            double clipEnd = *clip.start + clip.file.duration;
            hi = anyClip ? std::max(hi, clipEnd) : clipEnd;
            anyClip = true;
        }
        lanes_.push_back(std::move(lane));
    }
    if (!anyClip) hi = lo;
    hi = std::max(hi, doc.endedAt.value_or(lo));
    lo_ = lo;
    // A clip from 90 to 110 in a session started at 100 with no end gives 90 to 150; the range is
    // a divisor later.
    end_ = std::max(hi, lo + 60);
    for (const SyncEvent& event : doc.events)
        if (event.kind == SyncEvent::Kind::marker) markers_.push_back(event.at);
}

SyncMapChart::Lane SyncMapChart::lane(size_t index, double width, double height) const {
    const PlanLane& source = lanes_.at(index);
    Lane out{source.name, {}, {}, {}};
    out.bars.reserve(source.spans.size());
    for (const Span& span : source.spans) {
        // Over 3600 seconds in 600 points, a 3-second clip would be 0.5 wide and is drawn 1.5.
        double barWidth = std::max(minimumBarWidth, width * span.duration / (end_ - lo_));
        (span.heard ? out.heardBars : out.bars).push_back({position(span.start, width), 0, barWidth, height});
    }
    out.markers.reserve(markers_.size());
    for (double at : markers_) out.markers.push_back({position(at, width), 0, markerWidth, height});
    return out;
}

std::string SyncMapChart::startText() const { return labels_.text(lo_); }
std::string SyncMapChart::endText() const { return labels_.text(end_); }

}  // namespace tallyhive
