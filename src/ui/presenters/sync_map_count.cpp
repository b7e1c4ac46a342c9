/*
 * Counts clips over all the plans given; a clip is placed when its start is set, so `placed` never
 * exceeds `total`, and no plans give zero for both.
 */
#include "ui/presenters/sync_map_count.h"

#include "session/counted.h"

namespace tallyhive {

std::string SyncMapCount::text() const {
    return countedOf(placed, total, "CLIP") + " PLACED";
}

SyncMapCount syncMapCount(const std::vector<CameraPlan>& plans) {
    SyncMapCount count;
    for (const CameraPlan& plan : plans) {
        count.total += static_cast<int64_t>(plan.clips.size());
        for (const PlacedClip& clip : plan.clips)
            if (clip.start) ++count.placed;
    }
    return count;
}

}  // namespace tallyhive
