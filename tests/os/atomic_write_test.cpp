/*
 * Exercises writeFileAtomically and StagedFile in a real folder and checks what is on disk after
 * success, failure, a kill or a signal. The tests mostly write, compare the content through read
 * and then count the folder's entries, since a stray temporary file shows up as one too many.
 * Tests that loop over Staging repeat the same steps for both ways of staging. StagedFile splits a
 * write in two: staging leaves the target alone, and commit or commitAll puts the new content in
 * place.
 */
#include "os/atomic_write.h"

#include "os/file_error.h"
#include "os/read_file.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

// Gives each test an empty folder named after the process and the test, so that test processes
// running side by side do not disturb each other's entry counts.
class AtomicWrite : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tallyhive-os-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same number would spoil the entry counts.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // A test that stops while the folder is read-only leaves it so, and its files could not be
        // removed without write permission.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    // A file that cannot be read gives a text with the reason, so a comparison fails readably.
    // Tests also match that text exactly to show that a file is absent. The read is evaluated
    // before the argument of value_or, so the error is set by the time its message is taken.
    std::string read(const fs::path& file) {
        std::error_code error;
        return readWholeFile(file, error).value_or("<absent: " + error.message() + ">");
    }
    // Counts hidden files too, but does not look inside subfolders.
    size_t entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

TEST_F(AtomicWrite, WritesAndReplacesLeavingNoTemporaryFile) {
    fs::path target = folder / "day 1.tallyhive";
    // An error_code is false when there is no error, so ASSERT_FALSE here means that the write
    // must succeed.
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
    // Without write permission no entry can be made or renamed in the folder, while the old file
    // can still be reached.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::error_code error = writeFileAtomically(target, "new");
    EXPECT_EQ(error, std::errc::permission_denied);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, ReplacesAFileWhoseNameIsAsLongAsNamesGo) {
    // 250 + 4 = 254 bytes, one short of the usual limit of 255, so a temporary name made by adding
    // a longer suffix to this one would be refused.
    const fs::path target = folder / (std::string(250, 'n') + ".xml");
    for (Staging staging : {Staging::unnamedWherePossible, Staging::named}) {
        ASSERT_FALSE(writeFileAtomically(target, "first", staging));
        ASSERT_FALSE(writeFileAtomically(target, "second", staging));
        EXPECT_EQ(read(target), "second");
    }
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
    // The two differ in length and in letter, so a file cut short or mixed from both equals
    // neither.
    const std::string oldContent(300000, 'o'), newContent(500000, 'n');
    ASSERT_FALSE(writeFileAtomically(target, oldContent));
    // The wait before the kill grows from 2000 µs in round 0 to 2000 + 19 * 500 = 11500 µs in
    // round 19, to catch the writer at different points.
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must not leave this loop, or it would run on into the rest of the test as
            // a second copy of it.
            for (;;) {
                writeFileAtomically(target, newContent);
                writeFileAtomically(target, oldContent);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been waited for by now, so nothing writes while the file is read.
        std::string now = read(target);
        ASSERT_TRUE(now == oldContent || now == newContent) << "round " << round << ": " << now.size() << " bytes";
        // The unnamed file of a killed write vanishes with the process (ext4, tmpfs, xfs, btrfs);
        // one killed in the instant between naming it and renaming it leaves one hidden file at
        // most, which the next write takes away.
        EXPECT_LE(entries(), 2u) << "round " << round << " left temporary files piling up";
    }
    ASSERT_FALSE(writeFileAtomically(target, oldContent));
    EXPECT_EQ(entries(), 1u);
}

bool hasTemporary(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".tmp")) return true;
    return false;
}

TEST_F(AtomicWrite, AWriterEndedBySigtermOrSigintRemovesItsNamedTemporary) {
    // 4 MiB makes each write last long enough for the parent to see the temporary file.
    const std::string content(4 << 20, 'n');
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::path target = folder / "sequence.xml";
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An ignored signal is inherited through fork and would leave the child running. With
            // the default action it ends by the signal, as the status check below expects.
            std::signal(signal, SIG_DFL);
            for (;;) writeFileAtomically(target, content, Staging::named);
        }
        // End it while a temporary file is there, which is most of its time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!hasTemporary(folder) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(hasTemporary(folder)) << "the writer never made a temporary file";
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "it ends as the signal ends it";
        EXPECT_FALSE(hasTemporary(folder));
        // The signal may come before any write was finished; remove then finds no file and reports
        // no error.
        fs::remove(target);
    }
}

