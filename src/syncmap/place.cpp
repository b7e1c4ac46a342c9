#include "syncmap/place.h"

#include "time/timecode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tallyhive::SyncMap {
namespace {

// Beyond this many days from the reference a clip jumps by whole days at once. Stepping day by day
// would take as long as the distance is large, and a step of one day cannot move a number so large
// that its spacing exceeds a day. Real clips are never this far off, so they keep the step-by-step
// arithmetic exactly.
constexpr double kSteppedDays = 4096;

double nearReference(double y, double reference, double day) {
    if (!std::isfinite(y) || !std::isfinite(reference) || !(day > 0)) return y;
    const double half = day * 0.5;
    for (int jump = 0; jump < 4 && std::fabs(y - reference) > kSteppedDays * day; ++jump)
        y -= std::trunc((y - reference) / day) * day;
    while (half < y - reference) {
        double next = y - day;
        if (next == y) return y;
        y = next;
    }
    while (half < reference - y) {
        double next = y + day;
        if (next == y) return y;
        y = next;
    }
    return y;
}

}  // namespace

void AnchorIndex::Spread::include(double offset, bool first) {
    if (first) {
        smallest = largest = offset;
        return;
    }
    smallest = std::min(smallest, offset);
    largest = std::max(largest, offset);
}

AnchorIndex::Point AnchorIndex::record(const Anchor& anchor) {
    Point point{anchor.position(rate_), anchor.clockOffset(rate_), anchor.at};
    const bool first = anchors_.empty();
    const double firstOffset = first ? point.offset : anchors_.front().clockOffset(rate_);
    offsets_.include(point.offset, first);
    offsetsAcrossDays_.include(nearReference(point.offset, firstOffset, anchor.dayLength(rate_)), first);
    anchors_.push_back(anchor);
    return point;
}

AnchorIndex::AnchorIndex(const std::vector<Anchor>& anchors, const FrameRate& rate) : rate_(rate) {
    anchors_.reserve(anchors.size());
    sorted_.reserve(anchors.size());
    for (const Anchor& anchor : anchors) sorted_.push_back(record(anchor));
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Point& a, const Point& b) { return a.position < b.position; });
    for (size_t i = 0; i < anchors_.size(); ++i)
        if (!std::isnan(anchors_[i].created)) byCreated_.emplace_back(anchors_[i].created, i);
    std::sort(byCreated_.begin(), byCreated_.end());
}

void AnchorIndex::add(const Anchor& anchor) {
    if (!std::isnan(anchor.created)) {
        const std::pair<double, size_t> entry{anchor.created, anchors_.size()};
        byCreated_.insert(std::upper_bound(byCreated_.begin(), byCreated_.end(), entry), entry);
    }
    Point point = record(anchor);
    // After every equal position, so the sort stays stable.
    auto at = std::upper_bound(sorted_.begin(), sorted_.end(), point.position,
                               [](double position, const Point& p) { return position < p.position; });
    sorted_.insert(at, point);
}

bool AnchorIndex::isConsistent() const { return anchors_.empty() || offsets_.within2s(); }

bool AnchorIndex::runsFree() const { return anchors_.empty() || offsetsAcrossDays_.within2s(); }

double AnchorIndex::place(double x, double day, bool consistent, std::optional<double> created) const {
    if (anchors_.empty()) return x;
    double offset = 0;
    double reference = 0;
    if (consistent) {
        const Point& first = sorted_.front();
        if (!(x > first.position)) {
            offset = first.offset;
            reference = first.at;
        } else {
            auto next = std::lower_bound(sorted_.begin(), sorted_.end(), x,
                                         [](const Point& p, double value) { return p.position < value; });
            if (next == sorted_.end()) {
                offset = sorted_.back().offset;
                reference = sorted_.back().at;
            } else {
                const Point& prev = *(next - 1);
                double f = prev.position < next->position ? (x - prev.position) / (next->position - prev.position) : 0;
                offset = prev.offset + f * (next->offset - prev.offset);
                reference = f < 0.5 ? prev.at : next->at;
            }
        }
    } else if (created) {
        const Anchor& nearest = createdNearest(*created);
        offset = nearest.clockOffset(rate_);
        reference = nearest.at;
    } else {
        offset = sorted_.back().offset;
        reference = sorted_.back().at;
    }
    return nearReference(x + offset, reference, day);
}

const Anchor& AnchorIndex::createdNearest(double created) const {
    // The first anchor wins unless another is strictly nearer; nothing is nearer than a distance that
    // is not a number, and every anchor is as far from a creation time that is not finite.
    const double firstDistance = std::fabs(created - anchors_.front().created);
    if (!std::isfinite(created) || std::isnan(firstDistance)) return anchors_.front();
    double best = firstDistance;
    size_t bestPlace = 0;
    auto weigh = [&](const std::pair<double, size_t>& entry) {
        const double d = std::fabs(created - entry.first);
        if (d < best || (d == best && entry.second < bestPlace)) {
            best = d;
            bestPlace = entry.second;
        }
    };
    // On either side of `created` the distance grows, never shrinks, with the creation time's distance
    // from it, rounding and all: the nearest on each side are the run next to it.
    const auto later = std::lower_bound(byCreated_.begin(), byCreated_.end(), std::pair<double, size_t>{created, 0});
    if (later != byCreated_.end()) {
        const double nearestLater = std::fabs(created - later->first);
        for (auto it = later; it != byCreated_.end() && std::fabs(created - it->first) == nearestLater; ++it) weigh(*it);
    }
    if (later != byCreated_.begin()) {
        const double nearestEarlier = std::fabs(created - std::prev(later)->first);
        for (auto it = std::prev(later); std::fabs(created - it->first) == nearestEarlier; --it) {
            weigh(*it);
            if (it == byCreated_.begin()) break;
        }
    }
    return anchors_[bestPlace];
}

bool isConsistent(const std::vector<Anchor>& anchors, const FrameRate& rate) {
    return AnchorIndex(anchors, rate).isConsistent();
}

double place(double x, const std::vector<Anchor>& anchors, const FrameRate& rate, bool consistent,
             std::optional<double> created) {
    return AnchorIndex(anchors, rate).place(x, timecodeDayLength(rate), consistent, created);
}

}  // namespace tallyhive::SyncMap
