/*
 * Turns the command line and the step script into the Options and Step values that a Phone runs
 * on. parseArguments walks the flags, storing each value as it is read, and hands script text to
 * parseScript, which cuts it into pieces and gives each to parseStep. Failure travels back as a
 * string in the returned variant, and each caller puts its own context in front: the step number,
 * then the flag. Rules that tie several flags together are checked after the last one has been
 * read, so flags may come in any order.
 */
#include "tools/phone/phone_options.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "time/timecode.h"

namespace tallyhive::phone {
namespace {

// The carriage return counts as blank because scripts are split at the newline alone, which leaves
// one at the end of each line in a file with Windows line ends. The result points into the
// caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Delays and limits run on timers counting milliseconds in an int: about 24 days at most.
constexpr double longestSeconds = 2'000'000;

std::optional<double> seconds(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so "5s" fails, as does empty text. The range test is
    // written as a negated "inside" because from_chars also reads "nan", for which every
    // comparison is false. At the upper limit the milliseconds come to 2,000,000,000, which still
    // fits a 32-bit int.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= longestSeconds))
        return std::nullopt;
    return value;
}

// Expects a line already trimmed and not empty: a leading blank would leave nothing in front of
// the first space to read as the delay. For "2.5 marker  Take one" the delay is 2.5, the action
// "marker" and the argument "Take one"; blanks inside the argument stay.
std::variant<Step, std::string> parseStep(std::string_view line) {
    size_t space = line.find_first_of(" \t");
    std::optional<double> delay = seconds(line.substr(0, space));
    if (!delay) return "a step begins with its delay in seconds";
    std::string_view rest = space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space));
    space = rest.find_first_of(" \t");
    // With a delay alone, as in "3", the action is empty and ends in the unknown action message
    // below.
    std::string_view action = rest.substr(0, space);
    std::string_view argument = space == std::string_view::npos ? std::string_view() : trimmed(rest.substr(space));

    Step step;
    step.delay = *delay;
    if (action == "start" || action == "stop" || action == "lostlink") {
        if (!argument.empty()) return std::string(action) + " takes no argument";
        step.kind = action == "start"  ? SyncEvent::Kind::recStart
                    : action == "stop" ? SyncEvent::Kind::recStop
                                       : SyncEvent::Kind::linkLost;
    } else if (action == "scan") {
        // The parse is only a check; the step carries the timecode as it was typed.
        if (!Timecode::parse(argument)) return "scan needs a timecode such as 10:00:00:00";
        step.kind = SyncEvent::Kind::tcScan;
        step.timecode = std::string(argument);
    } else if (action == "marker") {
        step.kind = SyncEvent::Kind::marker;
        // A marker without text leaves the label unset, which is not the same as an empty label.
        if (!argument.empty()) step.label = std::string(argument);
    } else {
        return "unknown action \"" + std::string(action) + "\" (start, stop, scan, marker, lostlink)";
    }
    return step;
}

