#include "os/atomic_write.h"

#include "os/random_bytes.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tallyhive {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

std::string randomSuffix() {
    std::array<std::byte, 6> raw{};
    fillRandom(raw);
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (std::byte b : raw) out += digits[std::to_integer<unsigned>(b) % 36];
    return out;
}

// Opens a fresh temporary file next to the target, hidden so that folder scans pass it by.
int openTemporary(const std::filesystem::path& target, std::filesystem::path& temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = target.parent_path() / ("." + target.filename().string() + "." + randomSuffix() + ".tmp");
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    if (target.filename().empty()) return std::make_error_code(std::errc::is_a_directory);
    std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();

    std::filesystem::path temp;
    int fd = openTemporary(target, temp);
    if (fd < 0) return lastError();

    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }

    // The rename is durable only once the folder's own entry list reaches the disk.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace tallyhive
