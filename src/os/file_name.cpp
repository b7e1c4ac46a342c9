#include "os/file_name.h"

#include "bytes/ascii.h"

namespace tallyhive {

std::string_view fileNameOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lowerExtension(std::string_view path) {
    std::string_view name = fileNameOf(path);
    size_t dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = lowerAscii(c);
    return extension;
}

}  // namespace tallyhive
