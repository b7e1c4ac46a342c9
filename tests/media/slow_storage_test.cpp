// Scans of storage that is slow or stops answering, seen through delay_fs. Skipped where FUSE
// cannot mount (not root, no /dev/fuse).
#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "support/delay_mount.h"
#include "test_threads.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;

std::string smallWav() {
    return wavHeader() + chunk("fmt ", fmtBody(2, 48000, 4, 16)) + chunk("data", std::string(400, '\0'));
}

// The scan's progress as another thread reports it, waited on as it comes.
class Progress {
public:
    void report(size_t done) {
        std::lock_guard lock(mutex_);
        done_ = done;
        changed_.notify_all();
    }
    bool reaches(size_t done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return done_ == done; });
    }
    size_t done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t done_ = 0;
};

TEST(SlowStorage, ScanOfDelayedStorageMatchesTheLocalOne) {
    fs::path card = freshFolder("slow-card");
    for (int i = 0; i < 24; ++i) writeFile(card / "SOUND" / ("T" + std::to_string(i) + ".WAV"), smallWav());
    fs::copy_file(writerFixture("plain.mp4"), card / "C0001.MP4");
    fs::copy_file(writerFixture("ntsc_df.mov"), card / "A001.MOV");
    writeFile(card / "A002.MOV", "cut off");

    std::string whyNot;
    TestThreads threads;
    auto mount = DelayMount::start(TALLYHIVE_DELAY_FS, card, scratch() / "slow-mount", {200, {}}, whyNot);
    if (!mount) GTEST_SKIP() << whyNot;
    FolderContents local = MediaReader::scan(card);
    FolderContents slow = MediaReader::scanInParallel(mount->path(), threads.starter());
    ASSERT_EQ(slow.clips.size(), local.clips.size());
    for (size_t i = 0; i < slow.clips.size(); ++i) {
        EXPECT_EQ(fs::path(slow.clips[i].url).lexically_relative(mount->path()),
                  fs::path(local.clips[i].url).lexically_relative(card));
        slow.clips[i].url = local.clips[i].url;
        // A WAV file's date is the file's birth time, which the pass-through does not pass on.
        slow.clips[i].created = local.clips[i].created;
    }
    EXPECT_EQ(slow.clips, local.clips);
    EXPECT_EQ(slow.unreadable, (std::vector<std::string>{(mount->path() / "A002.MOV").string()}));
}

TEST(SlowStorage, AFileThatNeverAnswersHoldsNothingElseAndTheScanCanBeCancelled) {
    fs::path card = freshFolder("hanging-card");
    constexpr size_t files = 30;
    for (size_t i = 0; i + 1 < files; ++i) writeFile(card / ("T" + std::to_string(100 + i) + ".WAV"), smallWav());
    writeFile(card / "T110 stuck.WAV", smallWav());

    std::string whyNot;
    TestThreads threads;  // joined after the mount goes, which ends the read that hangs
    auto mount = DelayMount::start(TALLYHIVE_DELAY_FS, card, scratch() / "hanging-mount", {0, "T110 stuck.WAV"}, whyNot);
    if (!mount) GTEST_SKIP() << whyNot;

    std::atomic<bool> cancel = false;
    Progress progress;
    auto scanned = std::async(std::launch::async, [&] {
        return MediaReader::scanInParallel(mount->path(), threads.starter(),
                                           [&](size_t n, size_t) { progress.report(n); }, &cancel);
    });
    ASSERT_TRUE(mount->waitForHang(deadline));
    EXPECT_TRUE(progress.reaches(files - 1)) << "every other file is read: " << progress.done();
    EXPECT_NE(scanned.wait_for(0s), std::future_status::ready) << "the scan waits for the file that hangs";
    cancel = true;
    const bool heard = scanned.wait_for(deadline) == std::future_status::ready;
    if (!heard) mount.reset();  // ends the read that hangs, so the scan and this test can end
    ASSERT_TRUE(heard) << "the cancel is heard while the file hangs";
    EXPECT_EQ(scanned.get(), FolderContents{});
}

}  // namespace
}  // namespace tallyhive
