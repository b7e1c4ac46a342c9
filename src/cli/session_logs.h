#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "session/log_opening.h"
#include "session/session_doc.h"

namespace tallyhive {

// The session logs named on a command line, opened the way the desk opens them.
struct SessionLogs {
    SessionDoc doc;  // the first log, with every further log of its session merged in
    int logCount = 0;
    std::vector<std::string> report;   // what each further log added, in the order they were opened
    std::vector<std::string> skipped;  // the paths that do not end in ".tallyhive", in order
    // A path naming a file already read under another path (given twice, a link, "./"): the
    // repeated path and the first, in order. Each file is one log, read once.
    std::vector<std::pair<std::string, std::string>> repeated;
    std::vector<std::string> read;  // every path read, as given: files that no output may replace

    // Opens `paths` in order: a path whose extension is not "tallyhive" (in any letter case) is
    // skipped; the first log that reads becomes the session; each further log of the same session
    // adds its report lines and is merged. Throws CommandError::input with one line per problem
    // (a file that cannot be read or decoded, a log of another session), each naming the path as
    // given, after trying every path, and when no log was given at all; the skipped paths' notes
    // come first.
    static SessionLogs open(std::span<const std::string> paths);

    // "PATH was skipped: ...", the note for a path that is not a session log file.
    static std::string skippedNote(const std::string& path);
    // Why the file at PATH, read, is no log it can use, in the words of someone holding the file:
    // empty, cut off at byte N, not text, not JSON, JSON of something else, or which field is wrong.
    static std::string notALogLine(const std::string& path, const OpenedLog& opened);
    // "PATH is FIRST again: ...", the note for a file given twice.
    static std::string repeatedNote(const std::pair<std::string, std::string>& paths);
};

}  // namespace tallyhive
