/*
 * Decides where a command's output goes, refuses destinations that would damage an input, and
 * writes the data. A command first turns the user's path into a Destination by way of resolve,
 * then runs the checks, which return quietly or throw, and last calls write or writeAll. Writing
 * replaces an existing file without asking, so the checks have to come before it. They pass over
 * standard output, which has no path that could clash.
 */
#include "cli/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/command_error.h"
#include "export/replaced_input.h"
#include "os/atomic_write.h"
#include "os/same_file.h"

namespace tallyhive::OutputFile {
namespace fs = std::filesystem;

// The test for "-" comes first, so a folder of that name has to be given as "./-". A path that
// does not exist is not a folder and comes back unchanged.
std::string resolve(const std::string& target, const std::string& proposedName) {
    if (target == standardOutput) return target;
    std::error_code error;
    if (fs::is_directory(target, error)) return (fs::path(target) / proposedName).string();
    return target;
}

std::string fileName(std::string_view sessionName, std::string_view suffix) {
    std::string name(sessionName.empty() ? "Untitled" : sessionName);
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would be
    // negative there, count as below 0x20 and each turn into a dash.
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    return name + std::string(suffix);
}

void checkFolder(const Destination& destination) {
    if (destination.toStandardOutput()) return;
    // "out/" names a folder even when no folder is there; "out.xml" goes in the current one.
    fs::path folder = destination.target.ends_with('/') ? fs::path(destination.target)
                                                         : fs::path(destination.target).parent_path();
    if (folder.empty()) return;
    std::error_code error;
    if (fs::exists(folder, error) || error) return;  // any other trouble is the write's to tell
    throw CommandError::input("Could not save " + destination.what + " to " + destination.given + ": the folder " +
                              folder.string() + " does not exist.");
}

void refuseSameFile(const Destination& a, const Destination& b) {
    if (a.toStandardOutput() || b.toStandardOutput()) return;
    std::error_code error;
    const fs::path first = fs::weakly_canonical(fs::absolute(a.target), error);
    const fs::path second = fs::weakly_canonical(fs::absolute(b.target), error);
    // Comparing the resolved paths also covers files that do not exist yet: "map.xml" and
    // "./map.xml" come out as one path. Paths that cannot be resolved count as different unless
    // sameFile finds a match.
    if (!sameFile(a.target, b.target) && (error || first != second)) return;
    throw CommandError::input("Will not write " + a.what + " and " + b.what + " to one file: " + a.given + " and " +
                              b.given + " are the same file.");
}

void refuseInput(const Destination& destination, const SessionLogs& logs, std::span<const CameraPlan> plans) {
    if (destination.toStandardOutput()) return;
    const std::vector<fs::path> read(logs.read.begin(), logs.read.end());
    std::optional<ReplacedInput> input = ReplacedInput::at(destination.target, read, plans);
    if (!input) return;
    std::string what;
    switch (input->kind) {
    case ReplacedInput::Kind::log: what = "the session log " + input->path.string() + ", an input"; break;
    case ReplacedInput::Kind::clip: what = "the clip " + input->path.string() + " of camera " + input->camera; break;
    case ReplacedInput::Kind::sidecar:
        what = input->path.string() + ", the XML sidecar of a clip of camera " + input->camera;
        break;
    }
    throw CommandError::input("Will not write " + destination.what + " to " + destination.given + ": it is " + what +
                              ". Choose another file.");
}

void refuseCardFolder(const Destination& destination, std::span<const CameraChoice> cameras) {
    if (destination.toStandardOutput()) return;
    for (const CameraChoice& choice : cameras) {
        if (!isWithin(destination.target, choice.folder)) continue;
        throw CommandError::input("Will not write " + destination.what + " to " + destination.given + ": it would go into " +
                                  choice.folder.string() + ", the card folder of camera " + choice.camera.name +
                                  " that is being read. Choose a folder outside the card folders.");
    }
}

// bytes[i] belongs to destinations[i], so both spans must have the same length.
void writeAll(std::span<const Destination> destinations, std::span<const std::string> bytes, std::ostream& out) {
    std::vector<StagedFile> staged;
    for (size_t i = 0; i < destinations.size(); ++i) {
        if (destinations[i].toStandardOutput()) continue;
        std::error_code error;
        staged.push_back(StagedFile::stage(destinations[i].target, bytes[i], error));
        if (error)
            throw CommandError::input("Could not save " + destinations[i].what + " to " + destinations[i].target + ": " +
                                      error.message() + ".");
    }
    // What is sent to standard output cannot be taken back, so it waits until staging, which can
    // fail on a full disk, has succeeded. It still comes before the commit, so that a closed pipe
    // throws while the targets are untouched.
    for (size_t i = 0; i < destinations.size(); ++i) {
        if (!destinations[i].toStandardOutput()) continue;
        // The stream does not tell why it failed, so errno is cleared first; otherwise a value
        // left by an earlier call could be printed as the reason.
        errno = 0;
        out.write(bytes[i].data(), static_cast<std::streamsize>(bytes[i].size()));
        out.flush();
        if (!out)
            throw CommandError::input("Could not write " + destinations[i].what + " to standard output" +
                                      (errno != 0 ? ": " + std::string(std::strerror(errno)) : std::string()) + ".");
    }
    // Repeats the numbering of staged, which has no entry for standard output, because failed is
    // an index into that list. With the destinations "-" and "map.svg", a failed of 0 means
    // map.svg.
    std::vector<const Destination*> files;
    for (const Destination& destination : destinations)
        if (!destination.toStandardOutput()) files.push_back(&destination);
    size_t failed = 0;
    if (std::error_code error = StagedFile::commitAll(staged, failed))
        throw CommandError::input("Could not save " + files[failed]->what + " to " + files[failed]->target + ": " +
                                  error.message() + ".");
}

void write(const Destination& destination, const std::string& bytes, std::ostream& out) {
    writeAll(std::span(&destination, 1), std::span(&bytes, 1), out);
}

}  // namespace tallyhive::OutputFile
