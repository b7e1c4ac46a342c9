/*
 * Runs the plan command: it parses the options, opens the session, plans the cameras, writes the
 * sync map chart if one was asked for, and prints the plan. Checks that need only the options or
 * the chosen folders come before planning, and those that need the plans come after it. Standard
 * output carries only the plan.
 */
#include "chart/chart_svg.h"
#include "chart/sync_map_chart.h"
#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/plan_output.h"
#include "cli/planned_session.h"

namespace tallyhive::Commands {

int plan(std::span<const std::string> words, const Console& console) {
    static constexpr OptionSpec specs[] = {{.name = "camera", .takesValue = true, .repeatable = true},
                                           {.name = "json"},
                                           {.name = "svg", .takesValue = true},
                                           {.name = "no-audio"}};
    const Arguments args = Arguments::parse("plan", words, specs);
    const std::optional<std::string> svg = args.value("svg");
    if (svg && (svg->empty() || *svg == OutputFile::standardOutput))
        throw CommandError::usage("plan", "--svg needs a file name: standard output holds the plan.");

    PlannedSession session = PlannedSession::open("plan", args, console);
    const OutputFile::Destination chart{"the sync map chart", svg.value_or(""), svg.value_or("")};
    // Checked before planning, so a bad chart path fails before the card folders are read.
    if (svg) {
        OutputFile::checkFolder(chart);
        OutputFile::refuseCardFolder(chart, session.choices);
    }
    session.plan(console, !args.has("no-audio"));
    const SessionDoc& doc = session.logs.doc;
    if (svg) {
        // This check takes the finished plans, so it can only run here, and it must come before
        // the write.
        OutputFile::refuseInput(chart, session.logs, session.plans);
        OutputFile::write(chart, chartSvg(SyncMapChart(doc, session.plans)), console.out);
    }
    // One count per plan in the same order, since PlanOutput::text matches them by index.
    std::vector<size_t> unreadable;
    for (const std::vector<std::string>& files : session.unreadable) unreadable.push_back(files.size());
    console.out << (args.has("json") ? PlanOutput::json(session.plans) : PlanOutput::text(doc, session.plans, unreadable));
    console.out.flush();
    return 0;
}

}  // namespace tallyhive::Commands
