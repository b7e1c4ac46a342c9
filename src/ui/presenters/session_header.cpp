#include "ui/presenters/session_header.h"

#include "session/counted.h"

namespace tallyhive {

std::string logCountLine(int logCount) { return "SESSION / " + counted(logCount, "LOG"); }

std::string sessionSummaryLine(const std::string& dateText, const SessionDoc& doc) {
    return dateText + " / " + doc.fps.label() + " FPS / " +
           counted(static_cast<int64_t>(doc.activeCameras().size()), "DEVICE") + " / " +
           counted(static_cast<int64_t>(doc.markers().size()), "MARKER");
}

namespace {

// The folder holding `file` and the file's name.
std::string folderAndName(const std::filesystem::path& file) {
    std::string folder = file.parent_path().filename().string();
    // A file in the root folder has no folder name to show.
    if (folder.empty()) folder = file.parent_path().string();
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + file.filename().string();
}

}  // namespace

std::string savedLine(const std::filesystem::path& file) { return "LOG SAVED / " + folderAndName(file); }

std::string exportedLine(const std::filesystem::path& file) { return "SYNC MAP SAVED / " + folderAndName(file); }

}  // namespace tallyhive
