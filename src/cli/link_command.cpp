/*
 * Prints the join link built from the combined session logs, after the notes from opening them; at
 * least one log must be given.
 */
#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/planned_session.h"
#include "cli/session_logs.h"
#include "session/session_link.h"

namespace tallyhive::Commands {

int link(std::span<const std::string> words, const Console& console) {
    const Arguments args = Arguments::parse("link", words, {});
    if (args.positionals.empty()) throw CommandError::usage("link", "give the session log (LOG).");
    const SessionLogs logs = SessionLogs::open(args.positionals);
    printOpeningNotes(logs, console);
    console.out << SessionLink(logs.doc).url() << "\n";
    return 0;
}

}  // namespace tallyhive::Commands
