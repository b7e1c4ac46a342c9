#pragma once

#include <filesystem>

namespace tallyhive {

// True when both paths name one existing file, however they are spelled: through links, "..",
// another name of a hard link. A path that names nothing is the same as nothing.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tallyhive
