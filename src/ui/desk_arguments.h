#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "time/frame_rate.h"

namespace tallyhive {

// What a launch of tallyhive-desk asks for, read from the words after the program's name.
struct DeskArguments {
    enum class Action {
        window,   // open the window on `files`
        host,     // host a live session without a window
        help,     // print the help and end
        version,  // print the version and end
    };
    // What to do with an option this program does not know.
    enum class Unknown {
        refused,           // a usage error
        leftToTheToolkit,  // skipped: the window's toolkit takes options of its own ("-style", "-platform")
    };
    // The exit status of a command line the program cannot use: the tallyhive command's.
    static constexpr int usageStatus = 1;

    Action action = Action::window;
    std::vector<std::string> files;  // the window's session logs, as given; none while hosting
    std::string name;                // --host NAME; empty when a resumed session keeps its own
    FrameRate fps = FrameRate::pal;
    std::optional<uint16_t> port;
    std::optional<std::string> resume;

    // "--help" or "-h" anywhere before "--" asks for the help and "--version" for the version,
    // whatever else is there. A value follows its option as the next word or after "="; a word that
    // starts with "-" is never taken for a value, so no option becomes a session name. "--" ends the
    // options. Absent, with `problem` saying why in one sentence, when the words cannot be used.
    static std::optional<DeskArguments> parse(std::span<const std::string> words, Unknown unknown,
                                              std::string& problem);
};

// The text of --help; `defaultPort` is the phone page's port when no setting names one.
std::string deskHelpText(int defaultPort);

// A usage error as standard error shows it: the program, the problem and the hint to the help.
std::string deskUsageError(std::string_view problem);

}  // namespace tallyhive
