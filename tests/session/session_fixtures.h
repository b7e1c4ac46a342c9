#pragma once

// Shared by the session tests: readable printing of ids and a seeded generator of related logs.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "session/session_doc.h"
#include "support/printers.h"

namespace tallyhive {

inline void PrintTo(const Uuid& id, std::ostream* os) { *os << id.string(); }

inline Uuid uuidOf(const char* text) { return *Uuid::parse(text); }

// A fixed id whose text sorts by `n` (the last digits), for readable orders.
inline Uuid numberedId(unsigned n) {
    Uuid id;
    id.bytes[15] = static_cast<uint8_t>(n & 0xFF);
    id.bytes[14] = static_cast<uint8_t>(n >> 8);
    id.bytes[0] = 0xA0;
    return id;
}

// Logs of one session as several phones would hold them: each sees part of the events, in time
// order or not, holds its own version of some camera records, and may have ended.
class SessionFamily {
public:
    explicit SessionFamily(uint64_t seed, size_t cameraCount = 4, size_t eventCount = 60) : random_(seed) {
        id_ = randomId();
        for (size_t i = 0; i < cameraCount; ++i) {
            Camera camera;
            camera.id = randomId();
            camera.name = "CAM " + std::to_string(i);
            camera.link = static_cast<Camera::Link>(i % 3);
            camera.kind = i % 4 == 3 ? Camera::Kind::recorder : Camera::Kind::camera;
            camera.ownerID = "PHONE-" + std::to_string(i % 2);
            cameras_.push_back(camera);
        }
        double t = 1700000000;
        for (size_t i = 0; i < eventCount; ++i) {
            if (pick(4)) t += static_cast<double>(pick(5000)) / 100.0;  // some events share a time
            SyncEvent event;
            event.id = randomId();
            event.at = t;
            event.kind = static_cast<SyncEvent::Kind>(pick(5));
            if (event.kind != SyncEvent::Kind::marker || pick(2)) event.cameraID = cameras_[pick(cameras_.size())].id;
            if (event.kind == SyncEvent::Kind::tcScan) event.timecode = "10:00:0" + std::to_string(pick(10)) + ":00";
            if (event.kind == SyncEvent::Kind::marker) event.label = "Marker " + std::to_string(i);
            events_.push_back(event);
        }
    }

    SessionDoc log() {
        SessionDoc doc;
        doc.id = id_;
        doc.name = "Shoot";
        doc.fps = {25, false};
        doc.startedAt = 1700000000;
        if (pick(2)) doc.zone = 3600;
        if (pick(2)) doc.ownerID = "PHONE-" + std::to_string(pick(3));
        if (pick(2)) doc.endedAt = 1700000000 + static_cast<double>(pick(4)) * 1000;
        if (pick(3) == 0) doc.endedForAll = 1700000000 + static_cast<double>(pick(4)) * 1000;
        for (const Camera& base : cameras_) {
            if (pick(3) == 0) continue;
            Camera camera = base;
            camera.updatedAt = static_cast<double>(pick(4));
            if (pick(2)) camera.name = base.name + " v" + std::to_string(camera.updatedAt);
            camera.removed = pick(5) == 0;
            doc.cameras.push_back(camera);
        }
        std::shuffle(doc.cameras.begin(), doc.cameras.end(), random_);
        for (const SyncEvent& base : events_) {
            if (pick(2)) continue;
            SyncEvent event = base;
            if (pick(10) == 0) event.label = "edited";  // the same event with other contents
            doc.events.push_back(event);
        }
        if (pick(4) == 0) std::shuffle(doc.events.begin(), doc.events.end(), random_);
        return doc;
    }

    // A log of another session altogether.
    SessionDoc stranger() {
        SessionDoc doc = log();
        doc.id = randomId();
        return doc;
    }

    size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }

private:
    Uuid randomId() {
        Uuid id;
        for (size_t i = 0; i < 16; i += 8) {
            uint64_t bits = random_();
            std::memcpy(id.bytes.data() + i, &bits, 8);
        }
        return id;
    }

    std::mt19937_64 random_;
    Uuid id_;
    std::vector<Camera> cameras_;
    std::vector<SyncEvent> events_;
};

}  // namespace tallyhive
