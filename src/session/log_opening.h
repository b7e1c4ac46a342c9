#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "session/session_doc.h"

namespace tallyhive {

// What opening one file as a session log did to the open session.
struct OpenedLog {
    enum class Outcome {
        skipped,       // not named like a session log; left alone
        unreadable,    // could not be read: `error`
        notALog,       // read, but not a session log: `reason`
        opened,        // became the open session
        combined,      // merged into the open session: `report` tells what it added
        otherSession,  // a log of another session, left out: `otherName` is its session's name
    };
    Outcome outcome = Outcome::skipped;
    std::error_code error;
    std::string reason;  // for notALog, with the kind of problem and, for a cut-off file, its length
    SessionDecodeError::Problem problem = SessionDecodeError::Problem::field;
    size_t cutAt = 0;
    std::vector<std::string> report;
    // For opened and combined: what the log says of itself, one line per phone whose final log the
    // laptop that saved it did not get (SessionDoc::missingLogReport).
    std::vector<std::string> notes;
    std::string otherName;
};

// Whether `location` is named like a session log: its extension is "tallyhive" in any letter case.
bool isSessionLogName(const std::filesystem::path& location);

// Whether a log's name decides if it is opened: the desk and a folder of logs take only the files
// named like one; a file the user names on a command line is read whatever it is called.
enum class LogNaming { byExtension, anyName };

// Opens `location` as the desk and the command line open a log: a file not named like a log is
// skipped (unless `naming` is anyName); the whole file is read (regular files of bounded size
// only) and decoded; with no open session it becomes `doc`; a log of the open session is reported
// against it, then merged into it (keeping the open log's end when `live`); a log of another
// session leaves `doc` as it was.
OpenedLog openLog(std::optional<SessionDoc>& doc, const std::filesystem::path& location, bool live,
                  LogNaming naming = LogNaming::byExtension);

// Whether `location`, whatever it is called, holds a whole session log: a regular file whose
// bytes begin a JSON object and decode as a log. Reads only its first bytes when they do not.
bool holdsSessionLog(const std::filesystem::path& location);

}  // namespace tallyhive
