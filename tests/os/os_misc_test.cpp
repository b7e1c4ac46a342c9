#include "os/birth_time.h"
#include "os/random_bytes.h"
#include "os/read_file.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

fs::path scratch(const char* name) {
    fs::path p = fs::temp_directory_path() / ("tallyhive-os-misc-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    return p;
}

TEST(ReadWholeFile, ReadsEveryByteAndReportsErrors) {
    fs::path file = scratch("bytes");
    std::string content(200000, '\0');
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

TEST(BirthTime, NearNowForANewFileAbsentForAMissingOne) {
    fs::path file = scratch("born");
    std::ofstream(file) << "x";
    auto born = birthTime(file);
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
    EXPECT_NE(a, b);
    fillRandom(std::span<std::byte>());
}

}  // namespace
}  // namespace tallyhive
