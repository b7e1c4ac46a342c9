/*
 * Builds the one-sentence warning about unreadable files, showing file names without their folders
 * and keeping the order of the list.
 */
#include "media/folder_contents.h"

#include "os/file_name.h"

namespace tallyhive {
namespace {

// Enough names to find the files; the rest are counted.
constexpr size_t namesShown = 3;

}  // namespace

std::string unreadableFilesWarning(const std::vector<std::string>& unreadable) {
    if (unreadable.empty()) return {};
    std::string text = std::to_string(unreadable.size()) + (unreadable.size() == 1 ? " file" : " files") +
                       " could not be read: ";
    for (size_t i = 0; i < unreadable.size() && i < namesShown; ++i)
        text += (i == 0 ? "" : ", ") + std::string(fileNameOf(unreadable[i]));
    // With five files the first three are named and " and 2 more" follows; with exactly three
    // nothing is added.
    if (unreadable.size() > namesShown) text += " and " + std::to_string(unreadable.size() - namesShown) + " more";
    return text + ".";
}

}  // namespace tallyhive
