#pragma once

#include <system_error>

namespace tallyhive {

// Why a file was refused before any byte of it was read or written. The system has no error of
// its own for these: reading a device or a pipe as a file would block or never end, and replacing
// one would turn it into a plain file.
enum class FileError {
    notRegularFile = 1,  // a device, a pipe, a socket
    tooLarge,            // longer than a read may hold (maxReadBytes)
};

const std::error_category& fileErrorCategory();
inline std::error_code make_error_code(FileError error) { return {static_cast<int>(error), fileErrorCategory()}; }

}  // namespace tallyhive

template <>
struct std::is_error_code_enum<tallyhive::FileError> : std::true_type {};
