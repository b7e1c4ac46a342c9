/*
 * Turns the words of a command line into a DeskArguments, or into one sentence saying why they
 * cannot be used, and writes the help and usage-error texts. Parsing looks for help and version
 * first, then for "--host", and then takes the words in order, keeping the rate and port as raw
 * text. Conflicts between options are checked and those two texts converted only after that, so
 * the outcome does not hang on the order of the options. The help and the rate error share one
 * list of rates, so they cannot disagree.
 */
#include "ui/desk_arguments.h"

#include <algorithm>
#include <charconv>

namespace tallyhive {
namespace {

constexpr std::string_view program = "tallyhive-desk";

// "23.976, 24, 25, 29.97, 30, 50, 59.94 or 60".
std::string rateLabels() {
    std::string text;
    for (size_t i = 0; i < FrameRate::all.size(); ++i) {
        // With eight rates, i = 1 to 6 put ", " before the label and i = 7 puts " or ", because 7
        // + 1 == 8.
        if (i > 0) text += i + 1 == FrameRate::all.size() ? " or " : ", ";
        text += FrameRate::all[i].label();
    }
    return text;
}

// A lone "-" is not an option, so it can be a file or a value. "--" passes this test, so parse
// must compare with "--" before calling this.
bool isOption(std::string_view word) {
    return word.size() > 1 && word.front() == '-';
}

// The long name of an option word up to any "=" ("--fps=25" is "--fps").
std::string_view optionName(std::string_view word) {
    // Without "=", find gives npos and substr returns the whole word. The result points into
    // `word`, which must outlive it.
    return word.substr(0, word.find('='));
}

// "--host" is missing here because its value may be left out, as in "--host --resume LOG"; parse
// handles it apart.
bool takesValue(std::string_view name) {
    return name == "--fps" || name == "--port" || name == "--resume";
}

}  // namespace

std::optional<DeskArguments> DeskArguments::parse(std::span<const std::string> words, Unknown unknown,
                                                  std::string& problem) {
    DeskArguments out;
    // Without "--" this is words.end(). Words behind it are files, so "-- --help" names a file and
    // does not ask for the help.
    const auto optionsEnd = std::find(words.begin(), words.end(), "--");
    for (auto word = words.begin(); word != optionsEnd; ++word) {
        if (*word == "--help" || *word == "-h") {
            out.action = Action::help;
            return out;
        }
        if (*word == "--version") {
            out.action = Action::version;
            return out;
        }
    }
    // Must be known before the main pass: an unknown option may stand ahead of "--host", and
    // hosting decides whether it is refused. "--host=NAME" counts too.
    const bool hosting = std::any_of(words.begin(), optionsEnd,
                                     [](const std::string& word) { return optionName(word) == "--host"; });
    if (hosting) out.action = Action::host;

    std::vector<std::string> given;  // options seen, to refuse one given twice
    std::optional<std::string> fpsText, portText;
    // An index rather than an iterator over words, because an option that takes the next word as
    // its value moves it on by one more.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            out.files.insert(out.files.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             words.end());
            break;
        }
        if (!isOption(word)) {
            out.files.push_back(word);
            continue;
        }
        const std::string name(optionName(word));
        // Hosting refuses an unknown option whatever `unknown` says; otherwise the caller's choice
        // decides.
        if (name != "--host" && !takesValue(name)) {
            if (!hosting && unknown == Unknown::leftToTheToolkit) continue;
            problem = "unknown option " + name + ".";
            return std::nullopt;
        }
        // Names are compared without their values, so "--port 8000 --port=9000" is refused.
        if (std::find(given.begin(), given.end(), name) != given.end()) {
            problem = name + " is given twice.";
            return std::nullopt;
        }
        given.push_back(name);
        // Absent and empty differ: "--port" as the last word leaves this absent, "--port=" makes
        // it empty.
        std::optional<std::string> value;
        // A name shorter than its word means there was a "=". For "--fps=25" the name has 5
        // characters, so the value starts at index 6: "25".
        if (name.size() < word.size()) {
            value = word.substr(name.size() + 1);
        } else if (i + 1 < words.size() && !isOption(words[i + 1])) {
            value = words[++i];
        }
        // The next-word branch already passes over words like "-x", so this catches "--host=-x"
        // and a lone "-".
        if (name == "--host" && value && value->starts_with('-')) {
            problem = "a session name cannot start with \"-\" (" + *value + ").";
            return std::nullopt;
        }
        if (name == "--host") {
            out.name = value.value_or("");
        } else if (!value || value->empty()) {
            problem = name + " needs a value.";
            return std::nullopt;
        } else if (name == "--fps") {
            fpsText = value;
        } else if (name == "--port") {
            portText = value;
        } else {
            // Only "--resume" can get here, as takesValue lets through no other name.
            out.resume = value;
        }
    }

    if (!hosting) {
        for (const char* option : {"--fps", "--port", "--resume"})
            if (std::find(given.begin(), given.end(), option) != given.end()) {
                problem = std::string(option) + " is for hosting a session: give it with --host.";
                return std::nullopt;
            }
        return out;
    }
    // "--host A B" ends here: A became the name and B a file.
    if (!out.files.empty()) {
        problem =
            "--host opens no session logs (" + out.files.front() + "); to carry a session on: --resume LOG.";
        return std::nullopt;
    }
    if (out.resume && fpsText) {
        problem = "--fps is for a new session; a resumed one keeps its own rate.";
        return std::nullopt;
    }
    // An empty name and one of only spaces and tabs both give npos. When resuming, either passes.
    if (!out.resume && out.name.find_first_not_of(" \t") == std::string::npos) {
        problem = "--host needs a session name: --host NAME, or --host --resume LOG to carry one on.";
        return std::nullopt;
    }
    if (fpsText) {
        // Compared as text with the labels, so "25.0" does not match "25".
        const auto rate = std::find_if(FrameRate::all.begin(), FrameRate::all.end(),
                                       [&](const FrameRate& r) { return r.label() == *fpsText; });
        if (rate == FrameRate::all.end()) {
            problem = "no frame rate \"" + *fpsText + "\"; give " + rateLabels() + ".";
            return std::nullopt;
        }
        out.fps = *rate;
    }
    if (portText) {
        unsigned port = 0;
        const char* end = portText->data() + portText->size();
        // from_chars accepts neither a sign nor leading spaces here, and reports a number too
        // large for `unsigned` instead of wrapping. In "80x" it stops at the "x", which `stop !=
        // end` refuses.
        const auto [stop, error] = std::from_chars(portText->data(), end, port);
        if (error != std::errc() || stop != end || port == 0 || port > 65535) {
            problem = "no port \"" + *portText + "\"; give a number from 1 to 65535.";
            return std::nullopt;
        }
        out.port = static_cast<uint16_t>(port);
    }
    return out;
}

