#include "os/atomic_write.h"

#include "os/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

class AtomicWrite : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tallyhive-os-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    std::string read(const fs::path& file) {
        std::error_code error;
        return readWholeFile(file, error).value_or("<absent: " + error.message() + ">");
    }
    size_t entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

TEST_F(AtomicWrite, WritesAndReplacesLeavingNoTemporaryFile) {
    fs::path target = folder / "day 1.tallyhive";
    ASSERT_FALSE(writeFileAtomically(target, "first"));
    EXPECT_EQ(read(target), "first");
    ASSERT_FALSE(writeFileAtomically(target, std::string(1 << 20, 'x')));
    EXPECT_EQ(read(target).size(), 1u << 20);
    ASSERT_FALSE(writeFileAtomically(target, ""));
    EXPECT_EQ(read(target), "");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, FailureLeavesTheTargetAndTheFolderAsTheyWere) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::path target = folder / "log.tallyhive";
    ASSERT_FALSE(writeFileAtomically(target, "old"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::error_code error = writeFileAtomically(target, "new");
    EXPECT_EQ(error, std::errc::permission_denied);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, MissingFolderOrFolderTargetIsAnError) {
    EXPECT_EQ(writeFileAtomically(folder / "no such folder" / "x", "data"), std::errc::no_such_file_or_directory);
    fs::create_directory(folder / "sub");
    EXPECT_TRUE(writeFileAtomically(folder / "sub", "data"));
    EXPECT_TRUE(fs::is_directory(folder / "sub"));
    ASSERT_FALSE(writeFileAtomically(folder / "plain", "data"));
    EXPECT_EQ(writeFileAtomically(folder / "plain" / "x", "data"), std::errc::not_a_directory);
    EXPECT_EQ(read(folder / "plain"), "data");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(AtomicWrite, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    fs::path target = folder / "log";
    const std::string oldContent(300000, 'o'), newContent(500000, 'n');
    ASSERT_FALSE(writeFileAtomically(target, oldContent));
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                writeFileAtomically(target, newContent);
                writeFileAtomically(target, oldContent);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::string now = read(target);
        ASSERT_TRUE(now == oldContent || now == newContent) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
}  // namespace tallyhive
