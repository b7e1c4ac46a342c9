#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tallyhive {

namespace OutputFile {

// "-": the data goes to standard output instead of a file.
inline constexpr std::string_view standardOutput = "-";

// Where `target` points: itself, or `proposedName` inside it when it is an existing folder.
std::string resolve(const std::string& target, const std::string& proposedName);

// A file name from a session name, as a save dialog would propose it: a slash or a control
// character becomes "-", and an empty name becomes "Untitled".
std::string fileName(std::string_view sessionName, std::string_view suffix);

// Writes `bytes` to `target`, replacing it whole or not at all, or to `out` for "-". Throws
// CommandError::input "Could not save `what` to TARGET: REASON." on failure.
void write(const std::string& target, std::string_view bytes, std::ostream& out, const std::string& what);

}  // namespace OutputFile
}  // namespace tallyhive
