#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tallyhive {

// Replaces `target` with `bytes` so that a reader, a crash or a power cut sees either the old file or
// the whole new one, never a part: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target, and the folder itself is flushed. On failure the
// target is untouched and no temporary file is left behind. Returns the error, or an empty code.
std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tallyhive
