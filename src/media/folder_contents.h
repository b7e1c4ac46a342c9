#pragma once

#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive {

// What a folder scan found: the clips it read, and the files that looked like clips by their
// extension but that no reader understood (damaged, cut off, or not media at all), both in path
// order. Folders named like clips are not files and are never counted as unreadable.
struct FolderContents {
    std::vector<ClipFile> clips;
    std::vector<std::string> unreadable;  // absolute paths

    bool operator==(const FolderContents&) const = default;
};

// The camera's warning about files that could not be read, naming how many and the first few by
// name: "2 files could not be read: C0003.MP4, C0004.MP4." Empty when there are none.
std::string unreadableFilesWarning(const std::vector<std::string>& unreadable);

}  // namespace tallyhive
