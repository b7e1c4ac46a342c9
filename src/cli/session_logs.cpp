#include "cli/session_logs.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/command_error.h"
#include "media/clip_file.h"
#include "os/read_file.h"

namespace tallyhive {
namespace {

// The session library says what it refused; the sentence before it already says it is no log.
std::string reasonOf(const SessionDecodeError& error) {
    std::string_view reason = error.what();
    constexpr std::string_view prefix = "Not a session log: ";
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    return std::string(reason);
}

}  // namespace

std::string SessionLogs::skippedNote(const std::string& path) {
    return path + " was skipped: session logs are the files ending in .tallyhive.";
}

SessionLogs SessionLogs::open(std::span<const std::string> paths) {
    SessionLogs logs;
    std::optional<SessionDoc> doc;
    std::vector<std::string> problems;

    for (const std::string& path : paths) {
        if (ClipFile::lowerExtension(path) != SessionDoc::fileExtension) {
            logs.skipped.push_back(path);
            continue;
        }
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string notALog = name + " is not a Tallyhive session log.";

        std::error_code error;
        std::optional<std::string> bytes = readWholeFile(path, error);
        if (!bytes) {
            problems.push_back(notALog + " (" + error.message() + ")");
            continue;
        }
        SessionDoc log;
        try {
            log = SessionDoc::decode(*bytes);
        } catch (const SessionDecodeError& decodeError) {
            problems.push_back(notALog + " (" + reasonOf(decodeError) + ")");
            continue;
        }

        if (!doc) {
            doc = std::move(log);
            logs.logCount = 1;
        } else if (doc->id == log.id) {
            std::vector<std::string> lines = doc->report(log);
            logs.report.insert(logs.report.end(), lines.begin(), lines.end());
            doc->merge(log);
            ++logs.logCount;
        } else {
            problems.push_back(name + " is from session \u201C" + log.name + "\u201D. You have \u201C" + doc->name +
                               "\u201D open, so it was left out.");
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
