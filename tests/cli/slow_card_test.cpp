// The command on a card that stops answering, seen through delay_fs. Skipped where FUSE cannot
// mount (not root, no /dev/fuse).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "cli/cli_runner.h"
#include "support/delay_mount.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 60s;

// The demo's second camera: five QuickTime movies, read from their containers.
fs::path movieCard() { return demoShoot() / "CAM B"; }

TEST(SlowCard, ProbeOfASlowCardPrintsWhatTheLocalOneDoes) {
    std::string whyNot;
    auto mount = DelayMount::start(TALLYHIVE_DELAY_FS, movieCard(), scratch() / "slow-card", {}, whyNot);
    if (!mount) GTEST_SKIP() << whyNot;
    Outcome local = tallyhive({"probe", movieCard().string()});
    Outcome slow = tallyhive({"probe", mount->path().string()});
    ASSERT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_NE(local.out.find("B005.MOV"), std::string::npos) << local.out;
    EXPECT_EQ(slow.out, local.out);
}

TEST(SlowCard, CtrlCEndsAScanHeldByAFileThatNeverAnswers) {
    std::string whyNot;
    auto mount = DelayMount::start(TALLYHIVE_DELAY_FS, movieCard(), scratch() / "hanging-card", {0, "B003.MOV"}, whyNot);
    if (!mount) GTEST_SKIP() << whyNot;

    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> words{TALLYHIVE_CLI, "probe", mount->path().string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);

    ASSERT_TRUE(mount->waitForHang(deadline)) << "the scan reached the file that hangs";
    ::kill(pid, SIGINT);
    // The command gives up on the scan and says so while the file still hangs. Its process can end
    // only once the kernel lets go of the thread waiting on that file, which it does for a FUSE
    // request only when the file system answers or goes: the mount goes after the message.
    std::string told;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (told.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{err[0], POLLIN, 0};
        char bytes[256];
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
        const ssize_t got = ::read(err[0], bytes, sizeof bytes);
        if (got <= 0) break;
        told.append(bytes, static_cast<size_t>(got));
    }
    const bool said = told == "Interrupted.\n";
    mount.reset();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(err[0]);
    EXPECT_TRUE(said) << "Ctrl-C was heard while the file hung: " << told;
    ASSERT_TRUE(WIFEXITED(status)) << "the command ended itself, not by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 130);
}

}  // namespace
}  // namespace tallyhive::testing
