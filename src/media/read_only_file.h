#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tallyhive {

// A read-only handle on a regular file, closed when it goes (a failure to close is ignored). Reads
// are positioned, so one handle never keeps a shared file offset. Safe to use from any thread, one
// handle per thread.
class ReadOnlyFile {
public:
    // Absent when the file cannot be opened or is not a regular file: a pipe or a device named like a
    // clip could block the scan or never end. Opening never waits for a writer.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& file);
    // Like open, but tells a file that does not exist (`missing` set) from one that cannot be read.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& file, bool& missing);
    // The same by a path's text, for callers that hold it as a string (no path object is built).
    static std::optional<ReadOnlyFile> open(const char* file);
    static std::optional<ReadOnlyFile> open(const char* file, bool& missing);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_), size_(other.size_), birthTime_(other.birthTime_) {
        other.fd_ = -1;
    }
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Fills `out` from `offset` on; returns how many bytes came (fewer only at the end of the file),
    // or absent on a read error. An offset beyond the 63-bit range reads nothing.
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const;
    // The file's bytes up to the size it had when opened, when that is at most `limit`; absent when it
    // is larger or unreadable.
    std::optional<std::string> readAll(size_t limit) const;
    // The size when the file was opened.
    uint64_t size() const { return size_; }
    // When the file was created (seconds since 1970), as birthTime() in os/birth_time.h reports it
    // but from the open handle; absent when the file system keeps no birth time.
    std::optional<double> birthTime() const { return birthTime_; }

private:
    ReadOnlyFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    uint64_t size_ = 0;
    std::optional<double> birthTime_;
};

}  // namespace tallyhive
