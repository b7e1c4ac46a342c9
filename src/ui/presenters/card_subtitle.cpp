/*
 * Builds a camera's one-line subtitles from parts that may be empty. The callers list the parts in
 * order and leave it to joined() to drop the empty ones.
 */
#include "ui/presenters/card_subtitle.h"

#include <vector>

#include "session/counted.h"

namespace tallyhive {
namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // The separator depends on what is already written, not on the index, so a skipped first
        // part leaves no leading " / ".
        if (!out.empty()) out += " / ";
        out += part;
    }
    return out;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string linkText(Camera::Link link) {
    switch (link) {
    case Camera::Link::bluetooth: return "BLUETOOTH";
    case Camera::Link::wifi: return "WI-FI";
    case Camera::Link::scan: return "TIMECODE SCAN";
    }
    return {};
}

}  // namespace

std::string deviceKind(const Camera& camera) {
    return camera.kind == Camera::Kind::recorder ? "SOUND RECORDER" : upperAscii(camera.model);
}

std::string cardSubtitle(const Camera& camera, int64_t logged, int64_t scans) {
    // With model "fx3", 3 logged, no scans and no owner this gives "FX3 / 3 LOGGED".
    std::string text = joined({deviceKind(camera), logged > 0 ? std::to_string(logged) + " LOGGED" : "",
                               scans > 0 ? counted(scans, "TIMECODE SCAN") : "", camera.ownerName});
    if (logged == 0 && scans == 0) return "NO LOG OR SCAN / " + text;
    return text;
}

std::string liveSubtitle(const Camera& camera) {
    return joined({deviceKind(camera), linkText(camera.link), camera.ownerName});
}

}  // namespace tallyhive
