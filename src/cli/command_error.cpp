/*
 * Builds usage errors that start with the program and command and end with a pointer to its help.
 */
#include "cli/command_error.h"

namespace tallyhive {

CommandError CommandError::usage(const std::string& command, const std::string& what) {
    const std::string program = command.empty() ? "tallyhive" : "tallyhive " + command;
    return CommandError(usageStatus, program + ": " + what + "\nRun '" + program + " --help' to see how to use it.");
}

}  // namespace tallyhive
