/*
 * Turns a file on disk into a change to the open session, or into the reason why it changed
 * nothing. A file passes the name test, is read whole and is decoded, and the caller's document is
 * touched only after all three succeed. The same path also answers whether a file is a log at all,
 * by running it against an empty document of its own.
 */
#include "session/log_opening.h"

#include <algorithm>

#include "os/file_name.h"
#include "os/read_file.h"

namespace tallyhive {

bool isSessionLogName(const std::filesystem::path& location) {
    return lowerExtension(location.native()) == SessionDoc::fileExtension;
}

OpenedLog openLog(std::optional<SessionDoc>& doc, const std::filesystem::path& location, bool live, LogNaming naming) {
    OpenedLog opened;
    if (naming == LogNaming::byExtension && !isSessionLogName(location)) return opened;

    std::optional<std::string> bytes = readWholeFile(location, opened.error);
    if (!bytes) {
        opened.outcome = OpenedLog::Outcome::unreadable;
        return opened;
    }
    SessionDoc log;
    try {
        log = SessionDoc::decode(*bytes);
    } catch (const SessionDecodeError& error) {
        opened.outcome = OpenedLog::Outcome::notALog;
        opened.reason = error.reason();
        opened.problem = error.problem();
        opened.cutAt = error.cutAt();
        return opened;
    }

    if (!doc) {
        // Taken before the move below, which hands the contents of `log` to `doc`.
        opened.notes = log.missingLogReport();
        doc = std::move(log);
        opened.outcome = OpenedLog::Outcome::opened;
    } else if (doc->id == log.id) {
        // Compares with the session as it stands, so it has to run before the merge, after which
        // nothing in `log` would count as new.
        opened.report = doc->report(log);
        // What the open session says already is not said again.
        SessionDoc fresh = log.header();
        // Also has to precede the merge, which copies these same entries into `doc`. samePhone
        // leaves the time out, so a phone given up at another moment still counts as known.
        std::erase_if(fresh.missingLogs, [&](const MissingLog& missing) {
            return std::any_of(doc->missingLogs.begin(), doc->missingLogs.end(),
                               [&](const MissingLog& known) { return known.samePhone(missing); });
        });
        opened.notes = fresh.missingLogReport();
        if (live)
            doc->mergeLive(log);
        else
            doc->merge(log);
        opened.outcome = OpenedLog::Outcome::combined;
    } else {
        opened.otherName = log.name;
        opened.outcome = OpenedLog::Outcome::otherSession;
    }
    return opened;
}

bool holdsSessionLog(const std::filesystem::path& location) {
    // Enough to pass the blanks before a log's opening brace; media, pictures and notes show
    // something else there.
    constexpr size_t startBytes = 64;
    std::error_code error;
    const std::optional<std::string> start = readFileStart(location, startBytes, error);
    if (!start) return false;
    const size_t first = start->find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (*start)[first] != '{') return false;
    // Starts with no session, so a file that decodes can only come out as opened.
    std::optional<SessionDoc> doc;
    return openLog(doc, location, false, LogNaming::anyName).outcome == OpenedLog::Outcome::opened;
}

}  // namespace tallyhive
