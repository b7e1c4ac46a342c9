#pragma once

// The scratch folder of one test program: made on first use under the system's temporary folder,
// removed when the tests end.

#include <filesystem>
#include <string_view>

namespace tallyhive::testing {

// This process's scratch folder.
const std::filesystem::path& scratch();
// A fresh empty folder inside scratch() (emptied when it already exists).
std::filesystem::path freshFolder(std::string_view name);

}  // namespace tallyhive::testing
