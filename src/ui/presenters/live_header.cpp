/*
 * Builds the live view's header for the moment `now`. The device count and the rolling count come
 * from the same list of active cameras, so a camera outside it counts in neither.
 */
#include "ui/presenters/live_header.h"

#include "time/master_time.h"
#include "session/counted.h"

namespace tallyhive {

LiveHeader liveHeader(const SessionDoc& doc, double now, int64_t linkedPhones, bool clockSynced) {
    const std::vector<Camera> cameras = doc.activeCameras();
    LiveHeader header;
    header.summary = doc.fps.label() + " FPS / " + counted(static_cast<int64_t>(cameras.size()), "DEVICE") + " / " +
                     counted(linkedPhones, "PHONE") + " LINKED / CLOCK " + (clockSynced ? "SYNCED" : "LAPTOP TIME");
    header.timecode = MasterTime::timeOfDay(now, doc.fps, doc.timeZone()).string();
    int64_t rolling = 0;
    for (const Camera& camera : cameras)
        if (doc.isRolling(camera.id)) ++rolling;
    // One rolling camera is enough to replace the elapsed time with the count and turn the tone
    // red.
    if (rolling == 0) {
        header.status = "RUNNING " + MasterTime::clock(now - doc.startedAt);
        header.statusTone = Tone::secondary;
    } else {
        header.status = std::to_string(rolling) + " ROLLING";
        header.statusTone = Tone::recRed;
    }
    return header;
}

}  // namespace tallyhive
