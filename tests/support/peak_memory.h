#pragma once

// Peak memory of one piece of work, measured in a process of its own so that what other benchmarks
// allocated does not count: a benchmark runs itself again with arguments that name the work.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tallyhive::bench {

// A size field of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it cannot be read.
inline size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        size_t kilobytes = 0;
        value >> kilobytes;
        return kilobytes * 1024;
    }
    return 0;
}

// Starts the high-water mark of resident memory afresh at what is resident now (Linux 4.0 on).
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// From its making on: how far the resident peak rose above what was resident then, in bytes.
class PeakSince {
public:
    PeakSince() {
        resetPeak();
        resident_ = statusBytes("VmRSS");
    }
    size_t added() const {
        const size_t peak = statusBytes("VmHWM");
        return peak > resident_ ? peak - resident_ : 0;
    }

private:
    size_t resident_ = 0;
};

// Runs this same program with `args` and gives what it printed; empty when it failed.
inline std::string runSelf(const std::vector<std::string>& args) {
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (started == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    if (started != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return text;
}

}  // namespace tallyhive::bench
