#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "session/camera.h"
#include "session/session_doc.h"

namespace tallyhive {

// A camera of the session and the folder its card was copied to, as "--camera CAM=FOLDER" names it.
struct CameraChoice {
    Camera camera;
    std::filesystem::path folder;

    // Resolves each CAM=FOLDER against the session's active cameras: CAM is a camera's id (either
    // letter case) or its name, as written or in any letter case; a name as written wins over names
    // that differ from it only in case, which are otherwise ambiguous. A name holding "=" is found too: the first "=" after which
    // the left side names a camera splits the text. The result is in session order. Throws
    // CommandError::usage (for `command`) for a text without "=", an empty CAM or FOLDER, a CAM
    // that names no active camera or more than one, or a camera given twice; the message lists the
    // active cameras with their ids.
    static std::vector<CameraChoice> resolve(const std::string& command, const SessionDoc& doc,
                                             std::span<const std::string> given);

    // The session's active cameras, a line each with name and id, under a heading line.
    static std::string activeCameras(const SessionDoc& doc);
};

}  // namespace tallyhive
