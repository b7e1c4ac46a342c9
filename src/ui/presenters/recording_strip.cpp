/*
 * Turns one camera's log into times and then into rectangles for a strip of a given width. The
 * constructor copies the times out of the session document, so the later geometry calls need only
 * the strip itself.
 */
#include "ui/presenters/recording_strip.h"

#include <algorithm>

namespace tallyhive {

RecordingStrip::RecordingStrip(const SessionDoc& doc, const Uuid& camera, double now)
    : origin(doc.startedAt), span(std::max(60.0, now - doc.startedAt)) {
    // A clip without an end is marked open and ends at `now`, so its bar grows with each rebuild.
    for (const LoggedClip& clip : doc.clips(camera)) recordings.push_back({clip.start, clip.end.value_or(now), !clip.end});
    for (const SyncEvent& scan : doc.scans(camera)) scans.push_back(scan.at);
    // Markers belong to the session, so each camera's strip gets the same ones.
    for (const SyncEvent& marker : doc.markers()) markers.push_back(marker.at);
}

double RecordingStrip::position(double t, double width) const {
    // With origin 1000, span 120 and width 200, t = 1030 gives 0.25 and so x = 50.
    double fraction = (t - origin) / span;
    // A time that is not a number sits at the left edge rather than nowhere.
    if (!(fraction > 0)) fraction = 0;
    return width * std::min(1.0, fraction);
}

std::vector<RecordingStrip::Shape> RecordingStrip::shapes(double width) const {
    std::vector<Shape> out;
    out.reserve(recordings.size() + scans.size() + markers.size());
    for (const Recording& recording : recordings) {
        double x = position(recording.start, width);
        // Keeps a very short recording visible: one running from x 50 to 50.5 is drawn from 50 to
        // 52.
        double right = std::max(x + 2, position(recording.end, width));
        out.push_back({recording.open ? Shape::Fill::open : Shape::Fill::finished, x, right - x});
    }
    for (double at : scans) out.push_back({Shape::Fill::scan, position(at, width), 1.5});
    for (double at : markers) out.push_back({Shape::Fill::marker, position(at, width), 1});
    return out;
}

}  // namespace tallyhive
