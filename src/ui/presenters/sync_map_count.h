#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "syncmap/camera_plan.h"
#include "ui/presenters/tone.h"

namespace tallyhive {

// The count over the sync map: how many of the camera plans' clips are placed.
struct SyncMapCount {
    int64_t placed = 0;
    int64_t total = 0;

    // The sync map block shows only when there is at least one clip.
    bool shown() const { return total > 0; }
    // "3 OF 7 CLIPS PLACED", "1 OF 1 CLIP PLACED".
    std::string text() const;
    // Secondary when every clip is placed, orange while any is not.
    Tone tone() const { return placed == total ? Tone::secondary : Tone::orange; }

    bool operator==(const SyncMapCount&) const = default;
};

SyncMapCount syncMapCount(const std::vector<CameraPlan>& plans);

}  // namespace tallyhive
