/*
 * Opens the logs, settles which cameras and folders to use, then reads each folder and plans its
 * clips. open() must come first, as it supplies the choices and the session document that plan()
 * works from. plan() appends to three lists that share one index per camera, and placed() and
 * found() add up over them, so both give 0 until it has run.
 */
#include "cli/planned_session.h"

#include "cli/card_folder.h"
#include "cli/command_error.h"
#include "cli/progress_line.h"
#include "cli/sound_listening.h"
#include "cli/visible_text.h"
#include "syncmap/plan.h"

namespace tallyhive {

void printOpeningNotes(const SessionLogs& logs, const Console& console) {
    for (const std::string& note : logs.notes) console.err << visible(note) << "\n";
    for (const auto& paths : logs.repeated) console.err << visible(SessionLogs::repeatedNote(paths)) << "\n";
    for (const std::string& line : logs.report) console.err << visible(line) << "\n";
}

PlannedSession PlannedSession::open(const std::string& command, const Arguments& args, const Console& console) {
    if (args.positionals.empty()) throw CommandError::usage(command, "give at least one session log (LOG...).");
    PlannedSession session{SessionLogs::open(args.positionals), {}, {}, {}, {}};
    printOpeningNotes(session.logs, console);

    const std::vector<std::string> given = args.values("camera");
    // Checked only after the logs are open, because the message lists the cameras found in them.
    if (given.empty())
        throw CommandError::usage(command, "give at least one --camera CAM=FOLDER.\n" +
                                               CameraChoice::activeCameras(session.logs.doc));
    session.choices = CameraChoice::resolve(command, session.logs.doc, given);

    // Folder problems are gathered, one per line, so that a single run reports them together.
    std::string problems;
    for (const CameraChoice& choice : session.choices)
        if (std::string why = CardFolder::problem(choice.folder); !why.empty())
            problems += (problems.empty() ? "" : "\n") + why;
    if (!problems.empty()) throw CommandError::input(problems);
    return session;
}

size_t PlannedSession::placed() const {
    size_t count = 0;
    for (const CameraPlan& camera : plans) count += camera.placed().size();
    return count;
}

size_t PlannedSession::found() const {
    size_t count = 0;
    for (const CameraPlan& camera : plans) count += camera.clips.size();
    // Only files are added here; a folder that could not be entered has no known number of clips.
    for (const std::vector<std::string>& files : unreadable) count += files.size();
    return count;
}

void PlannedSession::plan(const Console& console, bool byEar) {
    ProgressLine progress(console.err, console.errIsTerminal);
    for (const CameraChoice& choice : choices) {
        FolderContents found = CardFolder::read(choice.folder, visible(choice.camera.name), progress);
        CameraPlan plan = SyncMap::plan(choice.camera, found.clips, logs.doc);
        // The warning is built from `found`, so this must come before its lists are moved away
        // below.
        if (std::string warning = unreadableWarning(found); !warning.empty()) plan.warnings.push_back(std::move(warning));
        plans.push_back(std::move(plan));
        unreadable.push_back(std::move(found.unreadable));
        unreadableFolders.push_back(std::move(found.unreadableFolders));
    }
    // Listening starts only once the plans for all the chosen cameras exist, as it works on the
    // whole list.
    if (byEar) listenToPlans(plans, logs.doc, progress);
}

}  // namespace tallyhive
