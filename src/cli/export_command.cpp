/*
 * Exports a planned session as an editor's sequence file, with an optional SVG chart of the same
 * plans. Options and destinations are checked before the planning step, and the check against the
 * session's own inputs comes after it because it takes the plans. Both outputs are built in memory
 * before either is written. Unplaced clips are only reported, while unreadable files or folders
 * also change the exit status.
 */
#include "chart/chart_svg.h"
#include "chart/sync_map_chart.h"
#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "session/counted.h"
#include "cli/output_file.h"
#include "cli/plan_output.h"
#include "cli/planned_session.h"
#include "cli/visible_text.h"
#include "export/sequence_format.h"
#include "media/folder_contents.h"

namespace tallyhive::Commands {

int exportSequence(std::span<const std::string> words, const Console& console) {
    static constexpr OptionSpec specs[] = {{.name = "camera", .takesValue = true, .repeatable = true},
                                           {.name = "output", .shortName = 'o', .takesValue = true},
                                           {.name = "svg", .takesValue = true},
                                           {.name = "no-audio"},
                                           {.name = "format", .takesValue = true}};
    const Arguments args = Arguments::parse("export", words, specs);
    const std::optional<std::string> output = args.value("output");
    const std::optional<std::string> svg = args.value("svg");
    // "-" is refused here, so the chart can never share standard output with the sequence.
    if (svg && (svg->empty() || *svg == OutputFile::standardOutput))
        throw CommandError::usage("export", "--svg needs a file name.");
    // --format wins; otherwise the extension of -o picks it, and a name without one of ours is xmeml.
    SequenceFormat format = SequenceFormat::xmeml;
    if (std::optional<std::string> named = args.value("format")) {
        std::optional<SequenceFormat> chosen = formatNamed(*named);
        if (!chosen)
            throw CommandError::usage("export", "--format takes " + formatNames() + ", not \"" + visible(*named) + "\".");
        format = *chosen;
    } else if (output) {
        // An empty -o value gets a format here too; it is refused only once the session has
        // opened, which keeps the order of messages described below.
        format = formatOfFile(*output).value_or(SequenceFormat::xmeml);
    }

    // What is missing is named in the order the command line reads: LOG, --camera, then -o.
    PlannedSession session = PlannedSession::open("export", args, console);
    const SessionDoc& doc = session.logs.doc;
    if (!output || output->empty())
        throw CommandError::usage("export", "give the file to write with -o OUT.xml (\"-\" for standard output).");

    // The proposed name ends in the format's extension, so the format has to be settled by now.
    const std::string proposed = OutputFile::fileName(doc.name, " SYNC MAP." + std::string(formatExtension(format)));
    // The sequence is always first and the chart, if asked for, second. The same-file check, the
    // order of `bytes` and the closing summary all rely on these positions.
    std::vector<OutputFile::Destination> destinations{{"the sync map", *output, OutputFile::resolve(*output, proposed)}};
    if (svg) destinations.push_back({"the sync map chart", *svg, *svg});
    for (const OutputFile::Destination& destination : destinations) {
        OutputFile::checkFolder(destination);
        OutputFile::refuseCardFolder(destination, session.choices);
    }
    if (svg) OutputFile::refuseSameFile(destinations[0], destinations[1]);

    session.plan(console, !args.has("no-audio"));
    for (const OutputFile::Destination& destination : destinations)
        OutputFile::refuseInput(destination, session.logs, session.plans);
    const size_t placed = session.placed();
    const size_t found = session.found();
    // With 12 files found, 11 read and 9 placed, the summary reports 2 clips not placed and the
    // final warning 1 file left out.
    size_t read = 0;
    for (const CameraPlan& plan : session.plans) read += plan.clips.size();
    // The desk offers no export until a clip is placed; an empty sequence would only puzzle the editor.
    if (placed == 0)
        throw CommandError::input("No clip could be placed, so there is nothing to export. 'tallyhive plan' with the "
                                  "same logs and cameras shows why.");

    std::vector<std::string> bytes{exportSequenceAs(format, doc, session.plans)};
    if (svg) bytes.push_back(chartSvg(SyncMapChart(doc, session.plans)));
    OutputFile::writeAll(destinations, bytes, console.out);

    const OutputFile::Destination& sequence = destinations[0];
    // When the sequence itself goes to standard output, the summary moves to the error stream so
    // that its text doesn't mix with the data.
    std::ostream& said = sequence.toStandardOutput() ? console.err : console.out;
    said << "Wrote " << (sequence.toStandardOutput() ? "the sync map" : visible(sequence.target)) << ": "
         << PlanOutput::placedCount(placed, found) << ".\n";
    if (placed < read)
        said << counted(read - placed, "clip was", "clips were") << " not placed; 'tallyhive plan' with the same logs and cameras shows why.\n";
    said << formatHint(format) << "\n";
    if (svg) said << "Wrote the sync map chart to " << visible(*svg) << ".\n";
    // Flushed before the warnings, so that they follow the summary where both streams share a
    // terminal.
    said.flush();
    size_t folders = 0;
    for (const std::vector<std::string>& unopened : session.unreadableFolders) folders += unopened.size();
    // An unopened folder makes the export incomplete even when every file found was read.
    if (found == read && folders == 0) return 0;
    // Said last, where a script's log ends: what the export lacks, and that it is incomplete.
    for (size_t p = 0; p < session.plans.size(); ++p) {
        // `plans`, `unreadable`, `unreadableFolders` and `choices` are parallel: index p means the
        // same camera in each.
        const std::string warning = unreadableWarning(UnreadablePaths{session.unreadable[p], session.unreadableFolders[p]});
        if (!warning.empty()) console.err << visible(session.choices[p].folder.string() + ": " + warning) << "\n";
    }
    // The counts are unsigned, so the comparison also guards the subtraction. One file and two
    // folders give "1 file and 2 folders".
    std::string missing = found > read ? counted(found - read, "file") : "";
    if (folders > 0) missing += (missing.empty() ? "" : " and ") + counted(folders, "folder");
    console.err << "The export leaves out " << missing
                << " that could not be read: copy them from the card again and export once more.\n";
    console.err.flush();
    return CommandError::incompleteStatus;
}

}  // namespace tallyhive::Commands
