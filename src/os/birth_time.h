#pragma once

#include <filesystem>
#include <optional>

namespace tallyhive {

// When the file was created, as seconds since 1970 (with the file system's fraction), or absent
// when the file cannot be inspected or its file system keeps no birth time. Symbolic links are
// followed.
std::optional<double> birthTime(const std::filesystem::path& file);

}  // namespace tallyhive
