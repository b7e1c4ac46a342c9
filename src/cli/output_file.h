#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/camera_choice.h"
#include "cli/session_logs.h"
#include "syncmap/camera_plan.h"

namespace tallyhive {

namespace OutputFile {

// "-": the data goes to standard output instead of a file.
inline constexpr std::string_view standardOutput = "-";

// Where `target` points: itself, or `proposedName` inside it when it is an existing folder.
std::string resolve(const std::string& target, const std::string& proposedName);

// A file name from a session name, as a save dialog would propose it: a slash or a control
// character becomes "-", and an empty name becomes "Untitled".
std::string fileName(std::string_view sessionName, std::string_view suffix);

// One file a command writes: what it holds ("the sync map"), the path as the user gave it and the
// file it names (`resolve`d), or "-" for standard output.
struct Destination {
    std::string what;
    std::string given;
    std::string target;
    bool toStandardOutput() const { return target == standardOutput; }
};

// Checked before any folder is read: the folder the file goes in exists ("-o missing/" names a
// folder). Throws CommandError::input "Could not save WHAT to GIVEN: the folder F does not exist."
void checkFolder(const Destination& destination);
// Throws CommandError::input naming both when two destinations are one file.
void refuseSameFile(const Destination& a, const Destination& b);
// Throws CommandError::input naming both when the destination is a log that was read, or a clip
// (or a clip's XML sidecar) of a planned camera's folder.
void refuseInput(const Destination& destination, const SessionLogs& logs, std::span<const CameraPlan> plans);

// Throws CommandError::input naming the folder and its camera when the destination would be written
// into a camera's card folder or anywhere beneath it: a card's copy stays as it was read. Checked
// before any folder is read.
void refuseCardFolder(const Destination& destination, std::span<const CameraChoice> cameras);

// Writes each destination its bytes, every one whole or none at all: every file is staged first,
// then standard output is written, then the files replace their targets together (when one cannot,
// the others are put back as they were). Throws
// CommandError::input "Could not save WHAT to TARGET: REASON." or "Could not write WHAT to
// standard output: REASON.".
void writeAll(std::span<const Destination> destinations, std::span<const std::string> bytes, std::ostream& out);

// One destination alone.
void write(const Destination& destination, const std::string& bytes, std::ostream& out);

}  // namespace OutputFile
}  // namespace tallyhive
