#pragma once

#include <stdexcept>
#include <string>

namespace tallyhive {

// Why a command stopped, and the exit status it ends with: 1 when the command line itself is wrong,
// 2 when an input (a log, a folder, a file to write) could not be used, 130 when the user
// interrupted a folder scan. (3, an export written without the files that could not be read, is
// no error: the command returns it.) The text is complete, ready
// for standard error; it may hold several lines.
class CommandError : public std::runtime_error {
public:
    static constexpr int usageStatus = 1;
    static constexpr int inputStatus = 2;
    static constexpr int interruptedStatus = 130;
    // Written, but incomplete: files of a card folder could not be read and are missing from it.
    static constexpr int incompleteStatus = 3;  // what a shell reports for a process ended by Ctrl-C

    // `what` followed by a one-line hint to the command's help ("tallyhive" alone when empty).
    static CommandError usage(const std::string& command, const std::string& what);
    static CommandError input(const std::string& what) { return CommandError(inputStatus, what); }
    static CommandError interrupted() { return CommandError(interruptedStatus, "Interrupted."); }

    int status() const { return status_; }

private:
    CommandError(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
    int status_;
};

}  // namespace tallyhive
