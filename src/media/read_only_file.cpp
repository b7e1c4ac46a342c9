/*
 * Opens a regular file and takes its type, size and birth time from the descriptor, so later reads
 * concern that same file even if its path is renamed or replaced. Every open overload ends in the
 * one taking a C string and a `missing` flag, which hands the descriptor to an object that closes
 * it. readAll sizes its buffer from the size kept at opening and fills it through readAt.
 */
#include "media/read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhive {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& file) {
    bool missing = false;
    return open(file.c_str(), missing);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& file, bool& missing) {
    return open(file.c_str(), missing);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const char* file) {
    bool missing = false;
    return open(file, missing);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const char* file, bool& missing) {
    int fd;
    do fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    // ENOTDIR counts as missing too: in "a.mp4/b", where a.mp4 is a file, nothing can exist. A
    // refused permission leaves the flag false.
    missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0) return std::nullopt;
    // One statx on the handle gives the type, the size and the birth time of the very file read.
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_TYPE) == 0 || !S_ISREG(info.stx_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // From here the object owns the descriptor; the failure path above had to close it by hand.
    ReadOnlyFile opened(fd, info.stx_size);
    if (info.stx_mask & STATX_BTIME)
        opened.birthTime_ = static_cast<double>(info.stx_btime.tv_sec) + static_cast<double>(info.stx_btime.tv_nsec) * 1e-9;
    return opened;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        birthTime_ = other.birthTime_;
        // Leaves the source without a descriptor, so its destructor cannot close the one taken
        // over.
        other.fd_ = -1;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<size_t> ReadOnlyFile::readAt(uint64_t offset, std::span<uint8_t> out) const {
    constexpr uint64_t maxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    size_t filled = 0;
    while (filled < out.size()) {
        // Subtracting keeps the test itself from overflowing, as offset + filled could near the
        // top of the 64-bit range.
        if (offset > maxOffset - filled) break;
        ssize_t n = ::pread(fd_, out.data() + filled, out.size() - filled, static_cast<off_t>(offset + filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    return filled;
}

std::optional<std::string> ReadOnlyFile::readAll(size_t limit) const {
    // Checked before allocating; it also proves the size fits size_t for the cast below.
    if (size_ > limit) return std::nullopt;
    std::string content(static_cast<size_t>(size_), '\0');
    auto got = readAt(0, {reinterpret_cast<uint8_t*>(content.data()), content.size()});
    if (!got) return std::nullopt;
    // A file that shrank since opening gives a shorter string, not trailing zeros.
    content.resize(*got);
    return content;
}

}  // namespace tallyhive
