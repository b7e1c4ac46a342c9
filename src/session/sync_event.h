#pragma once

#include <optional>
#include <string>

#include "session/uuid.h"

namespace tallyhive {

// One logged event; the same event logged on two devices has the same id.
struct SyncEvent {
    enum class Kind { recStart, recStop, tcScan, marker, linkLost };

    Uuid id;
    std::optional<Uuid> cameraID;  // absent for events of the whole session
    Kind kind = Kind::marker;
    double at = 0;                        // session clock
    std::optional<std::string> timecode;  // tcScan: the timecode read at `at`
    std::optional<std::string> label;     // marker: its text

    // A new event with a fresh id.
    static SyncEvent create(Kind kind, double at, std::optional<Uuid> cameraID = std::nullopt,
                            std::optional<std::string> timecode = std::nullopt,
                            std::optional<std::string> label = std::nullopt);

    bool operator==(const SyncEvent&) const = default;
};

}  // namespace tallyhive
