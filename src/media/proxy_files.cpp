/*
 * Sorts the low-resolution copies out of a list of media paths, working on the text of the paths
 * alone. It first gathers what a single path cannot tell: which "Sub" folders have a "Clip" beside
 * them, and which clip names occur outside proxy folders. Each path is then tested against both
 * and against its own name, and the matches move to the returned list.
 */
#include "media/proxy_files.h"

#include "bytes/ascii.h"

#include <algorithm>
#include <set>

namespace tallyhive::ProxyFiles {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// A path without a slash gives an empty parent, as does "/a", which is what ends the walks up the
// tree.
std::string_view parentOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view nameOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string stemOf(std::string_view path) {
    std::string_view name = nameOf(path);
    // Only the last extension goes: "A.B.MP4" gives "a.b". A name without a dot is kept whole.
    return lower(name.substr(0, name.find_last_of('.')));
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool isProxyFolderName(std::string_view name) {
    return equalsIgnoringAsciiCase(name, "proxy") || equalsIgnoringAsciiCase(name, "proxies");
}

// The folders "Sub" that have a folder "Clip" beside them.
std::set<std::string, std::less<>> sonySubFolders(const std::vector<std::string>& folders) {
    // Two passes, because a "Sub" may be listed before its "Clip".
    std::set<std::string, std::less<>> clipParents;
    for (const std::string& folder : folders)
        if (equalsIgnoringAsciiCase(nameOf(folder), "clip")) clipParents.emplace(parentOf(folder));
    std::set<std::string, std::less<>> subs;
    for (const std::string& folder : folders)
        if (equalsIgnoringAsciiCase(nameOf(folder), "sub") && clipParents.count(parentOf(folder)))
            subs.insert(folder);
    return subs;
}

// Whether any folder above the file, below the scanned one, is named like a proxy folder: the
// folders the card was copied into are the user's, whatever their names.
bool inProxyFolder(std::string_view path, std::string_view root) {
    // The walk ends once the folder is no longer than the root. With root "/v/proxy", the file
    // "/v/proxy/day/x.mov" has only "day" tested.
    for (std::string_view folder = parentOf(path); folder.size() > root.size(); folder = parentOf(folder))
        if (isProxyFolderName(nameOf(folder))) return true;
    return false;
}

bool inSubFolder(std::string_view path, const std::set<std::string, std::less<>>& subs) {
    // No root check here: only folders from the listing can match.
    for (std::string_view folder = parentOf(path); !folder.empty(); folder = parentOf(folder))
        if (subs.count(folder)) return true;
    return false;
}

}  // namespace

bool isProxyExtension(std::string_view extension) {
    return extension == "lrv" || extension == "lrf";
}

std::vector<std::string> leaveOut(std::vector<std::string>& media, const std::vector<std::string>& folders,
                                  std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    const auto subs = sonySubFolders(folders);
    // Clips outside proxy folders, by name without extension, for the twins inside them.
    std::set<std::string, std::less<>> clipStems;
    // Must be complete before anything is taken out, since a proxy may come before its clip in the
    // list.
    for (const std::string& path : media)
        if (!inProxyFolder(path, root)) clipStems.insert(stemOf(path));

    std::vector<std::string> proxies;
    std::erase_if(media, [&](std::string& path) {
        const std::string stem = stemOf(path);
        // The suffix and the "Sub" folder decide alone; a proxy folder also needs the twin.
        // "Proxy/A1.mov" goes when "A1.mxf" lies outside such a folder, and stays otherwise, so
        // footage with no other copy is kept.
        const bool proxy = endsWith(stem, "_proxy") || (!subs.empty() && inSubFolder(path, subs)) ||
                           (inProxyFolder(path, root) && clipStems.count(stem));
        if (proxy) proxies.push_back(std::move(path));
        return proxy;
    });
    return proxies;
}

}  // namespace tallyhive::ProxyFiles
