/*
 * Splits a command's words into options and positionals in one pass, guided by the command's
 * OptionSpec table. Values are filed under the option's long name whichever form was typed, so
 * value and values are asked by long name only. The first mistake ends parsing with a usage error.
 */
#include "cli/arguments.h"

#include "cli/command_error.h"

namespace tallyhive {
namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
    for (const OptionSpec& spec : specs)
        if (spec.name == name) return &spec;
    return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> specs, char name) {
    for (const OptionSpec& spec : specs)
        if (spec.shortName != 0 && spec.shortName == name) return &spec;
    return nullptr;
}

std::string shown(const OptionSpec& spec) { return "--" + std::string(spec.name); }

}  // namespace

std::optional<std::string> Arguments::value(std::string_view name) const {
    // Absent and given are kept apart: "--name=" yields an empty string, not nullopt.
    auto it = options.find(name);
    if (it == options.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Arguments::values(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

Arguments Arguments::parse(const std::string& command, std::span<const std::string> words,
                           std::span<const OptionSpec> specs) {
    Arguments out;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Once "--" has been seen this test comes first, so a second "--" is a positional like any
        // other word.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            out.positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionSpec* spec = nullptr;
        std::optional<std::string> inlineValue;
        if (word[1] == '-') {
            std::string_view body = std::string_view(word).substr(2);
            size_t equals = body.find('=');
            // Without "=", `equals` is npos and substr takes the whole body.
            spec = findLong(specs, body.substr(0, equals));
            if (equals != std::string_view::npos) inlineValue = std::string(body.substr(equals + 1));
            // `equals` counts from after the dashes, hence the 2: for "--foo=bar" the message
            // shows "--foo" without the value.
            if (!spec) throw CommandError::usage(command, "unknown option " + std::string(word.substr(0, equals == std::string_view::npos ? word.size() : equals + 2)) + ".");
        } else {
            spec = findShort(specs, word[1]);
            if (!spec) throw CommandError::usage(command, "unknown option " + word.substr(0, 2) + ".");
            if (word.size() > 2) {
                // Short flags can't be bundled: "-ab" is refused when "a" takes no value. When it
                // takes one, "b" is the value, as in "-oout.xml".
                if (!spec->takesValue) throw CommandError::usage(command, "unknown option " + word + ".");
                inlineValue = word.substr(2);
            }
        }

        std::string value;
        if (spec->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                if (i + 1 >= words.size()) throw CommandError::usage(command, shown(*spec) + " needs a value.");
                // Takes the next word whatever it looks like, even one starting with a dash, and
                // moves i past it so it isn't parsed again.
                value = words[++i];
            }
        } else if (inlineValue) {
            throw CommandError::usage(command, shown(*spec) + " takes no value.");
        }

        // Creates an empty list on first use. The push below then fills it, so a stored option has
        // at least one value, "" for a flag.
        auto& given = out.options[std::string(spec->name)];
        if (!given.empty() && !spec->repeatable) {
            if (spec->takesValue) throw CommandError::usage(command, shown(*spec) + " is given more than once.");
            continue;  // a flag said twice is still just set
        }
        given.push_back(std::move(value));
    }
    return out;
}

// Looks at the raw words without an option table, so a "--help" standing where an option's value
// would be counts as well.
bool wantsHelp(std::span<const std::string> words) {
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

}  // namespace tallyhive
