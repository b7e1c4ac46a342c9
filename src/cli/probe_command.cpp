/*
 * Reads the given files and folders and prints what the media readers learned about each clip.
 * Folders go through CardFolder::read and single files through MediaReader::readEntry, and both
 * feed the same clip list in the order of the arguments. Problems are collected along the way, and
 * if there is one, the command throws before printing its results. Otherwise the warnings go to
 * the error stream and the table or JSON to standard output.
 */
#include <filesystem>
#include <system_error>

#include "cli/arguments.h"
#include "cli/card_folder.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/probe_output.h"
#include "cli/visible_text.h"
#include "media/media_reader.h"
#include "os/file_name.h"
#include "os/read_file.h"

namespace tallyhive::Commands {
namespace fs = std::filesystem;

int probe(std::span<const std::string> words, const Console& console) {
    static constexpr OptionSpec specs[] = {{.name = "json"}};
    const Arguments args = Arguments::parse("probe", words, specs);
    if (args.positionals.empty()) throw CommandError::usage("probe", "give at least one file or folder (PATH...).");

    std::vector<ClipFile> clips;
    std::vector<std::string> unreadableFiles;
    std::vector<std::string> unreadableFolders;
    std::vector<std::string> proxies;
    std::string warnings;
    std::string problems;
    auto problem = [&](const std::string& why) { problems += (problems.empty() ? "" : "\n") + why; };
    ProgressLine progress(console.err, console.errIsTerminal);
    for (const std::string& path : args.positionals) {
        // Taking the error code keeps a missing path from throwing, so the loop can note it and go
        // on to the next argument.
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) {
            problem("Could not read " + path + ": " + error.message() + ".");
        } else if (fs::is_directory(status)) {
            try {
                FolderContents found = CardFolder::read(path, visible(path), progress);
                clips.insert(clips.end(), found.clips.begin(), found.clips.end());
                unreadableFiles.insert(unreadableFiles.end(), found.unreadable.begin(), found.unreadable.end());
                unreadableFolders.insert(unreadableFolders.end(), found.unreadableFolders.begin(),
                                         found.unreadableFolders.end());
                proxies.insert(proxies.end(), found.proxies.begin(), found.proxies.end());
                if (std::string warning = unreadableWarning(found); !warning.empty())
                    warnings += visible(path + ": " + warning) + "\n";
            } catch (const CommandError& failure) {
                // Only input errors join the collected problems; an error with another status ends
                // the command at once.
                if (failure.status() != CommandError::inputStatus) throw;
                problem(failure.what());
            }
        } else {
            const std::string extension = lowerExtension(path);
            if (!ClipFile::isVideoExtension(extension) && !ClipFile::isAudioExtension(extension)) {
                problem(path + " is not a media file: the readers take .mp4, .mov, .mxf, .m4v, .wav and .bwf files.");
                continue;
            }
            // The readers only say they found nothing; the system can say why it cannot be read.
            if (std::error_code unreadable = checkReadableFile(path)) {
                problem("Could not read " + path + ": " + unreadable.message() + ".");
                continue;
            }
            // The path is made absolute and then tidied as text, without following links:
            // "./a/../b.mov" run in "/media" becomes "/media/b.mov". If the working folder cannot
            // be resolved, the clip stays empty and is reported below.
            fs::path absolute = fs::absolute(path, error);
            std::optional<ClipFile> clip = error ? std::nullopt : MediaReader::readEntry(absolute.lexically_normal());
            if (!clip) problem(path + " could not be read: none of the media readers understands it.");
            else clips.push_back(std::move(*clip));
        }
    }
    // One bad argument withholds the results of the good ones too, so output is never a partial
    // list that looks complete.
    if (!problems.empty()) throw CommandError::input(problems);

    console.err << warnings;
    // Only the JSON form lists unreadable files, unreadable folders and proxies; the table shows
    // clips alone.
    console.out << (args.has("json") ? ProbeOutput::json(clips, unreadableFiles, unreadableFolders, proxies) : ProbeOutput::table(clips));
    return 0;
}

}  // namespace tallyhive::Commands
