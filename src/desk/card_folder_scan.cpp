#include "desk/card_folder_scan.h"

#include <thread>

namespace tallyhive {

FolderContents scanCardFolder(const std::filesystem::path& folder, const MediaReader::Progress& progress,
                              const std::atomic<bool>* cancel) {
    // Plain threads, not the Qt pool: the application waits for its pool when it quits, and a
    // thread stuck on a dead share would keep it from quitting.
    return MediaReader::scanInParallel(
        folder, [](std::function<void()> work) { std::thread(std::move(work)).detach(); }, progress, cancel);
}

}  // namespace tallyhive
