#pragma once

#include <filesystem>

namespace tallyhive {

// True when both paths name one existing file, however they are spelled: through links, "..",
// another name of a hard link. A path that names nothing is the same as nothing.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `location` is the existing folder `folder` or lies anywhere beneath it, however either
// is spelled: links followed (a link to a file is where the file is), ".." taken after them. A
// `location` that is not there yet counts by the folder it would be made in.
bool isWithin(const std::filesystem::path& location, const std::filesystem::path& folder);

}  // namespace tallyhive
