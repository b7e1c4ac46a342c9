#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "media/folder_contents.h"

namespace tallyhive {

namespace CardFolder {

// Empty when `folder` can be listed; otherwise the sentence that says which folder and why.
std::string problem(const std::filesystem::path& folder);

// Every clip of a card folder, the files no reader understood and the folders that could not be
// entered, read as the desk reads them, with
// "`label`: N of M files read" on the progress line. Ctrl-C stops the scan (CommandError::interrupted);
// a folder that cannot be listed or yields no clip is a CommandError::input, which names the files
// and folders that could not be read.
FolderContents read(const std::filesystem::path& folder, const std::string& label, ProgressLine& progress);

}  // namespace CardFolder
}  // namespace tallyhive
