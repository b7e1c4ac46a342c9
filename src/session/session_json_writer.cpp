/*
 * Turns a session document into one compact JSON object, appended piece by piece to a single
 * string through a JsonWriter. encoded() drives it: it writes the document's own members and hands
 * each camera and event to a helper that writes one complete object. Keys are fixed literals in
 * alphabetical order at every level, so a new member belongs at its sorted place. Absent optional
 * members are left out rather than written as null. A number that JSON cannot hold ends the whole
 * encoding with a SessionEncodeError.
 */
#include "session/json_writer.h"
#include "session/session_doc.h"

namespace tallyhive {
namespace {

// The returned words go out through raw() between quotes the caller writes, so they must hold
// nothing that needs escaping. The return after the switch covers a value outside the enumerators,
// for instance one cast from an integer.
const char* kindText(Camera::Kind kind) {
    switch (kind) {
        case Camera::Kind::camera: return "camera";
        case Camera::Kind::recorder: return "recorder";
    }
    return "camera";
}

const char* linkText(Camera::Link link) {
    switch (link) {
        case Camera::Link::bluetooth: return "bluetooth";
        case Camera::Link::wifi: return "wifi";
        case Camera::Link::scan: return "scan";
    }
    return "bluetooth";
}

const char* kindText(SyncEvent::Kind kind) {
    switch (kind) {
        case SyncEvent::Kind::recStart: return "recStart";
        case SyncEvent::Kind::recStop: return "recStop";
        case SyncEvent::Kind::tcScan: return "tcScan";
        case SyncEvent::Kind::marker: return "marker";
        case SyncEvent::Kind::linkLost: return "linkLost";
    }
    return "marker";
}

// JSON has no spelling for NaN or infinity, so a refusal by the writer becomes an exception.
// `what` begins the message and names the member at fault.
void number(JsonWriter& out, double value, const char* what) {
    if (!out.number(value)) throw SessionEncodeError(std::string(what) + " is not a finite number");
}

void writeCamera(JsonWriter& out, const Camera& camera) {
    out.raw("{\"address\":");
    out.string(camera.address);
    out.raw(",\"id\":");
    out.uuid(camera.id);
    out.raw(",\"kind\":\"");
    out.raw(kindText(camera.kind));
    out.raw("\",\"link\":\"");
    out.raw(linkText(camera.link));
    out.raw("\",\"model\":");
    out.string(camera.model);
    out.raw(",\"name\":");
    out.string(camera.name);
    out.raw(",\"note\":");
    out.string(camera.note);
    out.raw(",\"ownerID\":");
    out.string(camera.ownerID);
    out.raw(",\"ownerName\":");
    out.string(camera.ownerName);
    out.raw(",\"removed\":");
    out.boolean(camera.removed);
    out.raw(",\"updatedAt\":");
    number(out, camera.updatedAt, "A camera's updatedAt");
    out.raw('}');
}

void writeEvent(JsonWriter& out, const SyncEvent& event) {
    out.raw("{\"at\":");
    number(out, event.at, "An event's time");
    // Leaving the key out keeps an event of the whole session distinct from one tied to a camera.
    if (event.cameraID) {
        out.raw(",\"cameraID\":");
        out.uuid(*event.cameraID);
    }
    out.raw(",\"id\":");
    out.uuid(event.id);
    out.raw(",\"kind\":\"");
    out.raw(kindText(event.kind));
    out.raw('"');
    if (event.label) {
        out.raw(",\"label\":");
        out.string(*event.label);
    }
    if (event.timecode) {
        out.raw(",\"timecode\":");
        out.string(*event.timecode);
    }
    out.raw('}');
}

}  // namespace

std::string SessionDoc::encoded() const {
    std::string text;
    // Typical records are about this long; one allocation for most documents.
    text.reserve(256 + name.size() + cameras.size() * 320 + events.size() * 140);
    JsonWriter out(text);
    out.raw("{\"cameras\":[");
    for (size_t i = 0; i < cameras.size(); ++i) {
        // The comma goes before every element but the first, so an empty list comes out as [] and
        // none has a trailing comma.
        if (i) out.raw(',');
        writeCamera(out, cameras[i]);
    }
    out.raw(']');
    // Each optional block brings its own leading comma. That works because "cameras" is always
    // written before it.
    if (endedAt) {
        out.raw(",\"endedAt\":");
        number(out, *endedAt, "endedAt");
    }
    if (endedForAll) {
        out.raw(",\"endedForAll\":");
        number(out, *endedForAll, "endedForAll");
    }
    out.raw(",\"events\":[");
    for (size_t i = 0; i < events.size(); ++i) {
        if (i) out.raw(',');
        writeEvent(out, events[i]);
    }
    out.raw("],\"fps\":{\"ntsc\":");
    out.boolean(fps.ntsc);
    out.raw(",\"timebase\":");
    out.integer(fps.timebase);
    out.raw("},\"id\":");
    out.uuid(id);
    // Unlike cameras and events, which appear even as empty arrays, this key is present only when
    // there is something to list.
    if (!missingLogs.empty()) {
        out.raw(",\"missingLogs\":[");
        for (size_t i = 0; i < missingLogs.size(); ++i) {
            const MissingLog& missing = missingLogs[i];
            if (i) out.raw(',');
            out.raw("{\"at\":");
            number(out, missing.at, "missingLogs.at");
            out.raw(",\"device\":");
            out.string(missing.device);
            out.raw(",\"name\":");
            out.string(missing.name);
            out.raw(",\"page\":");
            out.boolean(missing.page);
            out.raw('}');
        }
        out.raw(']');
    }
    out.raw(",\"name\":");
    out.string(name);
    if (ownerID) {
        out.raw(",\"ownerID\":");
        out.string(*ownerID);
    }
    out.raw(",\"startedAt\":");
    number(out, startedAt, "startedAt");
    if (zone) {
        out.raw(",\"zone\":");
        out.integer(*zone);
    }
    out.raw('}');
    // Reached only when every number was accepted; after a throw the partial text is destroyed
    // with the stack frame.
    return text;
}

}  // namespace tallyhive
