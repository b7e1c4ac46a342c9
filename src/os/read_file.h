#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tallyhive {

// The most a whole-file read takes: far above any session log (a day of a large crew is a few
// MiB), low enough that a mistaken path cannot exhaust memory.
inline constexpr uint64_t maxReadBytes = uint64_t{512} << 20;

// The whole content of a regular file, or absent with `error` set: a folder is refused as "is a
// directory", a device, pipe or socket as FileError::notRegularFile (opened without blocking, so a
// pipe with no writer cannot hang the caller), and as
// FileError::tooLarge when longer than maxReadBytes, before its bytes are read. Safe to call from
// any thread.
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::error_code& error);

// At most the first `limit` bytes of a regular file, refused as readWholeFile refuses a file; for
// telling what a file holds without reading all of it.
std::optional<std::string> readFileStart(const std::filesystem::path& file, size_t limit, std::error_code& error);

// Why `file` cannot be read as readWholeFile reads it (the size aside), or an empty code: opens it
// without blocking and reads nothing. For telling the user why before a reader only says "absent".
std::error_code checkReadableFile(const std::filesystem::path& file);

}  // namespace tallyhive