std::string deskHelpText(int defaultPort) {
    return "Usage: tallyhive-desk [LOG...]\n"
           "       tallyhive-desk --host NAME [--fps RATE] [--port PORT]\n"
           "       tallyhive-desk --host --resume LOG [--port PORT]\n"
           "Opens the Tallyhive Desk window, with the session logs LOG... opened in it. When the window is\n"
           "already open on this display, the logs are handed to it and this launch ends.\n"
           "With --host, hosts a live session without a window, display or not: prints the phones' join\n"
           "link and the automatic copy's path, and ends the session for everyone on Ctrl+C or SIGTERM,\n"
           "waiting for each phone's final log while it still arrives (Ctrl+C again stops waiting). Exits\n"
           "0; 2 when it could not serve; 3 when the last save failed; 4 when a phone's final log did not\n"
           "arrive (each such phone is named, with what to collect from it).\n"
           "\n"
           "  --host NAME    host a live session named NAME, without a window\n"
           "  --fps RATE     the new session's frame rate, one of " +
           rateLabels() + "\n                 (default " + FrameRate::pal.label() +
           ")\n"
           "  --port PORT    the port phones load the phone page from, for this run only (default: the\n"
           "                 setting phonePage.port, else " +
           std::to_string(defaultPort) +
           ")\n"
           "  --resume LOG   carry on with the live session of LOG, such as its automatic copy, instead of\n"
           "                 starting one; it keeps its own name and rate (default: a new session)\n"
           "  --help         show this text\n"
           "  --version      show the version\n"
           "\n"
           "Without a display, the tallyhive command does the after-the-shoot work: tallyhive --help.\n";
}

std::string deskUsageError(std::string_view problem) {
    return std::string(program) + ": " + std::string(problem) + "\nRun '" + std::string(program) +
           " --help' to see how to use it.\n";
}

}  // namespace tallyhive
