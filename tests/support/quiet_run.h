#pragma once

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tallyhive::testing {

// Runs a program found on PATH (or by its path) with nothing to read and its output discarded, and
// gives its exit status, or -1 when it could not run or did not exit. Header-only, so that every test
// and benchmark program can take it without a library.
inline int runQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the program ran and exited 0.
inline bool runsQuietly(const std::vector<std::string>& args) { return runQuietly(args) == 0; }

// Whether ffmpeg wrote `out` (replacing what is there) from `args`: its inputs, filters and codecs.
inline bool writesWithFfmpeg(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(out);
    return runsQuietly(all);
}

}  // namespace tallyhive::testing
