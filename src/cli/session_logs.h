#pragma once

#include <span>
#include <string>
#include <vector>

#include "session/session_doc.h"

namespace tallyhive {

// The session logs named on a command line, opened the way the desk opens them.
struct SessionLogs {
    SessionDoc doc;  // the first log, with every further log of its session merged in
    int logCount = 0;
    std::vector<std::string> report;   // what each further log added, in the order they were opened
    std::vector<std::string> skipped;  // the paths that do not end in ".tallyhive", in order

    // Opens `paths` in order: a path whose extension is not "tallyhive" (in any letter case) is
    // skipped; the first log that reads becomes the session; each further log of the same session
    // adds its report lines and is merged. Throws CommandError::input with one line per problem
    // (a file that cannot be read or decoded, a log of another session) after trying every path,
    // and when no log was given at all; the skipped paths' notes come first.
    static SessionLogs open(std::span<const std::string> paths);

    // "PATH was skipped: ...", the note for a path that is not a session log file.
    static std::string skippedNote(const std::string& path);
};

}  // namespace tallyhive