// Matches the exact spelling, case included. Taking the table as an array reference lets the
// compiler work out its length.
template <typename Enum, size_t N>
std::optional<Enum> choice(std::string_view text, const std::pair<const char*, Enum> (&names)[N]) {
    for (const auto& [name, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header is what lets others link to it. The waiting time and exit status in the text are typed by
// hand, so a change to PeerTiming or Phone::notDeliveredStatus has to be repeated here.
const char* const usage =
    "usage: tallyhive-phone (--join LINK | --session ID --secret TEXT) [options]\n"
    "A phone of a live Tallyhive session for tests and demos: joins over the peer link, logs the\n"
    "scripted events for its camera, merges what it receives and prints one line for each.\n"
    "  --join LINK           the join link the laptop shows (or its j= payload)\n"
    "  --session ID          the session id, when there is no link...\n"
    "  --secret TEXT         ...and the session's join secret: the 22 characters the link carries\n"
    "                        last (16 bytes in URL-safe Base64); phones without a laptop share one\n"
    "  --operator NAME       the operator's name (default PHONE)\n"
    "  --device ID           this phone's device id (default: a new one)\n"
    "  --camera NAME         the camera's name (default CAM)\n"
    "  --kind KIND           camera or recorder\n"
    "  --camera-link LINK    bluetooth, wifi or scan\n"
    "  --script FILE         steps, one a line: <seconds> start|stop|scan TC|marker [LABEL]|lostlink\n"
    "  --steps TEXT          the same, steps separated by \";\"\n"
    "  --limit SECONDS       leave after this long (default: when the session ends for everyone)\n"
    "  --log FILE            begin with this log of the session, kept from before: its cameras and\n"
    "                        events are this phone's own\n"
    "  --out FILE            write the final session document here\n"
    "  --trace FILE          write when each event was logged or first arrived here\n"
    "  --misbehave WHAT      garbage, oversize or half-frame, sent once connected\n"
    "When the session ends for everyone it sends its final log and waits until the laptop's documents\n"
    "hold it (SENT FINAL LOG), for as long as bytes still move. If the laptop goes first, or nothing\n"
    "moves for 20 s, it says NOT DELIVERED: KEEP YOUR LOG and exits with status 3 (2: bad arguments).\n";

std::variant<std::vector<Step>, std::string> parseScript(std::string_view text) {
    std::vector<Step> steps;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find_first_of("\n;");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment pieces count too, so in a script without ";" the number in a message
        // is the line number in the file.
        ++number;
        // The comment is cut after the split, so a ";" ends it: "1 start # a; 2 stop" gives two
        // steps. For the same reason a label can hold neither "#" nor ";".
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        std::variant<Step, std::string> step = parseStep(line);
        if (auto* problem = std::get_if<std::string>(&step))
            return "step " + std::to_string(number) + " (\"" + std::string(line) + "\"): " + *problem;
        steps.push_back(std::get<Step>(step));
    }
    return steps;
}

std::variant<Options, std::string> parseArguments(const std::vector<std::string>& arguments) {
    static const std::pair<const char*, Camera::Kind> kinds[] = {{"camera", Camera::Kind::camera},
                                                                 {"recorder", Camera::Kind::recorder}};
    static const std::pair<const char*, Camera::Link> links[] = {
        {"bluetooth", Camera::Link::bluetooth}, {"wifi", Camera::Link::wifi}, {"scan", Camera::Link::scan}};
    static const std::pair<const char*, Misbehaviour> misbehaviours[] = {
        {"garbage", Misbehaviour::garbage}, {"oversize", Misbehaviour::oversize}, {"half-frame", Misbehaviour::halfFrame}};

    Options options;
    bool secretGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Help returns at once, past the checks at the end, so these options may name no session.
        // The caller has to look at help before building a Phone, whose constructor dereferences
        // the session when there is no join link.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            return options;
        }
        if (i + 1 >= arguments.size()) return flag + " needs a value";
        // The next argument is taken whatever it looks like, so a value may begin with dashes.
        const std::string& value = arguments[++i];
        if (flag == "--join") {
            options.join = SessionLink::read(value);
            if (!options.join) return "--join: not a Tallyhive join link";
            if (!options.join->secret)
                return "--join: this link is from before sessions had a join secret, and no laptop lets it in. "
                       "Scan the code on the laptop again (or copy the link it shows now) and join with that.";
            options.secret = options.join->secret;
        } else if (flag == "--session") {
            options.session = Uuid::parse(value);
            if (!options.session) return "--session: not a session id";
        } else if (flag == "--secret") {
            // Remembered apart from options.secret, which a join link fills as well; the checks at
            // the end need to know where the secret came from.
            secretGiven = true;
            options.secret = JoinSecret::read(value);
            if (!options.secret) return "--secret: not a join secret (16 bytes as 22 characters of URL-safe Base64, as a join link carries it)";
        } else if (flag == "--operator") {
            options.operatorName = value;
        } else if (flag == "--device") {
            options.deviceID = value;
            // Phone makes up an id only when none is set, so an empty one would be used as it is.
            if (value.empty()) return "--device: the id is empty";
        } else if (flag == "--camera") {
            options.camera = value;
        } else if (flag == "--kind") {
            auto kind = choice(value, kinds);
            if (!kind) return "--kind: camera or recorder";
            options.kind = *kind;
        } else if (flag == "--camera-link") {
            auto link = choice(value, links);
            if (!link) return "--camera-link: bluetooth, wifi or scan";
            options.link = *link;
        } else if (flag == "--script" || flag == "--steps") {
            std::string text = value;
            if (flag == "--script") {
                std::ifstream file(value, std::ios::binary);
                if (!file) return "--script: cannot read " + value;
                std::ostringstream content;
                content << file.rdbuf();
                text = content.str();
            }
            auto steps = parseScript(text);
            if (auto* problem = std::get_if<std::string>(&steps)) return flag + ": " + *problem;
            // Steps are appended, so several --script and --steps flags make one script in the
            // order given, the first delay of each counting from the last step before it.
            for (const Step& step : std::get<std::vector<Step>>(steps)) options.steps.push_back(step);
        } else if (flag == "--limit") {
            options.limit = seconds(value);
            if (!options.limit) return "--limit: a number of seconds";
        } else if (flag == "--log") {
            std::ifstream file(value, std::ios::binary);
            if (!file) return "--log: cannot read " + value;
            std::ostringstream content;
            content << file.rdbuf();
            // Decoding reports failure by throwing; it is turned into a message here like the
            // other errors.
            try {
                options.log = SessionDoc::decode(content.str());
            } catch (const SessionDecodeError& error) {
                return "--log: " + error.reason();
            }
        } else if (flag == "--out") {
            options.out = value;
        } else if (flag == "--trace") {
            options.trace = value;
        } else if (flag == "--misbehave") {
            options.misbehave = choice(value, misbehaviours);
            if (!options.misbehave) return "--misbehave: garbage, oversize or half-frame";
        } else {
            return "unknown option " + flag;
        }
    }
    // Equal means both or neither were given. From here on exactly one is set, which the id
    // comparison below relies on when it dereferences the session.
    if (options.join.has_value() == options.session.has_value()) return "give either --join or --session";
    if (options.join && secretGiven) return "--secret goes with --session: a join link carries its own";
    if (options.session && !secretGiven)
        return "--session needs --secret: the session's join secret, which its join link carries last";
    // Phone merges this log into the document of the session it joins, so the two ids have to
    // agree.
    if (options.log && options.log->id != (options.join ? options.join->id : *options.session))
        return "--log: a log of another session";
    return options;
}

}  // namespace tallyhive::phone
