#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/session_logs.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

// What plan and export share: the logs opened and combined, and every camera given with --camera
// planned with the clips of its folder, in session order.
struct PlannedSession {
    SessionLogs logs;
    std::vector<CameraPlan> plans;

    // Prints the skipped files and the report lines on the console's error stream, checks every
    // folder before reading any, then reads them one after the other with a progress line. Throws
    // CommandError as the parts it uses do, and a usage error when no --camera is given.
    static PlannedSession make(const std::string& command, const Arguments& args, const Console& console);
};

// Prints what opening the logs skipped and what each further log added, on `console.err`.
void printOpeningNotes(const SessionLogs& logs, const Console& console);

}  // namespace tallyhive
