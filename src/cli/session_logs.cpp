#include "cli/session_logs.h"

#include <optional>

#include "cli/command_error.h"
#include "os/same_file.h"
#include "session/log_opening.h"

namespace tallyhive {

std::string SessionLogs::skippedNote(const std::string& path) {
    return path + " was skipped: session logs are the files ending in .tallyhive.";
}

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

    for (const std::string& path : paths) {
        if (!isSessionLogName(path)) {
            logs.skipped.push_back(path);
            continue;
        }
        bool again = false;
        for (const std::string& earlier : logs.read) {
            if (!sameFile(path, earlier)) continue;
            logs.repeated.emplace_back(path, earlier);
            again = true;
            break;
        }
        if (again) continue;

        OpenedLog opened = openLog(doc, path, false);
        using Outcome = OpenedLog::Outcome;
        if (opened.outcome != Outcome::unreadable) logs.read.push_back(path);
        switch (opened.outcome) {
        case Outcome::skipped: break;
        case Outcome::unreadable:
            problems.push_back("Could not read the session log " + path + ": " + opened.error.message() + ".");
            break;
        case Outcome::notALog:
            problems.push_back(notALogLine(path, opened));
            break;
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
    }

    if (!doc && problems.empty()) problems.push_back("No session log was given: session logs are the files ending in .tallyhive.");
    if (!problems.empty()) {
        // What was skipped may be why nothing could be opened, so it is told here too.
        std::string text;
        for (const std::string& path : logs.skipped) text += skippedNote(path) + "\n";
        for (const std::string& line : problems) text += line + "\n";
        text.pop_back();
        throw CommandError::input(text);
    }
    logs.doc = std::move(*doc);
    return logs;
}

}  // namespace tallyhive
