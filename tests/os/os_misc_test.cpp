/*
 * Exercises the small operating-system helpers against real files, devices and pipes. Each test
 * that needs a file takes a fresh path from the scratch helper, builds the situation there, checks
 * the helper's result and removes what it made. Reads are judged both by the optional they return
 * and by the error code they set.
 */
#include "os/birth_time.h"
#include "os/random_bytes.h"
#include "os/file_error.h"
#include "os/read_file.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

// The process id in the name keeps parallel runs apart. Anything left at that path is deleted
// first and nothing is created, so the caller starts from a path that does not exist.
fs::path scratch(const char* name) {
    fs::path p = fs::temp_directory_path() / ("tallyhive-os-misc-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    return p;
}

TEST(ReadWholeFile, ReadsEveryByteAndReportsErrors) {
    fs::path file = scratch("bytes");
    std::string content(200000, '\0');
    // Multiplying by 7, an odd number, runs through all 256 byte values before repeating: index 37
    // gives 259, which wraps to 3. Zeros and line breaks are therefore in the data.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    std::ofstream(file, std::ios::binary) << content;
    std::error_code error;
    EXPECT_EQ(readWholeFile(file, error), content);
    EXPECT_FALSE(error);

    EXPECT_FALSE(readWholeFile(file.string() + ".missing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(readWholeFile(fs::temp_directory_path(), error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    fs::remove(file);
}

TEST(ReadWholeFile, ReadsFilesWithoutASizeLikeProcEntries) {
    std::error_code error;
    auto status = readWholeFile("/proc/self/status", error);
    ASSERT_TRUE(status) << error.message();
    EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(ReadWholeFile, ReadsOnlyRegularFilesOfBoundedSize) {
    fs::path folder = scratch("kinds");
    fs::create_directories(folder);
    const fs::path fifo = folder / "pipe.tallyhive";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder / "zero.tallyhive");
    // Sparse: as long as a huge log, without the disk space.
    const fs::path huge = folder / "huge.tallyhive";
    std::ofstream(huge).close();
    // One byte over is the smallest size that must be refused.
    fs::resize_file(huge, maxReadBytes + 1);

    struct Case {
        const char* what;
        fs::path file;
        std::error_code expected;
    } cases[]{
        {"a pipe without a writer, which would block", fifo, FileError::notRegularFile},
        {"a link to an endless device", folder / "zero.tallyhive", FileError::notRegularFile},
        {"a device", "/dev/null", FileError::notRegularFile},
        {"a file one byte past the cap", huge, FileError::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        EXPECT_FALSE(readWholeFile(c.file, error));
        EXPECT_EQ(error, c.expected);
    }
    fs::remove_all(folder);
}

TEST(BirthTime, NearNowForANewFileAbsentForAMissingOne) {
    fs::path file = scratch("born");
    std::ofstream(file) << "x";
    auto born = birthTime(file);
    // An absent birth time passes, because not every file system records one.
    if (born) {
        double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        EXPECT_NEAR(*born, now, 60);
    }
    EXPECT_FALSE(birthTime(file.string() + ".missing"));
    fs::remove(file);
}

TEST(RandomBytes, FillsAndDiffers) {
    std::array<std::byte, 32> a{}, b{};
    fillRandom(a);
    fillRandom(b);
    // Both arrays start as zeros, so a fill that did nothing would leave them equal and fail here.
    EXPECT_NE(a, b);
    fillRandom(std::span<std::byte>());
}

}  // namespace
}  // namespace tallyhive