TEST_F(AtomicWrite, AHiddenFileLeftByAKilledWriterGoesWithTheNextWrite) {
    const fs::path target = folder / "map.xml";
    // This has to be the very name the writer uses for its temporary file, or the leftover would
    // stay and the count below would be 2.
    const fs::path left = folder / ".map.xml.tallyhive-replace.tmp";
    ASSERT_FALSE(writeFileAtomically(target, "old"));
    {
        std::ofstream(left) << "half of a killed write";
    }
    ASSERT_FALSE(writeFileAtomically(target, "new"));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(entries(), 1u);

    // One that a live writer holds stays; the write goes another way.
    std::ofstream(left) << "a write under way";
    int held = ::open(left.c_str(), O_RDONLY);
    // A flock belongs to the open file, not to the process, so it also shuts out another open of
    // the same file made by this process. That lets the test play the other writer itself.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_FALSE(writeFileAtomically(target, "newer"));
    EXPECT_EQ(read(target), "newer");
    EXPECT_EQ(read(left), "a write under way");
    EXPECT_EQ(entries(), 2u);
    ::close(held);
}

TEST_F(AtomicWrite, ALinkIsWrittenThroughAndStaysALink) {
    const fs::path file = folder / "real.tallyhive";
    ASSERT_FALSE(writeFileAtomically(file, "old"));
    // A relative link is resolved from the folder the link stands in, not from the working
    // directory.
    fs::create_symlink("real.tallyhive", folder / "link.tallyhive");
    fs::create_symlink("link.tallyhive", folder / "link to link.tallyhive");
    ASSERT_FALSE(writeFileAtomically(folder / "link to link.tallyhive", "new"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.tallyhive"));
    EXPECT_TRUE(fs::is_symlink(folder / "link to link.tallyhive"));
    EXPECT_EQ(read(file), "new");

    // A link to a file not yet there names the file to make.
    fs::create_symlink("later.xml", folder / "dangling.xml");
    ASSERT_FALSE(writeFileAtomically(folder / "dangling.xml", "made"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.xml"));
    EXPECT_EQ(read(folder / "later.xml"), "made");

    fs::create_symlink("loop b", folder / "loop a");
    fs::create_symlink("loop a", folder / "loop b");
    EXPECT_EQ(writeFileAtomically(folder / "loop a", "x"), std::errc::too_many_symbolic_link_levels);
    // The real file, the two links to it, the dangling link, the file it made and the two loop
    // links make seven.
    EXPECT_EQ(entries(), 7u);
}

TEST_F(AtomicWrite, OnlyARegularFileIsReplaced) {
    const fs::path fifo = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(folder / "folder.xml");
    fs::create_symlink("/dev/null", folder / "null.xml");
    struct Case {
        fs::path target;
        // Comparing two error_codes compares the category as well as the number, which is stricter
        // than the comparisons with std::errc in other tests.
        std::error_code expected;
    } cases[]{
        {fifo, FileError::notRegularFile},
        {"/dev/null", FileError::notRegularFile},
        {folder / "null.xml", FileError::notRegularFile},
        {folder / "folder.xml", std::make_error_code(std::errc::is_a_directory)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(writeFileAtomically(c.target, "data"), c.expected);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A process with enough rights could rename a file over the device, so its kind is checked
    // afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(entries(), 3u);
}

TEST_F(AtomicWrite, AReplacedFileKeepsItsPermissions) {
    // The modes are 0600 and 0744. Under the common umask of 022 a new file would get 0644, so
    // neither would come about by chance.
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read |
                               fs::perms::owner_exec}) {
        for (Staging staging : {Staging::unnamedWherePossible, Staging::named}) {
            fs::path target = folder / "private.tallyhive";
            ASSERT_FALSE(writeFileAtomically(target, "old"));
            fs::permissions(target, mode);
            ASSERT_FALSE(writeFileAtomically(target, "new", staging));
            EXPECT_EQ(fs::status(target).permissions(), mode);
            EXPECT_EQ(read(target), "new");
            fs::remove(target);
        }
    }
}

TEST_F(AtomicWrite, AFileForTheOwnerAloneIsNeverReadableByOthers) {
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const mode_t umask = ::umask(0);  // the most a new file could be given
    for (Staging staging : {Staging::unnamedWherePossible, Staging::named}) {
        const fs::path fresh = folder / "fresh-secret";
        ASSERT_FALSE(writeFileAtomically(fresh, "new", staging, Readers::ownerOnly));
        EXPECT_EQ(fs::status(fresh).permissions(), ownerOnly);
        // One that others could read before is closed to them.
        const fs::path open = folder / "open-secret";
        ASSERT_FALSE(writeFileAtomically(open, "old"));
        // Replacing normally keeps the mode, here 0644; Readers::ownerOnly has to win over that.
        fs::permissions(open, ownerOnly | fs::perms::group_read | fs::perms::others_read);
        ASSERT_FALSE(writeFileAtomically(open, "new", staging, Readers::ownerOnly));
        EXPECT_EQ(fs::status(open).permissions(), ownerOnly);
        EXPECT_EQ(read(open), "new");
        fs::remove(fresh);
        fs::remove(open);
    }
    ::umask(umask);
}

TEST_F(AtomicWrite, StagedFilesAppearOnlyWhenCommitted) {
    const fs::path xml = folder / "map.xml", svg = folder / "map.svg";
    ASSERT_FALSE(writeFileAtomically(svg, "old chart"));
    for (Staging staging : {Staging::unnamedWherePossible, Staging::named}) {
        std::error_code error;
        {
            // Both go out of scope uncommitted at the end of this block, which must remove what
            // they staged.
            StagedFile first = StagedFile::stage(xml, "sequence", error, staging);
            ASSERT_FALSE(error);
            StagedFile second = StagedFile::stage(svg, "new chart", error, staging);
            ASSERT_FALSE(error);
            EXPECT_FALSE(fs::exists(xml));
            EXPECT_EQ(read(svg), "old chart");
        }
        EXPECT_EQ(entries(), 1u) << "dropped without commit, nothing is left";

        StagedFile first = StagedFile::stage(xml, "sequence", error, staging);
        StagedFile second = StagedFile::stage(svg, "new chart", error, staging);
        ASSERT_FALSE(first.commit());
        ASSERT_FALSE(second.commit());
        EXPECT_EQ(read(xml), "sequence");
        EXPECT_EQ(read(svg), "new chart");
        EXPECT_EQ(entries(), 2u);
        // Puts back the starting state for the next way of staging: no sequence, and the old
        // chart.
        fs::remove(xml);
        ASSERT_FALSE(writeFileAtomically(svg, "old chart"));
    }
}

// Committed together, files are in place all or none: when the last cannot replace its target (a
// folder came to stand there after staging), the ones before are put back, new or old.
TEST_F(AtomicWrite, FilesCommittedTogetherArePutBackWhenOneCannotBe) {
    const fs::path xml = folder / "map.xml", mlt = folder / "map.mlt", svg = folder / "map.svg";
    for (Staging staging : {Staging::unnamedWherePossible, Staging::named}) {
        for (bool old : {false, true}) {
            SCOPED_TRACE(std::string(staging == Staging::named ? "named" : "unnamed") + (old ? ", over old files" : ", new files"));
            // Each of the four combinations starts from an empty folder, as the last one left
            // files behind.
            fs::remove_all(folder);
            fs::create_directories(folder);
            if (old) {
                ASSERT_FALSE(writeFileAtomically(xml, "old sequence"));
                ASSERT_FALSE(writeFileAtomically(mlt, "old project"));
            }
            {
                std::error_code error;
                std::vector<StagedFile> staged;
                staged.push_back(StagedFile::stage(xml, "sequence", error, staging));
                ASSERT_FALSE(error);
                staged.push_back(StagedFile::stage(mlt, "project", error, staging));
                ASSERT_FALSE(error);
                staged.push_back(StagedFile::stage(svg, "chart", error, staging));
                ASSERT_FALSE(error);
                // Made after staging, so that the trouble first shows in commitAll. A file cannot
                // be renamed over a folder.
                fs::create_directories(svg / "in the way");
                size_t failed = 0;
                EXPECT_TRUE(StagedFile::commitAll(staged, failed));
                // The index counts from zero in the order of staging, so 2 is the chart.
                EXPECT_EQ(failed, 2u);
            }
            EXPECT_EQ(read(xml), old ? "old sequence" : "<absent: No such file or directory>");
            EXPECT_EQ(read(mlt), old ? "old project" : "<absent: No such file or directory>");
            // The folder standing at the chart's path counts as one entry, beside the two old
            // files if there were any.
            EXPECT_EQ(entries(), old ? 3u : 1u) << "no hidden file is left";

            fs::remove_all(svg);
            std::error_code error;
            std::vector<StagedFile> staged;
            staged.push_back(StagedFile::stage(xml, "sequence", error, staging));
            staged.push_back(StagedFile::stage(svg, "chart", error, staging));
            size_t failed = 9;
            ASSERT_FALSE(StagedFile::commitAll(staged, failed));
            EXPECT_EQ(read(xml), "sequence");
            EXPECT_EQ(read(svg), "chart");
            // The project is not staged this time, so it is there only if an old one was: three
            // entries with it, two without.
            EXPECT_EQ(entries(), old ? 3u : 2u);
        }
    }
}

}  // namespace
}  // namespace tallyhive
