/*
 * Turns the paths of a command line into one session, or into one error that lists what went
 * wrong. A folder is first expanded by logsIn(), while a single file goes by its name and then by
 * its content; both end in openOne(), which hands openLog() the same `doc` so that later logs
 * merge into the first. Notes and problems gather in separate lists while the paths are tried, and
 * whether to throw is decided after the loop.
 */
#include "cli/session_logs.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/command_error.h"
#include "os/same_file.h"
#include "session/log_opening.h"

namespace tallyhive {

namespace {

namespace fs = std::filesystem;

constexpr const char* logsAre = "session logs are the files ending in .tallyhive.";

// `file` with its extension, if any, replaced by ".tallyhive": the name a log should have.
std::string logName(const std::string& file) {
    fs::path name = fs::path(file).filename();
    // Only the last extension goes: "day.1.json" becomes "day.1.tallyhive".
    name.replace_extension(SessionDoc::fileExtension);
    return name.string();
}

// The logs directly in `folder`, in name order, and the files there that hold a log under
// another name. Absent with `error` set when the folder cannot be listed.
struct FolderLogs {
    std::vector<std::string> logs;
    std::vector<std::string> misnamed;
};

std::optional<FolderLogs> logsIn(const std::string& folder, std::error_code& error) {
    std::vector<fs::path> files;
    fs::directory_iterator listing(folder, error);
    if (error) return std::nullopt;
    for (const fs::directory_entry& entry : listing) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        // An entry whose type cannot be found out counts as not regular and is passed over; `kind`
        // keeps the call from throwing.
        if (name.starts_with('.') || !entry.is_regular_file(kind)) continue;
        files.push_back(entry.path());
    }
    // A directory is listed in no particular order, and the first log that opens becomes the
    // session the others merge into, so the order has to be fixed here.
    std::sort(files.begin(), files.end());
    FolderLogs found;
    for (const fs::path& file : files) {
        // Joined by hand, so that the path reads as the user gave the folder ("logs/" or "logs").
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + file.filename().string();
        if (isSessionLogName(file)) found.logs.push_back(path);
        else if (holdsSessionLog(file)) found.misnamed.push_back(path);
    }
    return found;
}

}  // namespace

std::string SessionLogs::notALogLine(const std::string& path, const OpenedLog& opened) {
    using Problem = SessionDecodeError::Problem;
    const std::string notALog = path + " is not a Tallyhive session log: ";
    switch (opened.problem) {
    case Problem::empty: return notALog + "the file is empty.";
    case Problem::cutOff:
        return path + " is cut off: it ends at byte " + std::to_string(opened.cutAt) +
               ", before the log is complete. Copy it again from the phone or the desk.";
    case Problem::notText: return notALog + "it is not text.";
    case Problem::notJson: return notALog + "its text is not JSON.";
    case Problem::notASession: return notALog + "it is JSON, but holds none of a session log's fields.";
    case Problem::field: break;
    }
    return path + " cannot be read as a Tallyhive session log: " + opened.reason + ".";
}

std::string SessionLogs::repeatedNote(const std::pair<std::string, std::string>& paths) {
    return paths.first + " is the same file as " + paths.second + ", so it was read once.";
}

SessionLogs SessionLogs::open(std::span<const std::string> paths) {
    SessionLogs logs;
    std::optional<SessionDoc> doc;
    std::vector<std::string> problems;

    using Outcome = OpenedLog::Outcome;
    auto openOne = [&](const std::string& path, LogNaming naming) {
        // Refused files are in `read` too, so naming one twice gives one problem and one repeat; a
        // file that could not be read is not there and is tried again.
        for (const std::string& earlier : logs.read) {
            if (!sameFile(path, earlier)) continue;
            logs.repeated.emplace_back(path, earlier);
            return Outcome::skipped;
        }
        OpenedLog opened = openLog(doc, path, false, naming);
        if (opened.outcome != Outcome::unreadable) logs.read.push_back(path);
        for (const std::string& note : opened.notes) logs.notes.push_back(path + ": " + note);
        switch (opened.outcome) {
        case Outcome::skipped: break;
        case Outcome::unreadable:
            problems.push_back("Could not read the session log " + path + ": " + opened.error.message() + ".");
            break;
        case Outcome::notALog: problems.push_back(notALogLine(path, opened)); break;
        // Three logs of one session give one `opened` and two `combined`, so the count ends at 3
        // while the report holds the lines of the last two.
        case Outcome::opened: logs.logCount = 1; break;
        case Outcome::combined:
            logs.report.insert(logs.report.end(), opened.report.begin(), opened.report.end());
            ++logs.logCount;
            break;
        case Outcome::otherSession:
            problems.push_back(path + " is from session \u201C" + opened.otherName + "\u201D. You have \u201C" +
                               doc->name + "\u201D open, so it was left out.");
            break;
        }
        return opened.outcome;
    };

    for (const std::string& path : paths) {
        std::error_code kind;
        // A path that cannot be examined counts as no folder here and goes on to the name tests
        // below.
        if (fs::is_directory(path, kind)) {
            std::error_code error;
            std::optional<FolderLogs> found = logsIn(path, error);
            if (!found) {
                problems.push_back("Could not read the folder " + path + ": " + error.message() + ".");
                continue;
            }
            for (const std::string& file : found->misnamed)
                logs.notes.push_back(file + " looks like a session log: rename it " + logName(file) + " to have it read.");
            // A folder with misnamed logs has just had its rename notes, so it is not also said to
            // hold none.
            if (found->logs.empty() && found->misnamed.empty())
                logs.notes.push_back(path + " holds no session log: " + logsAre);
            for (const std::string& file : found->logs) openOne(file, LogNaming::byExtension);
        } else if (isSessionLogName(path)) {
            openOne(path, LogNaming::byExtension);
        } else if (holdsSessionLog(path)) {
            // Named on the command line, it is read: the user chose it. The desk goes by the name.
            const Outcome outcome = openOne(path, LogNaming::anyName);
            // Rename advice goes with a log that became part of the session, not with a repeat or
            // a refused file.
            if (outcome == Outcome::opened || outcome == Outcome::combined)
                logs.notes.push_back(path + " was read as a session log; name it " + logName(path) +
                                     " so that the desk opens it too.");
        } else {
            logs.notes.push_back(path + " was skipped: " + logsAre);
        }
    }

    if (!doc && problems.empty()) problems.push_back(std::string("No session log was given: ") + logsAre);
    // One problem is enough to throw, even if other logs opened, so a caller never works on a
    // session that lacks a log because of a problem.
    if (!problems.empty()) {
        // What was skipped may be why nothing could be opened, so it is told here too.
        std::string text;
        for (const std::string& note : logs.notes) text += note + "\n";
        for (const std::string& line : problems) text += line + "\n";
        // Drops the last line feed; `text` cannot be empty, since there is at least one problem.
        text.pop_back();
        throw CommandError::input(text);
    }
    // `doc` is set here: without it there was a problem above, and that has thrown.
    logs.doc = std::move(*doc);
    return logs;
}

}  // namespace tallyhive
