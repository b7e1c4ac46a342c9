#pragma once

#include <string>
#include <vector>

#include "export/frame_labels.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

// The at-a-glance picture of a sync map: one lane per camera plan with a bar per placed clip, a thin
// line per marker, and the time-of-day timecode of both ends underneath. Pure geometry, in points;
// the window's chart item and the command line's SVG both draw from it.
class SyncMapChart {
public:
    // Layout constants of the picture, in points.
    static constexpr double padding = 14;
    static constexpr double rowSpacing = 6;
    static constexpr double nameWidth = 70;
    static constexpr double nameGap = 10;
    static constexpr double laneHeight = 18;
    static constexpr double nameFontSize = 9;
    static constexpr double axisFontSize = 8;
    static constexpr double minimumBarWidth = 1.5;
    static constexpr double markerWidth = 1;

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Lane {
        std::string name;
        std::vector<Rect> bars;       // ink, in placed order
        std::vector<Rect> heardBars;  // clips placed by their sound (AUDIO), in Palette::heard
        std::vector<Rect> markers;    // red, drawn over the bars
    };

    SyncMapChart(const SessionDoc& doc, const std::vector<CameraPlan>& plans);

    // The time range: `lo` is the earlier of the session start and the first placed clip, `end` at
    // least a minute later, so the range is never empty.
    double lo() const { return lo_; }
    double end() const { return end_; }
    size_t laneCount() const { return lanes_.size(); }
    // Whether any clip was placed by its sound: then the picture says what its colour means.
    bool anyHeard() const { return anyHeard_; }

    // Horizontal position of session time `t` in a lane `width` wide; times outside fall outside.
    double position(double t, double width) const { return width * (t - lo_) / (end_ - lo_); }
    // One lane's shapes for a lane of `width` × `height`, with y relative to the lane's top.
    Lane lane(size_t index, double width, double height = laneHeight) const;

    // Time-of-day timecode of `lo` and `end` at the session's rate and zone, read at the frames the
    // export puts them on.
    std::string startText() const;
    std::string endText() const;

private:
    struct Span {
        double start, duration;
        bool heard;
    };
    struct PlanLane {
        std::string name;
        std::vector<Span> spans;
    };
    double lo_ = 0, end_ = 60;
    FrameLabels labels_;
    std::vector<PlanLane> lanes_;
    std::vector<double> markers_;
    bool anyHeard_ = false;
};

}  // namespace tallyhive
