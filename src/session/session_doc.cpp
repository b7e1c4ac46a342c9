/*
 * Creates cameras, events and sessions under fresh random ids, and gives filtered copies of a
 * session's contents. Combining logs matches records by these ids, so two records created from the
 * same arguments stay separate. Changing a returned list leaves the session as it was.
 */
#include "session/session_doc.h"

#include <algorithm>

namespace tallyhive {

Camera Camera::create(std::string name, Link link) {
    Camera camera;
    camera.id = Uuid::random();
    camera.name = std::move(name);
    camera.link = link;
    return camera;
}

SyncEvent SyncEvent::create(Kind kind, double at, std::optional<Uuid> cameraID, std::optional<std::string> timecode,
                            std::optional<std::string> label) {
    return SyncEvent{Uuid::random(), cameraID, kind, at, std::move(timecode), std::move(label)};
}

SessionDoc SessionDoc::create(std::string name, FrameRate fps, double startedAt) {
    SessionDoc doc;
    doc.id = Uuid::random();
    doc.name = std::move(name);
    doc.fps = fps;
    doc.startedAt = startedAt;
    // One offset is stored for the whole session, the one in force at its start, so the log keeps
    // that zone when it is opened on a device elsewhere.
    doc.zone = TimeZone::device().offsetAt(startedAt);
    return doc;
}

// Copied field by field so that the long lists are never copied. A new field of SessionDoc has to
// be added here by hand.
SessionDoc SessionDoc::header() const {
    SessionDoc header;
    header.id = id;
    header.name = name;
    header.fps = fps;
    header.startedAt = startedAt;
    header.endedAt = endedAt;
    header.zone = zone;
    header.ownerID = ownerID;
    header.endedForAll = endedForAll;
    header.missingLogs = missingLogs;
    return header;
}

std::vector<Camera> SessionDoc::activeCameras() const {
    std::vector<Camera> active;
    for (const Camera& camera : cameras)
        if (!camera.removed) active.push_back(camera);
    return active;
}

std::vector<SyncEvent> SessionDoc::markers() const {
    std::vector<SyncEvent> found;
    for (const SyncEvent& event : events)
        if (event.kind == SyncEvent::Kind::marker) found.push_back(event);
    return found;
}

TimeZone SessionDoc::timeZone() const {
    if (zone)
        if (auto fixed = TimeZone::fixed(*zone)) return *fixed;
    return TimeZone::device();
}

void sortEvents(std::vector<SyncEvent>& events) { std::stable_sort(events.begin(), events.end(), eventBefore); }

}  // namespace tallyhive
