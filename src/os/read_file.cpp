#include "os/read_file.h"

#include "os/file_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhive {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::error_code lastError() { return {errno, std::generic_category()}; }

// Opens `file` for reading if it is a regular file; -1 with `error` set otherwise.
int openRegular(const std::filesystem::path& file, std::error_code& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = lastError();
        return -1;
    }
    struct stat info {};
    // Asking the open descriptor, not the path, means the file judged here is the one read later.
    if (::fstat(fd, &info) != 0) error = lastError();
    else if (S_ISDIR(info.st_mode)) error = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(info.st_mode)) error = FileError::notRegularFile;
    if (error) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What one read gave: the bytes it put at `to` (0 at the end of the file), or absent with `error`
// set. A read interrupted by a signal is tried again.
std::optional<size_t> readSome(int fd, char* to, size_t room, std::error_code& error) {
    for (;;) {
        ssize_t n = ::read(fd, to, room);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) {
            error = lastError();
            return std::nullopt;
        }
    }
}

}  // namespace

std::error_code checkReadableFile(const std::filesystem::path& file) {
    std::error_code error;
    int fd = openRegular(file, error);
    if (fd >= 0) ::close(fd);
    return error;
}

std::optional<std::string> readFileStart(const std::filesystem::path& file, size_t limit, std::error_code& error) {
    error.clear();
    FileDescriptor fd(openRegular(file, error));
    if (fd.get() < 0) return std::nullopt;
    std::string content(limit, '\0');
    size_t filled = 0;
    while (filled < limit) {
        std::optional<size_t> n = readSome(fd.get(), content.data() + filled, limit - filled, error);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        filled += *n;
    }
    content.resize(filled);
    return content;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::error_code& error) {
    constexpr uint64_t limit = maxReadBytes;
    error.clear();
    FileDescriptor fd(openRegular(file, error));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (info.st_size > 0 && static_cast<uint64_t>(info.st_size) > limit) {
        error = FileError::tooLarge;
        return std::nullopt;
    }

    // Sized from the file, but bounded by the limit too: a file without a size (/proc) or one that
    // grows while it is read stops at the limit all the same.
    std::string content;
    content.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
    size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > limit) {
                error = FileError::tooLarge;
                return std::nullopt;
            }
            content.resize(std::min<uint64_t>(content.size() + 64 * 1024, limit + 1));
        }
        std::optional<size_t> n = readSome(fd.get(), content.data() + filled, content.size() - filled, error);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        filled += *n;
    }
    if (filled > limit) {
        error = FileError::tooLarge;
        return std::nullopt;
    }
    content.resize(filled);
    return content;
}

}  // namespace tallyhive
