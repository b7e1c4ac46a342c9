#include "os/birth_time.h"
#include "os/random_bytes.h"
#include "os/file_error.h"
#include "os/read_file.h"
#include "os/same_file.h"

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

TEST(ReadWholeFile, ReadsOnlyRegularFilesOfBoundedSize) {
    fs::path folder = scratch("kinds");
    fs::create_directories(folder);
    const fs::path fifo = folder / "pipe.tallyhive";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder / "zero.tallyhive");
    // Sparse: as long as a huge log, without the disk space.
    const fs::path huge = folder / "huge.tallyhive";
    std::ofstream(huge).close();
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

TEST(IsWithin, FindsAPathInAFolderHoweverEitherIsSpelled) {
    const fs::path root = scratch("within");
    const fs::path card = root / "CAM B", clips = card / "CLIPS";
    fs::create_directories(clips);
    fs::create_directories(root / "out");
    std::ofstream(card / "B001.MOV") << "x";
    fs::create_symlink(card, root / "card link");
    fs::create_symlink(card / "B001.MOV", root / "out" / "clip link.xml");
    fs::create_symlink(root / "out", clips / "away");
    fs::create_symlink(card / "new.xml", root / "out" / "to be made.xml");
    fs::create_symlink("loop b", root / "out" / "loop a");
    fs::create_symlink("loop a", root / "out" / "loop b");
    struct Row {
        fs::path location;
        bool within;
        const char* why;
    } rows[]{
        {card, true, "the folder itself"},
        {card / "map.xml", true, "a file not there yet"},
        {clips / "deep" / "map.svg", true, "below a folder not there yet"},
        {card / "B001.MOV", true, "a clip"},
        {root / "card link" / "map.xml", true, "through a link to the folder"},
        {root / "out" / "clip link.xml", true, "a link to a file inside"},
        {root / "out" / "to be made.xml", true, "a link to a file inside not there yet"},
        {root / "out" / "loop a", false, "links that lead round in a loop"},
        {root / "out" / ".." / "CAM B" / "map.xml", true, "a '..' back in"},
        {card / ".." / "map.xml", false, "a '..' out of it"},
        {clips / "away" / "map.xml", false, "a link inside that leads out"},
        {root / "CAM B2" / "map.xml", false, "a folder whose name only starts the same"},
        {root, false, "its parent"},
        {root / "out" / "map.xml", false, "beside it"},
    };
    for (const Row& row : rows) EXPECT_EQ(isWithin(row.location, card), row.within) << row.why;
    EXPECT_TRUE(isWithin(fs::relative(card / "x.xml"), root / "card link")) << "a relative path, the folder by a link";
    EXPECT_FALSE(isWithin(card / "x.xml", root / "missing")) << "a folder that is not there holds nothing";
    fs::remove_all(root);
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
