#include "support/delay_mount.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

extern char** environ;

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// Reads one line from `fd`, waiting at most until `until`; empty when the writer went or time ran out.
std::string lineFrom(int fd, std::chrono::steady_clock::time_point until) {
    std::string line;
    char c = 0;
    while (c != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return {};
        if (::read(fd, &c, 1) != 1) return {};
        line += c;
    }
    return line;
}

}  // namespace

std::optional<DelayMount> DelayMount::start(const fs::path& program, const fs::path& source, const fs::path& mountPoint,
                                            const Options& options, std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "FUSE mounts need root here";
        return std::nullopt;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot = "there is no usable /dev/fuse";
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(mountPoint, error);
    std::vector<std::string> args{program.string(), source.string(), mountPoint.string(),
                                  "--delay-us=" + std::to_string(options.delayMicroseconds)};
    if (!options.hang.empty()) args.push_back("--hang=" + options.hang);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
        whyNot = "no pipe for delay_fs";
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, told[1], STDOUT_FILENO);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(told[1]);
    if (spawned != 0) {
        ::close(told[0]);
        whyNot = "could not start " + program.string();
        return std::nullopt;
    }
    DelayMount mount(pid, told[0], mountPoint);
    const std::string said = lineFrom(told[0], std::chrono::steady_clock::now() + std::chrono::seconds(20));
    if (said != "mounted\n") {
        // It ended or never mounted; going out of scope stops it and takes any mount away.
        whyNot = "delay_fs could not mount " + mountPoint.string();
        return std::nullopt;
    }
    return mount;
}

bool DelayMount::waitForHang(std::chrono::milliseconds timeout) const {
    pollfd told{told_, POLLIN, 0};
    if (::poll(&told, 1, static_cast<int>(timeout.count())) != 1) return false;
    char line[256];
    return ::read(told_, line, sizeof line) > 0;
}

DelayMount::~DelayMount() {
    if (told_ >= 0) ::close(told_);
    if (pid_ <= 0) return;
    // Killing the server aborts the connection, so requests still waiting (a file that hangs)
    // fail at once; the lazy unmount then takes the mount away even while something holds it.
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace tallyhive::testing
