/*
 * Exercises the small operating-system helpers against the real system: files, links, pipes and
 * environment variables are made for the purpose, while the route table and the settings text are
 * passed in as strings. Each test stands alone. Those that touch the disk take a path from
 * scratch(), build what they need there and delete it as their last step. Tests with many cases
 * keep them in a table of input and expected result, looped over with non-fatal checks so that one
 * failing row does not hide the next.
 */
#include "os/birth_time.h"
#include "os/random_bytes.h"
#include "os/desk_settings_file.h"
#include "os/file_error.h"
#include "os/lan_address.h"
#include "os/read_file.h"
#include "os/same_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

// Only clears and names the path; the caller creates a file or folder there. The process id keeps
// test programs running at the same time apart, and the removal clears leftovers of an earlier
// process that had the same id. Within one process the names must differ between tests.
fs::path scratch(const char* name) {
    fs::path p = fs::temp_directory_path() / ("tallyhive-os-misc-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    return p;
}

TEST(ReadWholeFile, ReadsEveryByteAndReportsErrors) {
    fs::path file = scratch("bytes");
    std::string content(200000, '\0');
    // 7 shares no factor with 256, so each run of 256 bytes holds every byte value once, zero and
    // newline included. A reader that stops at a zero byte or translates line ends would return
    // something different.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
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
    // Files under /proc report a size of zero, so a reader that trusted the reported size would
    // return an empty string and fail here.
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
    // Growing the file leaves a hole instead of written data. One byte above maxReadBytes is the
    // smallest size that has to be refused.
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
    // The space in the name and the sibling "CAM B2" in the rows matter: comparing the paths as
    // plain text would count "CAM B2/map.xml" as inside "CAM B".
    const fs::path card = root / "CAM B", clips = card / "CLIPS";
    fs::create_directories(clips);
    fs::create_directories(root / "out");
    std::ofstream(card / "B001.MOV") << "x";
    fs::create_symlink(card, root / "card link");
    fs::create_symlink(card / "B001.MOV", root / "out" / "clip link.xml");
    fs::create_symlink(root / "out", clips / "away");
    fs::create_symlink(card / "new.xml", root / "out" / "to be made.xml");
    // Relative link targets resolve against the folder holding the link, so these two point at
    // each other inside "out" and never reach a file.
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
    // fs::relative spells the path from the current directory, so the answer must come from
    // resolving both sides, not from their text.
    EXPECT_TRUE(isWithin(fs::relative(card / "x.xml"), root / "card link")) << "a relative path, the folder by a link";
    EXPECT_FALSE(isWithin(card / "x.xml", root / "missing")) << "a folder that is not there holds nothing";
    fs::remove_all(root);
}

TEST(LanAddress, TheDefaultRoutesInterfacesComeFromTheRouteTable) {
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "enp3s0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
        "short\t00000000\n";
    // A destination of 00000000 marks a default route. The result follows table order, not metric:
    // wlp2s0 (600) comes before enp3s0 (100). The second wlp2s0 default adds no duplicate, docker0
    // has no default route, and the row cut off after its destination is skipped.
    EXPECT_EQ(LanAddress::defaultRouteInterfaces(table), (std::vector<std::string>{"wlp2s0", "enp3s0"}));
    EXPECT_TRUE(LanAddress::defaultRouteInterfaces("").empty());
    EXPECT_TRUE(LanAddress::defaultRouteInterfaces("Iface\tDestination\n").empty());
}

TEST(LanAddress, KeepsTheUsersChoiceWhileItIsStillThisMachines) {
    const std::vector<std::string> two{"192.168.1.20", "10.0.0.5"};
    EXPECT_EQ(LanAddress::chosen(two, "10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(LanAddress::chosen(two, "203.0.113.7"), "192.168.1.20") << "a network left since";
    EXPECT_EQ(LanAddress::chosen(two, ""), "192.168.1.20");
    EXPECT_EQ(LanAddress::chosen({}, "10.0.0.5"), "") << "no network at all";
    // Depends on the machine running the test; with no network the list may be empty and the loop
    // checks nothing.
    for (const std::string& address : LanAddress::candidates()) {
        EXPECT_FALSE(address.starts_with("127.")) << "loopback reaches no phone";
        EXPECT_EQ(address.find(':'), std::string::npos) << "IPv4 only";
    }
}

TEST(DeskSettingsFile, ReadsTheValuesTheWindowWrote) {
    // As QSettings writes them for the organisation and application of the desk.
    const std::string ini =
        "[General]\n"
        "deviceID=ABC\n"
        "phonePage.address=192.168.1.20\n"
        "phonePage.port=9443\n"
        "displayName=\"Ana, DIT\"\n"
        "geometry=@ByteArray(\\x1\\x2)\n"
        "\n"
        "[cameraNames]\n"
        "phonePage.port=1\n";
    struct Row {
        const char* key;
        std::optional<std::string> value;
    } rows[]{
        {"phonePage.port", "9443"},  // not the other group's
        {"phonePage.address", "192.168.1.20"},
        {"displayName", "Ana, DIT"},
        {"geometry", std::nullopt},  // Qt's own notation
        {"phonePage", std::nullopt},
        {"missing", std::nullopt},
    };
    // "phonePage" is only the beginning of two keys, so a match has to cover the whole key. The
    // quotes around the display name are stripped and its comma stays.
    for (const Row& row : rows) EXPECT_EQ(DeskSettingsFile::value(ini, row.key), row.value) << row.key;
    EXPECT_EQ(DeskSettingsFile::valueIn("/nonexistent/Tallyhive Desk.conf", "phonePage.port"), std::nullopt);

    // Where Qt keeps them: the environment as it was is put back afterwards.
    const char* names[]{"XDG_CONFIG_HOME", "HOME"};
    // An empty optional means the variable was not set, which differs from being set to an empty
    // string. The values are copied because setenv may invalidate what getenv returned.
    std::optional<std::string> kept[2];
    for (int i = 0; i < 2; ++i)
        if (const char* value = std::getenv(names[i])) kept[i] = value;
    ::setenv("XDG_CONFIG_HOME", "/config here", 1);
    // Non-fatal on purpose: an ASSERT would leave the test here and skip restoring the environment
    // for the tests after it.
    EXPECT_EQ(DeskSettingsFile::location(), fs::path("/config here/Tallyhive/Tallyhive Desk.conf"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/ana", 1);
    EXPECT_EQ(DeskSettingsFile::location(), fs::path("/home/ana/.config/Tallyhive/Tallyhive Desk.conf"));
    for (int i = 0; i < 2; ++i) {
        if (kept[i]) ::setenv(names[i], kept[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

TEST(BirthTime, NearNowForANewFileAbsentForAMissingOne) {
    fs::path file = scratch("born");
    std::ofstream(file) << "x";
    auto born = birthTime(file);
    // Not every file system records a birth time, so an absent value is accepted for the existing
    // file.
    if (born) {
        double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // Both values are seconds since the Unix epoch; the minute of tolerance absorbs clock
        // granularity and a slow machine.
        EXPECT_NEAR(*born, now, 60);
    }
    EXPECT_FALSE(birthTime(file.string() + ".missing"));
    fs::remove(file);
}

TEST(RandomBytes, FillsAndDiffers) {
    // Both start zeroed, so a fill that did nothing would leave them equal and fail. Two random
    // 32-byte values match by chance once in 2^256.
    std::array<std::byte, 32> a{}, b{};
    fillRandom(a);
    fillRandom(b);
    EXPECT_NE(a, b);
    // An empty span is valid input; the check is simply that the call returns.
    fillRandom(std::span<std::byte>());
}

}  // namespace
}  // namespace tallyhive
