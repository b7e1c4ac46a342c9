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
    std::vector<std::string> report;  // what each further log added, in the order they were opened
    // What was skipped or read under another name, and what to do about it, in order: a file that
    // is no log, a folder without logs, a log in a folder not named like one, a log read although
    // not named like one.
    std::vector<std::string> notes;
    // A path naming a file already read under another path (given twice, a link, "./"): the
    // repeated path and the first, in order. Each file is one log, read once.
    std::vector<std::pair<std::string, std::string>> repeated;
    std::vector<std::string> read;  // every path read, as given or found in a folder: files that no output may replace

    // Opens `paths` in order. A folder stands for the files directly in it whose extension is
    // "tallyhive" (in any letter case), in name order, hidden ones left out; a log in it under
    // another name gets a note that says how to have it read. A file named like a log is read; a
    // file of another name is read when it holds a whole session log (with a note to rename it),
    // else skipped with a note. The first log that reads becomes the session; each further log of
    // the same session adds its report lines and is merged. Throws CommandError::input with one line
    // per problem (a file or folder that cannot be read, a file named like a log that is no log, a
    // log of another session), each naming the path as given, after trying every path, and when no
    // log was given at all; the notes come first.
    static SessionLogs open(std::span<const std::string> paths);

    // Why the file at PATH, read, is no log it can use, in the words of someone holding the file:
    // empty, cut off at byte N, not text, not JSON, JSON of something else, or which field is wrong.
    static std::string notALogLine(const std::string& path, const OpenedLog& opened);
    // "PATH is FIRST again: ...", the note for a file given twice.
    static std::string repeatedNote(const std::pair<std::string, std::string>& paths);
};

}  // namespace tallyhive
