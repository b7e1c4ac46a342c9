#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "session/camera.h"
#include "session/logged_clip.h"
#include "session/missing_log.h"
#include "session/sync_event.h"
#include "session/uuid.h"
#include "time/frame_rate.h"
#include "time/time_zone.h"

namespace tallyhive {

// Why a session log could not be read. The only exception that leaves the session library. The
// reason alone ("\"fps\" is missing") is kept apart from the sentence that what() gives ("Not a
// session log: " and the reason), so that a caller that says "not a log" already can add only why;
// the kind of problem and where the bytes broke off are fields of their own, for a caller that
// words it for its user.
class SessionDecodeError : public std::runtime_error {
public:
    enum class Problem {
        field,        // an object with a session log's fields, one of them missing or wrong: see reason()
        empty,        // no bytes, or only blanks
        cutOff,       // JSON that ends before its last object, array or text closes: after cutAt() bytes
        notText,      // bytes that are not UTF-8 text (a media file, say)
        notJson,      // text that is not JSON
        notASession,  // JSON, but not an object holding any of a session log's fields
    };

    explicit SessionDecodeError(std::string reason, Problem problem = Problem::field, size_t cutAt = 0)
        : std::runtime_error("Not a session log: " + reason), reason_(std::move(reason)), problem_(problem), cutAt_(cutAt) {}
    const std::string& reason() const { return reason_; }
    Problem problem() const { return problem_; }
    // For cutOff: how many bytes there were.
    size_t cutAt() const { return cutAt_; }

private:
    std::string reason_;
    Problem problem_;
    size_t cutAt_;
};

// Why a session document could not be written: a time that is not a finite number.
class SessionEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status line of one camera in the live view.
struct CameraStatus {
    std::string text;
    bool rolling = false;
    bool warning = false;
    bool operator==(const CameraStatus&) const = default;
};

// One whole session: its identity, rate, devices and every logged event. The same JSON text is a
// session log file and a document on the peer link.
struct SessionDoc {
    Uuid id;
    std::string name;
    FrameRate fps;
    double startedAt = 0;
    std::optional<double> endedAt;  // when logging ended on the device that wrote this log
    std::optional<int64_t> zone;    // seconds east of UTC
    std::optional<std::string> ownerID;
    std::optional<double> endedForAll;
    std::vector<Camera> cameras;  // in the order they first became known
    std::vector<SyncEvent> events;
    // Phones whose final logs did not reach the laptop that saved this log, in the order it gave up.
    std::vector<MissingLog> missingLogs;

    static constexpr std::string_view fileExtension = "tallyhive";

    // A new session with a fresh id; `zone` is the device zone's offset at `startedAt`.
    static SessionDoc create(std::string name, FrameRate fps, double startedAt);

    // The log's own fields (identity, name, rate, times, zone, owner, missing logs) without its cameras
    // and events.
    SessionDoc header() const;
    std::vector<Camera> activeCameras() const;
    std::vector<SyncEvent> markers() const;
    // The zone of offset `zone` when present and valid, the device's zone otherwise.
    TimeZone timeZone() const;

    // --- JSON form ---
    // Compact JSON, keys in ascending order. Throws SessionEncodeError on a non-finite time. Bytes
    // of a text that are not UTF-8 are written as U+FFFD, so that what is written always reads back.
    std::string encoded() const;
    // The whole log or nothing: throws SessionDecodeError with the reason.
    // Unknown keys are ignored; a known key given twice fails. An integer field takes any whole
    // number up to 2^53 however it is spelled (25, 25.0, 2.5e1). Safe on any thread: each thread
    // keeps its own parser buffers (given back after a log of more than 16 MiB).
    static SessionDoc decode(std::string_view json);

    // --- Combining logs ---
    // Union by identity, newest camera record winning; a log of another session changes nothing.
    // An event id that `other` repeats is taken once. `other` may be this log itself.
    void merge(const SessionDoc& other);
    // As merge, but keeps this log's own endedAt.
    void mergeLive(const SessionDoc& other);
    // True when mergeLive(other) would leave this log unchanged; costs no copy of either log.
    bool covers(const SessionDoc& other) const;
    // What `other` adds to this log, one line per active camera of `other`, then markers. Call it
    // before merging.
    std::vector<std::string> report(const SessionDoc& other) const;
    // One line per phone of `missingLogs`: whose final log the laptop did not get, and what to add.
    std::vector<std::string> missingLogReport() const;

    // --- Queries ---
    // The camera's recordings in the order they close (a still open one last).
    std::vector<LoggedClip> clips(const Uuid& cameraID) const;
    // The camera's timecode scans in stored order.
    std::vector<SyncEvent> scans(const Uuid& cameraID) const;
    bool isRolling(const Uuid& cameraID) const;
    CameraStatus summary(const Camera& camera, double now) const;
    // Ends this device's logging at `t` (and the session for everyone when asked). True when this
    // call ended the log.
    bool finish(std::string_view deviceID, double t, bool forEveryone);

    bool operator==(const SessionDoc&) const = default;
};

// The order of a log's events: ascending `at`, ties by the text of their id. A total order even for
// a time that is not a number (after every number), so sorting never sees an inconsistent answer.
inline bool beforeByTimeAndId(double aAt, const Uuid& aId, double bAt, const Uuid& bId) {
    if (aAt < bAt) return true;
    if (bAt < aAt) return false;
    bool aNumber = !std::isnan(aAt), bNumber = !std::isnan(bAt);
    if (aNumber != bNumber) return aNumber;
    return aId < bId;  // Uuid order is the order of its upper-case text
}
inline bool eventBefore(const SyncEvent& a, const SyncEvent& b) { return beforeByTimeAndId(a.at, a.id, b.at, b.id); }
// Events in eventBefore order; stable.
void sortEvents(std::vector<SyncEvent>& events);

}  // namespace tallyhive
