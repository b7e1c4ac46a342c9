/*
 * Hands the arguments and output streams to runCommandLine, noting whether standard error is a
 * terminal.
 */
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    // Skips the program name, unless the argument count is zero and there is none.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tallyhive::Console console{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    return tallyhive::runCommandLine(args, console);
}
