#pragma once

#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive {

// What a folder scan found: the clips it read, the files that looked like clips by their
// extension but that no reader understood (damaged, cut off, or not media at all), and the folders
// that could not be entered (no right, a card pulled), each in path order. Folders named like clips
// are not files and are never counted as unreadable files.
struct FolderContents {
    std::vector<ClipFile> clips;
    std::vector<std::string> unreadable;  // absolute paths
    // Absolute paths; the scanned folder itself when it could not be listed.
    std::vector<std::string> unreadableFolders = {};
    // The cameras' proxy twins of clips, left out of `clips` (absolute paths): Sony's Sub folders,
    // "_Proxy" names, proxy folders beside their clips, GoPro's .LRV and DJI's .LRF files.
    std::vector<std::string> proxies = {};

    bool operator==(const FolderContents&) const = default;
};

// The camera's warning about files that could not be read, naming how many and the first few by
// name: "2 files could not be read: C0003.MP4, C0004.MP4." Empty when there are none.
std::string unreadableFilesWarning(const std::vector<std::string>& unreadable);

// The same for folders that could not be entered: "1 folder could not be read: CLIP."
std::string unreadableFoldersWarning(const std::vector<std::string>& folders);

// The note about the proxies left out, naming how many and the first few: "2 proxy files were left
// out: C0001S03.MP4, C0002S03.MP4." Empty when there are none.
std::string proxiesNote(const std::vector<std::string>& proxies);

// What of a folder could not be read, and the proxies left out of it, kept beside a camera's plan
// once its clips are planned.
struct UnreadablePaths {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> proxies = {};

    bool empty() const { return files.empty() && folders.empty() && proxies.empty(); }
    bool operator==(const UnreadablePaths&) const = default;
};

inline UnreadablePaths unreadablePaths(const FolderContents& found) {
    return {found.unreadable, found.unreadableFolders, found.proxies};
}

// Both warnings, files first, one sentence after the other, then the proxies' note; empty when
// everything could be read and nothing was left out.
std::string unreadableWarning(const UnreadablePaths& paths);
inline std::string unreadableWarning(const FolderContents& found) { return unreadableWarning(unreadablePaths(found)); }

}  // namespace tallyhive
