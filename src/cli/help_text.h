#pragma once

#include <optional>
#include <string_view>

namespace tallyhive {

// The help of `command` ("" for the program as a whole), ending in a line feed; absent for a word
// that is not a command.
std::optional<std::string_view> helpText(std::string_view command);

}  // namespace tallyhive
