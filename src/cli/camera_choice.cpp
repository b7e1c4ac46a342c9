/*
 * Pairs cameras with folders from the CAM=FOLDER texts of a command line. Each text is split at an
 * "=", its left side is looked up among the active cameras, and the folder goes into the slot with
 * that camera's index. The first text that cannot be settled throws, so a caller gets either every
 * pair or none.
 */
#include "cli/camera_choice.h"

#include <algorithm>
#include <optional>

#include "cli/caseless.h"
#include "cli/command_error.h"
#include "cli/text_table.h"
#include "cli/visible_text.h"

namespace tallyhive {
namespace {

// The cameras `key` names: by id, or by name as the session writes it; failing that, by name in
// any letter case, since a crew types "cam a" as readily as "CAM A".
std::vector<size_t> matches(const std::vector<Camera>& cameras, std::string_view key) {
    // Holds indexes into `cameras` rather than copies, because the caller uses them to pick a
    // folder slot.
    std::vector<size_t> found;
    std::optional<Uuid> id = Uuid::parse(key);
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i].name == key || (id && cameras[i].id == *id)) found.push_back(i);
    // With both "CAM A" and "Cam A" in the session, "CAM A" stops here with one match, while "cam
    // a" goes on and finds two.
    if (!found.empty()) return found;
    const std::string folded = caseless(key);
    for (size_t i = 0; i < cameras.size(); ++i)
        if (caseless(cameras[i].name) == folded) found.push_back(i);
    return found;
}

// "CAM A", "Cam A": the names of the cameras found, as the session writes them.
std::string namesOf(const std::vector<Camera>& cameras, const std::vector<size_t>& found) {
    std::string text;
    for (size_t i : found) text += (text.empty() ? "\"" : ", \"") + visible(cameras[i].name) + "\"";
    return text;
}

}  // namespace

std::string CameraChoice::activeCameras(const SessionDoc& doc) {
    const std::vector<Camera> cameras = doc.activeCameras();
    if (cameras.empty()) return "The session \"" + doc.name + "\" has no active cameras.";
    TextTable rows("  ", 3);
    for (const Camera& camera : cameras) rows.add({visible(camera.name), camera.id.string()});
    std::string text = "Active cameras of \"" + doc.name + "\" (name, then id):\n" + rows.text();
    text.pop_back();
    return text;
}

std::vector<CameraChoice> CameraChoice::resolve(const std::string& command, const SessionDoc& doc,
                                                std::span<const std::string> given) {
    const std::vector<Camera> cameras = doc.activeCameras();
    auto fail = [&](const std::string& what) {
        return CommandError::usage(command, what + "\n" + activeCameras(doc));
    };

    // An empty slot means no folder was given yet. That is how a repeat is noticed, and reading
    // the slots by index yields session order whatever order the texts came in.
    std::vector<std::optional<std::filesystem::path>> folders(cameras.size());
    for (const std::string& text : given) {
        // For a camera "A=B", the text "A=B=/x" fails at "A" and splits after "A=B". When no split
        // names a camera, the first "=" stands, and the error quotes what precedes it.
        size_t split = text.find('=');
        if (split == std::string::npos)
            throw CommandError::usage(command, "--camera needs CAM=FOLDER, as in --camera \"CAM A=/cards/CAM A\"; got \"" +
                                                   text + "\".");
        // A camera name may itself hold "=": take the first split whose left side names a camera.
        for (size_t at = split; at != std::string::npos; at = text.find('=', at + 1)) {
            if (!matches(cameras, std::string_view(text).substr(0, at)).empty()) {
                split = at;
                break;
            }
        }
        const std::string key = text.substr(0, split);
        const std::string folder = text.substr(split + 1);
        if (key.empty()) throw fail("--camera \"" + text + "\" names no camera before the \"=\".");
        if (folder.empty()) throw CommandError::usage(command, "--camera \"" + text + "\" names no folder after the \"=\".");

        std::vector<size_t> found = matches(cameras, key);
        if (found.empty()) throw fail("the session has no active camera \"" + key + "\".");
        // Identical names cannot be told apart by typing them more exactly, so only the id is
        // offered here; names that differ in case get the next message, which lists them.
        if (found.size() > 1 && cameras[found[0]].name == cameras[found[1]].name)
            throw fail("\"" + key + "\" names more than one camera; give the camera's id instead.");
        if (found.size() > 1)
            throw fail("\"" + key + "\" names more than one camera: " + namesOf(cameras, found) +
                       " differ only in letter case. Give the name as written here, or the camera's id.");
        size_t index = found.front();
        // Giving a camera once by id and once by name is caught too, since both lead to the same
        // index.
        if (folders[index]) throw CommandError::usage(command, "camera \"" + cameras[index].name + "\" is given more than once.");
        folders[index] = folder;
    }

    std::vector<CameraChoice> chosen;
    for (size_t i = 0; i < cameras.size(); ++i)
        if (folders[i]) chosen.push_back({cameras[i], *folders[i]});
    return chosen;
}

}  // namespace tallyhive
