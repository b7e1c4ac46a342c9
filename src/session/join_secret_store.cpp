/*
 * Keeps a small text file as a table from session id to secret. forSession() reads it afresh,
 * returns a match without writing, and otherwise appends a new secret and rewrites the whole file.
 * Since new entries go last, trimming from the front drops the oldest.
 */
#include "session/join_secret_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/atomic_write.h"
#include "os/desk_settings_file.h"
#include "os/read_file.h"

namespace tallyhive {
namespace {

using Entry = std::pair<Uuid, JoinSecret>;

// One line a session, oldest first: its id, a space, its secret. Lines that are neither are dropped.
std::vector<Entry> readEntries(std::string_view text) {
    std::vector<Entry> entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a final newline `end` is npos, and substr then takes the rest of the text.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::optional<Uuid> id = Uuid::parse(line.substr(0, space));
        // Everything after the first space must be the secret, so even a trailing blank drops the
        // line.
        const std::optional<JoinSecret> secret = JoinSecret::read(line.substr(space + 1));
        if (id && secret) entries.emplace_back(*id, *secret);
    }
    return entries;
}

}  // namespace

JoinSecretStore::JoinSecretStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path JoinSecretStore::defaultFile() {
    const std::filesystem::path settings = DeskSettingsFile::location();
    if (settings.empty()) return {};
    return settings.parent_path() / "join-secrets";
}

JoinSecret JoinSecretStore::forSession(const Uuid& session, std::error_code& error) const {
    error.clear();
    std::vector<Entry> entries;
    std::error_code readError;
    // `readError` stays apart from `error`: a file not there yet, as on first use, is no failure
    // to report.
    if (std::optional<std::string> text = readWholeFile(file_, readError)) entries = readEntries(*text);
    for (const Entry& entry : entries)
        if (entry.first == session) return entry.second;

    const JoinSecret secret = JoinSecret::make();
    if (file_.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return secret;
    }
    entries.emplace_back(session, secret);
    // With 201 entries this erases the first one; the size test keeps `end() - kept` from pointing
    // before the beginning.
    if (entries.size() > kept) entries.erase(entries.begin(), entries.end() - kept);
    std::string text;
    for (const auto& [id, known] : entries) text += id.string() + " " + known.text() + "\n";
    std::filesystem::create_directories(file_.parent_path(), error);
    if (!error) error = writeFileAtomically(file_, text, Staging::unnamedWherePossible, Readers::ownerOnly);
    return secret;
}

}  // namespace tallyhive
