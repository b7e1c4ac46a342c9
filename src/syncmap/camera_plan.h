#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/camera.h"
#include "syncmap/placed_clip.h"

namespace tallyhive {

// Every media file of one camera's folder, placed or not, and the camera's warnings.
struct CameraPlan {
    Camera camera;
    std::vector<PlacedClip> clips;  // in planning order
    std::vector<std::string> warnings = {};  // may be left out when constructing

    // The clips that have a start, in the order of `clips`.
    std::vector<PlacedClip> placed() const;

    bool operator==(const CameraPlan&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::CameraPlan> {
    // Equal cameras have equal ids, so the id stands for the whole camera record.
    size_t operator()(const tallyhive::CameraPlan& plan) const noexcept;
};
