#include "editor_under_xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts `arguments` with `environment`, its standard output into `outFd` when given (as descriptor
// 3 too, for programs that print what they are told to on a numbered descriptor), else into `log`;
// in a process group of its own when `ownGroup`. -1 when it did not start.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int outFd,
            const fs::path& log, bool ownGroup) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The first line the child writes to `fd`, waiting at most `deadline`; empty when none came.
std::string firstLine(int fd, std::chrono::seconds deadline) {
    std::string text;
    const auto until = Clock::now() + deadline;
    while (text.find('\n') == std::string::npos && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

// Ends a child we started: asked first, then made to; a group at once, for an editor asked to end
// takes half a minute over it and has nothing left to keep.
void stop(pid_t pid, bool group) {
    if (pid <= 0) return;
    ::kill(group ? -pid : pid, group ? SIGKILL : SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(group ? -pid : pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (group) ::kill(-pid, SIGKILL);  // whatever it started and left behind
}

// A child that prints one line on descriptor 3 once it is ready: that line, or empty.
std::pair<pid_t, std::string> startAndRead(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& environment, const fs::path& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, {}};
    const pid_t pid = spawn(arguments, environment, fds[1], log, false);
    ::close(fds[1]);
    std::string line = pid > 0 ? firstLine(fds[0], std::chrono::seconds(120)) : std::string();
    ::close(fds[0]);
    return {pid, line};
}

}  // namespace

EditorUnderXvfb::EditorUnderXvfb(const fs::path& home) : home_(home) {
    for (const char* folder : {"config", "data", "cache"}) fs::create_directories(home_ / folder);
    // KDE's programs make sockets in the runtime and temporary folders, whose paths must stay
    // within the 107 bytes of a socket's name: a short folder of this run's own under /tmp.
    char shortFolder[] = "/tmp/editor-XXXXXX";
    if (::mkdtemp(shortFolder)) {
        sockets_ = shortFolder;
        fs::create_directories(sockets_ / "tmp");
    }
    std::vector<std::string> plain{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    auto [server, number] = startAndRead(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"}, plain, home_ / "server.log");
    server_ = server;
    if (sockets_.empty()) {
        fault_ = "no folder for the sockets";
        return;
    }
    if (number.empty()) {
        fault_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;
    auto [daemon, address] = startAndRead({"dbus-daemon", "--session", "--nofork", "--address=unix:tmpdir=/tmp",
                                           "--print-address=3"},
                                          plain, home_ / "bus.log");
    busDaemon_ = daemon;
    if (address.empty()) {
        fault_ = "the session bus did not start";
        return;
    }
    bus_ = address;
}

EditorUnderXvfb::~EditorUnderXvfb() {
    stop(editor_, true);
    stop(busDaemon_, false);
    stop(server_, false);
    std::error_code ignored;
    if (!sockets_.empty()) fs::remove_all(sockets_, ignored);
}

std::vector<std::string> EditorUnderXvfb::environment() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + home_.string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CACHE_HOME=" + (home_ / "cache").string(),
            "XDG_RUNTIME_DIR=" + sockets_.string(),
            // Kdenlive leaves a lock there while it runs and, finding one, asks whether it crashed.
            "TMPDIR=" + (sockets_ / "tmp").string(),
            "DISPLAY=" + display_,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            "QT_QPA_PLATFORM=xcb",
            "LANG=C.UTF-8"};
}

bool EditorUnderXvfb::start(const std::vector<std::string>& arguments) {
    if (!fault_.empty()) return false;
    editor_ = spawn(arguments, environment(), -1, home_ / "editor.log", true);
    return editor_ > 0;
}

bool EditorUnderXvfb::editorRunning() {
    if (editor_ <= 0) return false;
    int status = 0;
    const pid_t ended = ::waitpid(editor_, &status, WNOHANG);
    if (ended == 0) return true;
    if (ended == editor_) {
        ended_ = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                    : "ended by signal " + std::to_string(WTERMSIG(status));
        editor_ = -1;
    } else {
        ended_ = "lost: " + std::string(std::strerror(errno));
    }
    return false;
}

int EditorUnderXvfb::run(const std::string& commandLine) const {
    auto quoted = [](const std::string& text) {
        std::string word = "'";
        for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    };
    std::string line = "env";
    for (const std::string& variable : environment()) line += " " + quoted(variable);
    const int status = std::system((line + " sh -c " + quoted(commandLine)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool EditorUnderXvfb::waitFor(const std::function<bool()>& done, std::chrono::seconds deadline,
                              const std::function<void()>& step) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        if (step) step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

std::string EditorUnderXvfb::logTail() const {
    std::ifstream in(home_ / "editor.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return (ended_.empty() ? "" : "The editor " + ended_ + ".\n") + (all.size() > 3000 ? all.substr(all.size() - 3000) : all);
}

}  // namespace tallyhive::testing
