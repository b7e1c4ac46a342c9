#include "os/same_file.h"

#include <sys/stat.h>

#include <system_error>

namespace tallyhive {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isWithin(const std::filesystem::path& location, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(location, error);
    if (error) return false;
    // A link to a file not there yet is written through, so it counts where it points. A bound
    // on the hops, as the system has, ends a loop of links.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, error); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    // Links resolved as far as the path exists, so that each step up is a real parent.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(at, error);
    if (!error) at = resolved;
    for (;;) {
        if (sameFile(at, folder)) return true;
        const std::filesystem::path parent = at.parent_path();
        if (parent == at) return false;
        at = parent;
    }
}

}  // namespace tallyhive
