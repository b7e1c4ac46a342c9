/*
 * Keeps one folder per process, named by its process id and made by the first call to scratch(); a
 * GoogleTest environment registered during static initialization deletes it after the tests.
 */
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch(), ignored);
    }
};
[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("tallyhive-tests-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier run may bear this name.
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

fs::path freshFolder(std::string_view name) {
    fs::path p = scratch() / "folders" / std::string(name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace tallyhive::testing
