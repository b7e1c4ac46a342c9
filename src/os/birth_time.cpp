/*
 * Asks statx for the creation time and joins its seconds and nanoseconds into one double.
 */
#include "os/birth_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tallyhive {

std::optional<double> birthTime(const std::filesystem::path& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0) return std::nullopt;
    // A successful call may still lack the birth time; only the returned mask tells.
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return static_cast<double>(info.stx_btime.tv_sec) + static_cast<double>(info.stx_btime.tv_nsec) * 1e-9;
}

}  // namespace tallyhive
