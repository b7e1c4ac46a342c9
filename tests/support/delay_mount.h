#pragma once

// A folder shown through delay_fs (tests/support/delay_fs.cpp): slow, uncached storage for the
// benchmarks and for tests of storage that hangs.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tallyhive::testing {

class DelayMount {
public:
    struct Options {
        long delayMicroseconds = 1000;  // before every open and every read
        std::string hang;               // reads of files of this name never answer
    };

    // Mounts `source` at `mountPoint` (made when missing) through the delay_fs program at `program`
    // and waits until the mount answers. Absent, with `whyNot` set, where FUSE cannot mount here:
    // not root, no /dev/fuse, or the mount did not come up.
    static std::optional<DelayMount> start(const std::filesystem::path& program, const std::filesystem::path& source,
                                           const std::filesystem::path& mountPoint, const Options& options,
                                           std::string& whyNot);

    DelayMount(DelayMount&& other) noexcept
        : pid_(other.pid_), told_(other.told_), mountPoint_(std::move(other.mountPoint_)) {
        other.pid_ = -1;
        other.told_ = -1;
    }
    DelayMount& operator=(DelayMount&&) = delete;
    DelayMount(const DelayMount&) = delete;
    DelayMount& operator=(const DelayMount&) = delete;
    // Stops the file system: requests still waiting fail, and the mount goes.
    ~DelayMount();

    const std::filesystem::path& path() const { return mountPoint_; }
    // Waits until a read of the file that hangs has begun; false when none began within `timeout`.
    bool waitForHang(std::chrono::milliseconds timeout) const;

private:
    DelayMount(pid_t pid, int told, std::filesystem::path mountPoint)
        : pid_(pid), told_(told), mountPoint_(std::move(mountPoint)) {}
    pid_t pid_ = -1;
    int told_ = -1;  // the server's standard output
    std::filesystem::path mountPoint_;
};

}  // namespace tallyhive::testing
