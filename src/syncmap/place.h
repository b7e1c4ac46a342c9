#pragma once

#include <optional>
#include <vector>

#include "syncmap/anchor.h"
#include "time/frame_rate.h"

namespace tallyhive::SyncMap {

// True when every anchor's clock offset at `rate` lies within less than 2 s of every other's: the
// camera's timecode ran free with the clock. An empty list is consistent.
bool isConsistent(const std::vector<Anchor>& anchors, const FrameRate& rate);

// The session time of a clip whose start timecode is `x` seconds since midnight at `rate`, through
// `anchors` (interpolating between them when `consistent`, else through the one created nearest to
// `created`), within half a timecode day of the anchor it went by. With no anchors at all there is
// nothing to convert through and `x` comes back unchanged.
double place(double x, const std::vector<Anchor>& anchors, const FrameRate& rate, bool consistent,
             std::optional<double> created);

// One camera's anchors sorted once at one rate, so that placing many clips costs a search each
// rather than a sort each. Anchors may be added; they count as coming after the earlier ones.
class AnchorIndex {
public:
    explicit AnchorIndex(const FrameRate& rate) : rate_(rate) {}
    AnchorIndex(const std::vector<Anchor>& anchors, const FrameRate& rate);

    void add(const Anchor& anchor);
    bool empty() const { return anchors_.empty(); }
    size_t size() const { return anchors_.size(); }
    const std::vector<Anchor>& anchors() const { return anchors_; }

    bool isConsistent() const;
    double place(double x, bool consistent, std::optional<double> created) const;

private:
    struct Point {
        double position;
        double offset;
        double at;
    };

    FrameRate rate_;
    std::vector<Anchor> anchors_;  // in the order given
    std::vector<Point> sorted_;    // by position, equal positions in the order given
    double smallestOffset_ = 0;
    double largestOffset_ = 0;
};

}  // namespace tallyhive::SyncMap
