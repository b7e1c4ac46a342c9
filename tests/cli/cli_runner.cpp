/*
 * Runs the built command line program as a separate process and hands its exit status and both
 * output streams to the tests. The calls for a plain argument list and for a shell line both end
 * in spawn, which collects the output through files in the scratch folder. The demo shoot is made
 * by the program itself on first use and then shared, and the helpers for logs and cameras turn it
 * into ready arguments. The remaining functions read, write and list files for the checks.
 */
#include "cli/cli_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/demo/demo_shoot.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

// The streams go to files and not to pipes, so a child that writes a lot cannot block while the
// parent is waiting for it.
Outcome spawn(const std::vector<std::string>& argv, const fs::path& cwd) {
    static int counter = 0;
    // The number goes up here only; the next line reuses it, so both files of a run share it and
    // later runs do not overwrite them.
    const fs::path out = scratch() / ("run-" + std::to_string(++counter) + ".out");
    const fs::path err = scratch() / ("run-" + std::to_string(counter) + ".err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads standard input gets end of file at once and does not hang the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Added after the output files because the actions run in order: a relative output path is
    // still resolved from the caller's folder.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the child has
    // started.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);

    int status = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (waitpid(pid, &status, 0) < 0) {
    }
    Outcome run;
    // Follows the shell's convention for a child ended by a signal: signal 11 gives 128 + 11 =
    // 139, which cannot be confused with the statuses 0 to 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

}  // namespace

// No shell is involved, so spaces and quotes in the arguments arrive unchanged.
Outcome tallyhive(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<std::string> argv{TALLYHIVE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, cwd);
}

Outcome shell(const std::string& commandLine, const fs::path& cwd) {
    std::string line = commandLine;
    // Only a command at the very start of the line is replaced by the quoted path. The name has 9
    // letters, so substr(9) keeps the space after it.
    if (line.starts_with("tallyhive ")) line = std::string("'") + TALLYHIVE_CLI + "'" + line.substr(9);
    return spawn({"/bin/sh", "-c", line}, cwd);
}

namespace {
struct Demo {
    fs::path folder;
    std::string output;
};
// If the demo command fails, the exception leaves the static unset and the next call tries again.
const Demo& demo() {
    static const Demo made = [] {
        Demo d{scratch() / "Demo Shoot", {}};
        Outcome run = tallyhive({"demo", d.folder.string()});
        if (run.status != 0) throw std::runtime_error("tallyhive demo failed: " + run.err);
        d.output = run.out;
        return d;
    }();
    return made;
}
}  // namespace

const fs::path& demoShoot() { return demo().folder; }
const std::string& demoOutput() { return demo().output; }

std::vector<std::string> demoLogs() {
    std::vector<std::string> logs;
    for (const std::string& log : DemoShoot::logFiles()) logs.push_back((demoShoot() / log).string());
    return logs;
}

// Gives two words per card, the option and its CAM=FOLDER value; they go straight into an argument
// list, so folder names with spaces need no quotes.
std::vector<std::string> demoCameras() {
    std::vector<std::string> args;
    for (const DemoShoot::Card& card : DemoShoot::cards()) {
        args.push_back("--camera");
        args.push_back(card.camera + "=" + (demoShoot() / card.folder).string());
    }
    return args;
}

// A file that cannot be opened reads as empty, so a test that cares must check separately that it
// exists.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Includes subfolders and hidden entries, with paths relative to the folder. Directory order is
// unspecified, so the names are sorted to make two listings comparable.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tallyhive::testing
