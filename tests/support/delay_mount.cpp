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
#include <thread>
#include <vector>

extern char** environ;

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

bool mounted(const fs::path& mountPoint) {
    struct stat here {}, above {};
    return ::stat(mountPoint.c_str(), &here) == 0 && ::stat(mountPoint.parent_path().c_str(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!mounted(mountPoint)) {
        if (exited(pid)) {
            mount.pid_ = -1;
            whyNot = "delay_fs could not mount " + mountPoint.string();
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            whyNot = "delay_fs did not come up at " + mountPoint.string();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
