/*
 * Looks up one setting in an INI file and works out where that file lives. valueIn reads a bounded
 * start of the file and hands it to value, which walks the lines for the key under [General] and
 * has unquoted decode the text after the equals sign. An absent result stands alike for an
 * unreadable file, a missing key and an undecodable value.
 */
#include "os/desk_settings_file.h"

#include <cstdlib>
#include <system_error>

#include "os/read_file.h"

namespace tallyhive::DeskSettingsFile {
namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value as QSettings writes it: bare, or in double quotes with backslash escapes when it holds
// blanks or commas.
std::optional<std::string> unquoted(std::string_view text) {
    // QSettings starts typed values such as @ByteArray(...) with an at sign; these are not plain
    // text, so they count as absent.
    if (text.starts_with('@')) return std::nullopt;
    if (!text.starts_with('"')) return std::string(text);
    std::string out;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') return out;
        // The escaped character is taken as it stands, so "a\"b" gives a"b instead of ending at
        // the inner quote.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return std::nullopt;  // never closed
}

}  // namespace

std::filesystem::path location() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    // An empty variable counts as unset.
    if (config && *config) folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::filesystem::path(home) / ".config";
    else return {};
    return folder / "Tallyhive" / "Tallyhive Desk.conf";
}

std::optional<std::string> value(std::string_view iniText, std::string_view key) {
    bool general = false;
    for (size_t at = 0; at < iniText.size();) {
        size_t end = iniText.find('\n', at);
        if (end == std::string_view::npos) end = iniText.size();
        const std::string_view line = trimmed(iniText.substr(at, end - at));
        // After a last line without a newline this is size + 1, which still ends the loop.
        at = end + 1;
        if (line.starts_with('[')) {
            general = line == "[General]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!general || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
        // The first match decides, even when its value cannot be decoded.
        return unquoted(trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> valueIn(const std::filesystem::path& file, std::string_view key) {
    // Settings are a few lines; a bound keeps a mistaken file from filling memory.
    constexpr size_t settingsBytes = 1 << 20;
    std::error_code error;
    const std::optional<std::string> text = readFileStart(file, settingsBytes, error);
    if (!text) return std::nullopt;
    return value(*text, key);
}

}  // namespace tallyhive::DeskSettingsFile
