/*
 * Picks the placed clips out of a camera's plan and hashes a whole plan.
 */
#include "syncmap/camera_plan.h"

namespace tallyhive {

std::vector<PlacedClip> CameraPlan::placed() const {
    std::vector<PlacedClip> found;
    for (const PlacedClip& clip : clips)
        if (clip.start) found.push_back(clip);
    return found;
}

}  // namespace tallyhive

size_t std::hash<tallyhive::CameraPlan>::operator()(const tallyhive::CameraPlan& plan) const noexcept {
    size_t h = std::hash<tallyhive::Uuid>{}(plan.camera.id);
    // The multiplication before each XOR makes the order of clips count, as it does in operator==.
    for (const tallyhive::PlacedClip& clip : plan.clips) h = h * 1000003u ^ std::hash<tallyhive::PlacedClip>{}(clip);
    for (const std::string& warning : plan.warnings) h = h * 1000003u ^ std::hash<std::string>{}(warning);
    return h;
}
