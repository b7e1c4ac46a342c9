#pragma once

// Runs the built tallyhive program and keeps how it ended and what it printed; makes the shoots the tests run it on.

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace tallyhive::testing {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// The words of a command line; `a + b` is `a` followed by `b`.
using Words = std::vector<std::string>;
inline Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs `tallyhive ARGS...` in `cwd` (the test's own when empty), standard input from /dev/null.
Outcome tallyhive(const std::vector<std::string>& args, const std::filesystem::path& cwd = {});
// Runs a shell command line in which the word "tallyhive" at the start is the built program.
Outcome shell(const std::string& commandLine, const std::filesystem::path& cwd = {});

// The demo shoot, written once per process by `tallyhive demo`; `demoOutput` is what it printed.
const std::filesystem::path& demoShoot();
const std::string& demoOutput();
// The demo's logs and the --camera arguments for all its cards, as absolute paths.
std::vector<std::string> demoLogs();
std::vector<std::string> demoCameras();

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// The names below `folder`, at any depth, sorted.
std::vector<std::string> listing(const std::filesystem::path& folder);

}  // namespace tallyhive::testing
