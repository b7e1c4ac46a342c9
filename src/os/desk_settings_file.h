#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// The desk's settings as the window keeps them (QSettings' INI file for organisation "Tallyhive",
// application "Tallyhive Desk"), read without Qt, so that the command line takes the same port and
// address the window serves the phones on.
namespace DeskSettingsFile {

// $XDG_CONFIG_HOME/Tallyhive/Tallyhive Desk.conf, else ~/.config/…; empty when neither is known.
std::filesystem::path location();

// The value of `key` ("phonePage.port") in the file's [General] group as plain text, quotes
// taken off; absent when the file or the key is not there, or the value is one Qt writes in its
// own notation ("@Variant(…)").
std::optional<std::string> value(std::string_view iniText, std::string_view key);
std::optional<std::string> valueIn(const std::filesystem::path& file, std::string_view key);

}  // namespace DeskSettingsFile
}  // namespace tallyhive
