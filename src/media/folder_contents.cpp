/*
 * Turns lists of paths into sentences: how many there are, the file names of the first few and how
 * many remain. An empty list gives an empty string, which unreadableWarning relies on to skip that
 * part.
 */
#include "media/folder_contents.h"

#include "os/file_name.h"

namespace tallyhive {
namespace {

// Enough names to find the files; the rest are counted.
constexpr size_t namesShown = 3;


std::string namedCount(const std::vector<std::string>& paths, const char* one, const char* many) {
    if (paths.empty()) return {};
    std::string text = std::to_string(paths.size()) + " " + (paths.size() == 1 ? one : many) + " could not be read: ";
    for (size_t i = 0; i < paths.size() && i < namesShown; ++i)
        text += (i == 0 ? "" : ", ") + std::string(fileNameOf(paths[i]));
    // Five files A to E give "5 files could not be read: A, B, C and 2 more."; three or fewer are
    // all named, without this tail.
    if (paths.size() > namesShown) text += " and " + std::to_string(paths.size() - namesShown) + " more";
    return text + ".";
}

}  // namespace

std::string unreadableFilesWarning(const std::vector<std::string>& unreadable) {
    return namedCount(unreadable, "file", "files");
}

std::string unreadableFoldersWarning(const std::vector<std::string>& folders) {
    return namedCount(folders, "folder", "folders");
}

std::string proxiesNote(const std::vector<std::string>& proxies) {
    if (proxies.empty()) return {};
    // The verb follows the count as well: "1 proxy file was" but "2 proxy files were".
    std::string text = std::to_string(proxies.size()) + (proxies.size() == 1 ? " proxy file was" : " proxy files were") +
                       " left out: ";
    for (size_t i = 0; i < proxies.size() && i < namesShown; ++i)
        text += (i == 0 ? "" : ", ") + std::string(fileNameOf(proxies[i]));
    if (proxies.size() > namesShown) text += " and " + std::to_string(proxies.size() - namesShown) + " more";
    return text + ".";
}

std::string unreadableWarning(const UnreadablePaths& paths) {
    std::string text;
    // The space goes in only once text holds something, so a lone proxies note does not start with
    // one.
    for (const std::string& part :
         {unreadableFilesWarning(paths.files), unreadableFoldersWarning(paths.folders), proxiesNote(paths.proxies)})
        if (!part.empty()) text += (text.empty() ? "" : " ") + part;
    return text;
}

}  // namespace tallyhive
