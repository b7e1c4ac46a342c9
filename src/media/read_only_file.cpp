#include "media/read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhive {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& file) {
    int fd;
    do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return ReadOnlyFile(fd, info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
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
    if (size_ > limit) return std::nullopt;
    // One byte more than the size seen at opening tells a file that grew since.
    std::string content(static_cast<size_t>(size_) + 1, '\0');
    auto got = readAt(0, {reinterpret_cast<uint8_t*>(content.data()), content.size()});
    if (!got || *got > size_) return std::nullopt;
    content.resize(*got);
    return content;
}

}  // namespace tallyhive
