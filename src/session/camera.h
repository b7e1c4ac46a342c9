#pragma once

#include <string>

#include "session/uuid.h"

namespace tallyhive {

// A camera or sound recorder of a session.
struct Camera {
    enum class Kind { camera, recorder };
    // How the operator's phone follows the device: a `bluetooth` camera by its logged events, the
    // others by their timecode scans.
    enum class Link { bluetooth, wifi, scan };

    Uuid id;
    Kind kind = Kind::camera;
    std::string name;
    std::string model;
    Link link = Link::bluetooth;
    std::string address;  // carried through unchanged
    std::string ownerID;
    std::string ownerName;
    std::string note;
    // A removed camera stays in the log so that combining logs cannot bring it back.
    bool removed = false;
    // When this record last changed; the newer record wins when logs are combined. 0 when never set.
    double updatedAt = 0;

    // A new camera with a fresh id and every other field at its default.
    static Camera create(std::string name, Link link);

    bool operator==(const Camera&) const = default;
};

}  // namespace tallyhive
