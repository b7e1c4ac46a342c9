/*
 * Combines the given session logs into one and saves it to a file, into a folder or to standard
 * output. Opening the logs does the combining; the result is then encoded in memory and the
 * destination checked before a byte is written, so a log that cannot be encoded or a refused
 * destination leaves an existing target as it was.
 */
#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "session/counted.h"
#include "cli/output_file.h"
#include "cli/planned_session.h"
#include "cli/session_logs.h"
#include "cli/visible_text.h"

namespace tallyhive::Commands {

int merge(std::span<const std::string> words, const Console& console) {
    static constexpr OptionSpec specs[] = {{.name = "output", .shortName = 'o', .takesValue = true}};
    const Arguments args = Arguments::parse("merge", words, specs);
    if (args.positionals.empty()) throw CommandError::usage("merge", "give at least one session log (LOG...).");
    const std::optional<std::string> output = args.value("output");
    if (!output || output->empty())
        throw CommandError::usage("merge", "give the file to write with -o OUT (\"-\" for standard output).");

    const SessionLogs logs = SessionLogs::open(args.positionals);
    printOpeningNotes(logs, console);
    std::string bytes;
    try {
        bytes = logs.doc.encoded();
    } catch (const SessionEncodeError& error) {
        throw CommandError::input(std::string("Could not write the combined log: ") + error.what());
    }

    const std::string proposedName = OutputFile::fileName(logs.doc.name, "." + std::string(SessionDoc::fileExtension));
    const OutputFile::Destination destination{"the log", *output, OutputFile::resolve(*output, proposedName)};
    OutputFile::checkFolder(destination);
    // The plans are empty because a merge reads no camera folders; only the logs just read could
    // be overwritten.
    OutputFile::refuseInput(destination, logs, {});
    OutputFile::write(destination, bytes, console.out);
    // When the log itself goes to standard output, the summary moves to standard error, so that a
    // pipe receives only the log.
    std::ostream& said = destination.toStandardOutput() ? console.err : console.out;
    said << "Combined " << counted(static_cast<size_t>(logs.logCount), "log") << " of \u201C"
         << visible(logs.doc.name) << "\u201D"
         << (destination.toStandardOutput() ? "." : " into " + visible(destination.target) + ".") << "\n";
    return 0;
}

}  // namespace tallyhive::Commands
