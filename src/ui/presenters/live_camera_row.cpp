#include "ui/presenters/live_camera_row.h"

#include "ui/presenters/card_subtitle.h"
#include "session/counted.h"

namespace tallyhive {

LiveCameraRow liveCameraRow(const SessionDoc& doc, const Camera& camera, double now) {
    const CameraStatus status = doc.summary(camera, now);
    const auto logged = static_cast<int64_t>(doc.clips(camera.id).size());
    LiveCameraRow row;
    row.name = camera.name;
    row.subtitle = liveSubtitle(camera);
    // A Bluetooth camera logs its recordings by itself, so its count means something even at zero.
    if (camera.link == Camera::Link::bluetooth || logged > 0) row.clipCount = counted(logged, "CLIP");
    row.status = status.text;
    row.rolling = status.rolling;
    row.statusTone = status.rolling ? Tone::recRed : status.warning ? Tone::orange : Tone::ink;
    return row;
}

}  // namespace tallyhive
