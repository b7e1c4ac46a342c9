#pragma once

#include <optional>

#include "session/uuid.h"

namespace tallyhive {

// One recording derived from a camera's events; never stored.
struct LoggedClip {
    Uuid id;  // the recStart that opened it
    Uuid cameraID;
    double start = 0;
    std::optional<double> end;  // absent while still recording
    bool openEnded = false;     // closed by a lost link, so the camera may have recorded longer

    double duration(double now) const { return end.value_or(now) - start; }

    bool operator==(const LoggedClip&) const = default;
};

}  // namespace tallyhive
