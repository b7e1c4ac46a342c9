/*
 * Derives the state of each camera from the stored events on every call, with nothing cached. A
 * start is paired with the next stop or lost link of the same camera, and both the rolling state
 * and the status line build on that pairing. The walks take the events as they stand, so these
 * must be in time order. Ending the log adds lost-link events, which close the recordings still
 * open.
 */
#include "session/session_doc.h"

#include "session/uuid_index.h"
#include "time/master_time.h"

namespace tallyhive {

// Starts at 10 and 12, a stop at 20 and a lost link at 25 give one clip from 10 to 20: the second
// start falls inside the open recording, and the lost link finds none open.
std::vector<LoggedClip> SessionDoc::clips(const Uuid& cameraID) const {
    std::vector<LoggedClip> found;
    const SyncEvent* open = nullptr;  // the first start wins until its recording closes
    for (const SyncEvent& event : events) {
        if (event.cameraID != cameraID) continue;
        switch (event.kind) {
            case SyncEvent::Kind::recStart:
                if (!open) open = &event;
                break;
            case SyncEvent::Kind::recStop:
            case SyncEvent::Kind::linkLost:
                if (open) {
                    found.push_back({open->id, cameraID, open->at, event.at, event.kind == SyncEvent::Kind::linkLost});
                    open = nullptr;
                }
                break;
            case SyncEvent::Kind::tcScan:
            case SyncEvent::Kind::marker:
                break;
        }
    }
    if (open) found.push_back({open->id, cameraID, open->at, std::nullopt, false});
    return found;
}

std::vector<SyncEvent> SessionDoc::scans(const Uuid& cameraID) const {
    std::vector<SyncEvent> found;
    for (const SyncEvent& event : events)
        if (event.cameraID == cameraID && event.kind == SyncEvent::Kind::tcScan) found.push_back(event);
    return found;
}

// Only the last clip can lack an end, since clips adds an open one after all the closed ones.
bool SessionDoc::isRolling(const Uuid& cameraID) const {
    auto recordings = clips(cameraID);
    return !recordings.empty() && !recordings.back().end;
}

CameraStatus SessionDoc::summary(const Camera& camera, double now) const {
    auto recordings = clips(camera.id);
    if (!recordings.empty() && !recordings.back().end)
        return {"ROLLING " + MasterTime::clock(now - recordings.back().start), true, false};

    // These two links are judged by their scans alone, so the lost-link warning below is for other
    // links.
    if (camera.link == Camera::Link::wifi || camera.link == Camera::Link::scan) {
        auto found = scans(camera.id);
        if (found.empty()) return {"SCAN NEEDED", false, true};
        return {"TC LOCKED " + MasterTime::clock(now - found.back().at) + " AGO", false, false};
    }

    // Walks back to the camera's latest event other than a scan; a stop or marker after a lost
    // link hides the warning.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->cameraID != camera.id || event->kind == SyncEvent::Kind::tcScan) continue;
        if (event->kind == SyncEvent::Kind::linkLost) return {"LINK LOST / USING TIMECODE", false, true};
        break;
    }
    return {"STANDBY", false, false};
}

bool SessionDoc::finish(std::string_view deviceID, double t, bool forEveryone) {
    // Set before the early return, so a log that has already ended can still be ended for
    // everyone, though the result is then false.
    if (forEveryone && !endedForAll) endedForAll = t;
    if (endedAt) return false;

    // One walk over the events finds which of this device's cameras are still rolling.
    UuidIndex owned(cameras.size());
    std::vector<char> rolling;
    for (const Camera& camera : cameras)
        if (!camera.removed && camera.ownerID == deviceID)
            if (owned.insert(camera.id, static_cast<uint32_t>(rolling.size())).second) rolling.push_back(false);
    if (!rolling.empty()) {
        for (const SyncEvent& event : events) {
            if (!event.cameraID) continue;
            const uint32_t* slot = owned.find(*event.cameraID);
            if (!slot) continue;
            if (event.kind == SyncEvent::Kind::recStart)
                rolling[*slot] = true;
            else if (event.kind == SyncEvent::Kind::recStop || event.kind == SyncEvent::Kind::linkLost)
                rolling[*slot] = false;
        }
        for (const Camera& camera : cameras) {
            if (camera.removed || camera.ownerID != deviceID) continue;
            char& open = rolling[*owned.find(camera.id)];
            if (!open) continue;
            events.push_back(SyncEvent::create(SyncEvent::Kind::linkLost, t, camera.id));
            // A camera listed twice shares one slot, so clearing it prevents a second lost link.
            open = false;
        }
    }
    // The new events went on the end, but t need not be the latest time in the log.
    sortEvents(events);
    endedAt = t;
    return true;
}

}  // namespace tallyhive
