#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tallyhive {

// The whole content of a regular file, or absent with `error` set (a folder is refused as
// "is a directory"). Safe to call from any thread.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::error_code& error);

}  // namespace tallyhive
