#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/help_text.h"
#include "cli/visible_text.h"
#include "version.h"

namespace tallyhive {
namespace {

using Command = int (*)(std::span<const std::string>, const Console&);

Command commandNamed(std::string_view name) {
    if (name == "merge") return Commands::merge;
    if (name == "probe") return Commands::probe;
    if (name == "plan") return Commands::plan;
    if (name == "export") return Commands::exportSequence;
    if (name == "link") return Commands::link;
    if (name == "demo") return Commands::demo;
    return nullptr;
}

int dispatch(std::span<const std::string> args, const Console& console) {
    if (args.empty()) {
        console.err << *helpText("");
        return CommandError::usageStatus;
    }
    const std::string& first = args.front();
    if (first == "--version") {
        console.out << "tallyhive " << buildVersion << "\n";
        return 0;
    }
    if (first == "help" || wantsHelp(args)) {
        // "tallyhive --help plan", "tallyhive plan --help" and "tallyhive help plan" all mean plan's help.
        std::string_view topic;
        for (const std::string& word : args)
            if (commandNamed(word)) {
                topic = word;
                break;
            }
        console.out << *helpText(topic);
        return 0;
    }
    if (first.starts_with("-"))
        throw CommandError::usage("", "options come after the command; " + first + " is not a command.");
    Command command = commandNamed(first);
    if (!command) throw CommandError::usage("", "unknown command \"" + first + "\".");
    return command(args.subspan(1), console);
}

// Data that did not reach standard output (a full disk, a closed descriptor) is a failed command,
// whatever the command did before.
int checkedOutput(int status, const Console& console) {
    errno = 0;
    console.out.flush();
    if (console.out) return status;
    console.err << "tallyhive: could not write to standard output"
                << (errno != 0 ? ": " + std::string(std::strerror(errno)) : std::string()) << ".\n";
    return CommandError::inputStatus;
}

}  // namespace

int runCommandLine(std::span<const std::string> args, const Console& console) {
    try {
        return checkedOutput(dispatch(args, console), console);
    } catch (const CommandError& error) {
        console.err << visibleLines(error.what()) << "\n";
        return error.status();
    } catch (const std::exception& error) {
        // Nothing here is expected (memory, a file system gone away): say so rather than abort.
        console.err << "tallyhive: " << visibleLines(error.what()) << "\n";
        return CommandError::inputStatus;
    }
}

}  // namespace tallyhive
