#include "session/log_opening.h"

#include "os/read_file.h"

namespace tallyhive {

bool isSessionLogName(const std::filesystem::path& location) {
    const std::string extension = location.extension().string();
    if (extension.size() != SessionDoc::fileExtension.size() + 1) return false;
    for (size_t i = 0; i < SessionDoc::fileExtension.size(); ++i) {
        char c = extension[i + 1];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != SessionDoc::fileExtension[i]) return false;
    }
    return true;
}

OpenedLog openLog(std::optional<SessionDoc>& doc, const std::filesystem::path& location, bool live) {
    OpenedLog opened;
    if (!isSessionLogName(location)) return opened;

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
        return opened;
    }

    if (!doc) {
        doc = std::move(log);
        opened.outcome = OpenedLog::Outcome::opened;
    } else if (doc->id == log.id) {
        opened.report = doc->report(log);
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

}  // namespace tallyhive
