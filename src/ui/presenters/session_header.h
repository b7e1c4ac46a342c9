#pragma once

#include <filesystem>
#include <string>

#include "session/session_doc.h"

namespace tallyhive {

// "SESSION / 1 LOG", "SESSION / 2 LOGS".
std::string logCountLine(int logCount);

// `dateText` (the session's start as "12 MAR 2025 / 09:41"), then rate, devices and markers:
// "12 MAR 2025 / 09:41 / 25 FPS / 3 DEVICES / 1 MARKER".
std::string sessionSummaryLine(const std::string& dateText, const SessionDoc& doc);

// "LOG SAVED / " + the folder holding the file + "/" + the file name.
std::string savedLine(const std::filesystem::path& file);

// "SYNC MAP SAVED / " + the folder holding the exported file + "/" + the file name.
std::string exportedLine(const std::filesystem::path& file);

}  // namespace tallyhive
