/*
 * Writes the sample shoot into a folder and prints a ready-to-paste export command for it.
 * DemoShoot does the writing and also supplies the log names, card folders and session name, so
 * the printed command follows what was written. Failures leave as CommandError before anything is
 * printed.
 */
#include <filesystem>
#include <system_error>

#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/demo/demo_shoot.h"
#include "cli/output_file.h"
#include "cli/shell_quote.h"
#include "cli/visible_text.h"

namespace tallyhive::Commands {
namespace fs = std::filesystem;

int demo(std::span<const std::string> words, const Console& console) {
    const Arguments args = Arguments::parse("demo", words, {});
    // Exactly one folder is accepted; a name with unquoted spaces arrives as several words and is
    // refused here.
    if (args.positionals.size() != 1) throw CommandError::usage("demo", "give one folder to write the shoot into (DIR).");
    const std::string& folder = args.positionals.front();

    if (std::error_code error = DemoShoot::write(folder)) {
        if (error == std::errc::directory_not_empty)
            throw CommandError::input("The folder " + folder + " is not empty; give a new folder for the demo shoot.");
        // Nothing of it is left behind, so the same command can simply be run again.
        throw CommandError::input("Could not write the demo shoot to " + folder + ": " + error.message() + ".");
    }

    // Absolute paths, so that the command works from wherever it is run, the shoot's folder too.
    std::error_code absoluteError;
    // Normalising "shoot/" keeps the trailing slash, which leaves an empty file name; the parent
    // step below then removes it. If no absolute path can be made, the folder is used as it was
    // typed.
    fs::path dir = fs::absolute(folder, absoluteError).lexically_normal();
    if (absoluteError) dir = folder;
    if (dir.filename().empty()) dir = dir.parent_path();
    std::string command = "tallyhive export";
    for (const std::string& log : DemoShoot::logFiles()) command += " " + shellQuoted((dir / log).string());
    // The camera name, equals sign and folder are quoted together, so the shell passes them on as
    // one argument even when they contain spaces.
    for (const DemoShoot::Card& card : DemoShoot::cards())
        command += " --camera " + shellQuoted(card.camera + "=" + (dir / card.folder).string());
    const std::string name = DemoShoot::sessionName;
    // A folder is enough for -o, since export resolves it to a file name inside. It takes --svg as
    // given, so the chart's full file name is built here.
    command += " -o " + shellQuoted(dir.string());
    command += " --svg " + shellQuoted((dir / OutputFile::fileName(name, " SYNC MAP.svg")).string());

    console.out << "Wrote the demo shoot \u201C" << name << "\u201D to " << visible(folder) << ":\n"
                << "  Phone 1.tallyhive, Phone 2.tallyhive   the two phones' session logs\n"
                << "  CAM A   Sony MP4 clips with XML sidecars, timecode scanned\n"
                << "  CAM B   QuickTime movies with a timecode track, recordings logged, one link lost\n"
                << "  CAM C   Sony MP4 clips, one in slow motion; renamed GIMBAL on the second phone\n"
                << "  SOUND   Broadcast Wave files, the recorder's timecode scanned\n"
                << "  LAV     a plain WAV, neither timecode nor a logged take: placed by its sound\n"
                << "  BOOM    WAV files with LTC on their second channel, the recorder's timecode scanned\n"
                << "Place every clip and write the Premiere Pro sequence with:\n"
                << command << "\n";
    return 0;
}

}  // namespace tallyhive::Commands
