#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/camera_choice.h"
#include "cli/console.h"
#include "cli/session_logs.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

// What plan and export share: the logs opened and combined, and every camera given with --camera
// planned with the clips of its folder, in session order. Made in two steps, so that a command can
// check its own options between them, before the folders are read.
struct PlannedSession {
    SessionLogs logs;
    std::vector<CameraChoice> choices;
    std::vector<CameraPlan> plans;
    // For each plan, the files of its folder that looked like clips but could not be read, and the
    // folders in it that could not be entered.
    std::vector<std::vector<std::string>> unreadable;
    std::vector<std::vector<std::string>> unreadableFolders;

    // Over every plan: the clips placed, and every file found, read or not.
    size_t placed() const;
    size_t found() const;

    // Opens the logs (a usage error when none is given), prints the skipped files and the report
    // lines on the console's error stream, resolves the --camera choices (a usage error when none
    // is given) and checks every folder before any is read. Throws CommandError as the parts it
    // uses do.
    static PlannedSession open(const std::string& command, const Arguments& args, const Console& console);

    // Reads the folders one after the other with a progress line and plans each camera; then,
    // unless `byEar` is false (--no-audio), places and checks the clips by their sound. Files that
    // could not be read are kept in `unreadable` and warned of in their camera's plan.
    void plan(const Console& console, bool byEar = true);
};

// Prints what opening the logs skipped and what each further log added, on `console.err`.
void printOpeningNotes(const SessionLogs& logs, const Console& console);

}  // namespace tallyhive
