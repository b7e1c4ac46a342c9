#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "syncmap/anchor.h"
#include "time/frame_rate.h"

namespace tallyhive::SyncMap {

// True when every anchor's clock offset at `rate` lies within less than 2 s of every other's, so that
// one offset, interpolated, fits them all. An empty list is consistent.
bool isConsistent(const std::vector<Anchor>& anchors, const FrameRate& rate);

// The session time of a clip whose start timecode is `x` seconds since midnight at `rate`, through
// `anchors` (interpolating between them when `consistent`, else through the one created nearest to
// `created`), within half a day of the rate's non-drop timecode of the anchor it went by. With no
// anchors at all there is nothing to convert through and `x` comes back unchanged.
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

    // The offsets agree as they stand: one interpolated offset fits every clip.
    bool isConsistent() const;
    // The offsets agree once each is moved by whole days of its own timecode: the camera's timecode ran
    // free with the clock, also where its anchors lie on both sides of midnight.
    bool runsFree() const;
    // `x` and `day` as StartTimecode gives them; the result lies within half of `day` of the session time
    // of the anchor it went by.
    double place(double x, double day, bool consistent, std::optional<double> created) const;

private:
    struct Point {
        double position;
        double offset;
        double at;
    };
    struct Spread {
        double smallest = 0;
        double largest = 0;
        void include(double offset, bool first);
        bool within2s() const { return largest - smallest < 2.0; }
    };

    // Keeps `anchor` in the given order and in both spreads; its point is for the caller to sort in.
    Point record(const Anchor& anchor);
    // The first anchor, in the given order, created nearest to `created`.
    const Anchor& createdNearest(double created) const;

    FrameRate rate_;
    std::vector<Anchor> anchors_;  // in the order given
    std::vector<Point> sorted_;    // by position, equal positions in the order given
    // (created, place in anchors_) of the anchors whose creation time is a number, by creation time
    // and then place: the nearest is found by a search, not by weighing every anchor for every clip.
    std::vector<std::pair<double, size_t>> byCreated_;
    Spread offsets_;
    Spread offsetsAcrossDays_;  // each moved to within half a day of the first anchor's offset
};

}  // namespace tallyhive::SyncMap
