#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// The low-resolution twins cameras write beside their clips for quick viewing: placed, they would
// stack a second copy of every take on its camera's lane.
namespace ProxyFiles {

// GoPro's .LRV and DJI's .LRF: proxies by their extension alone (lower case, no dot).
bool isProxyExtension(std::string_view lowerExtension);

// Takes the proxies out of `media` (absolute paths) and returns them, both in the order given. A file
// is a proxy when its name ends in "_Proxy" (any case) before the extension; when it lies in a folder
// "Sub" beside a folder "Clip" (Sony's XDROOT and M4ROOT, any case); or when it lies in a folder
// "Proxy" or "Proxies" and a clip of the same name outside such a folder is in `media` too. Only
// folders below `root`, the one scanned, count; `folders` are the folders the listing entered,
// absolute. Pure: it touches no file.
std::vector<std::string> leaveOut(std::vector<std::string>& media, const std::vector<std::string>& folders,
                                  std::string_view root);

}  // namespace ProxyFiles
}  // namespace tallyhive
