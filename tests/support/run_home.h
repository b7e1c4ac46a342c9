#pragma once

// A home of the test run's own, so that no test reads or writes the user's files or settings: a
// temporary folder with its own config, data, cache and documents folders.

#include <filesystem>

namespace tallyhive::testing {

// Makes the home under the system's temporary folder (named `name`-XXXXXX) and points HOME and the
// XDG folders at it. Call before Qt starts: Qt reads them once. Aborts when no folder can be made.
std::filesystem::path makeRunHome(const char* name);
// The same in an existing folder of the caller's choosing.
std::filesystem::path useAsRunHome(const std::filesystem::path& home);
// The documents folder inside a run home.
std::filesystem::path documentsOf(const std::filesystem::path& home);
// With the application object made: the settings store is the home's, and the clock's time-server
// check stays on this machine (nothing answers on the discard port).
void useRunHomeSettings(const std::filesystem::path& home);

// A run home (makeRunHome) that is removed with all it holds when it goes: the home of a program
// whose main may return early.
class RunHome {
public:
    explicit RunHome(const char* name) : path_(makeRunHome(name)) {}
    ~RunHome();
    RunHome(const RunHome&) = delete;
    RunHome& operator=(const RunHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tallyhive::testing
