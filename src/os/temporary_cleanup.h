#pragma once

#include <filesystem>

namespace tallyhive {

// Keeps a named temporary file's path where a SIGTERM or SIGINT handler can find it, so that a
// process ended while writing removes the file before it dies. The handler is installed only while
// some file is registered and only over the signals' default action: a program that handles the
// signals itself ends its own way, and its writes finish or fail as usual. Registering is
// thread-safe; at most a few dozen files are watched at once, and one past that is simply not.
class TemporaryCleanup {
public:
    explicit TemporaryCleanup(const std::filesystem::path& temporary);
    ~TemporaryCleanup();
    TemporaryCleanup(const TemporaryCleanup&) = delete;
    TemporaryCleanup& operator=(const TemporaryCleanup&) = delete;

private:
    int slot_ = -1;
};

}  // namespace tallyhive
