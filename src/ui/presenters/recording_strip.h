#pragma once

#include <vector>

#include "session/session_doc.h"

namespace tallyhive {

// The strip of one camera's recordings so far in the live view: the session from its start to now
// (at least a minute), everything clamped into it.
struct RecordingStrip {
    struct Shape {
        enum class Fill { open, finished, scan, marker };
        Fill fill = Fill::finished;
        double x = 0, width = 0;  // full height of the strip
        bool operator==(const Shape&) const = default;
    };

    double origin = 0;  // the session's start
    double span = 60;   // the larger of 60 s and now − origin
    struct Recording {
        double start = 0;
        double end = 0;
        bool open = false;
        bool operator==(const Recording&) const = default;
    };
    std::vector<Recording> recordings;
    std::vector<double> scans;
    std::vector<double> markers;

    static constexpr double height = 16;

    RecordingStrip() = default;
    // The strip of `camera` in `doc` at `now`; a recording still open ends at `now`.
    RecordingStrip(const SessionDoc& doc, const Uuid& camera, double now);

    // x of time `t` in a strip `width` wide.
    double position(double t, double width) const;
    // The shapes over the grey ground, in drawing order: recordings, scans, markers.
    std::vector<Shape> shapes(double width) const;

    bool operator==(const RecordingStrip&) const = default;
};

}  // namespace tallyhive
