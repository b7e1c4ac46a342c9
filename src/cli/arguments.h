#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// One option a command accepts: "--name", optionally "-x", with or without a value. Tables name the
// fields they set ({.name = "output", .shortName = 'o', .takesValue = true}).
struct OptionSpec {
    std::string_view name;  // long name without the dashes
    char shortName = 0;     // 0 when the option has no short form
    bool takesValue = false;
    bool repeatable = false;
};

// A command's words after the command name, split into options and the rest. Parsed by hand: a
// value follows its option as the next word or after "=" ("--svg map.svg", "--svg=map.svg",
// "-o out.xml"); "--" ends the options; a lone "-" is an ordinary word.
struct Arguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::vector<std::string>, std::less<>> options;  // by long name; flags hold ""

    bool has(std::string_view name) const { return options.find(name) != options.end(); }
    // The value of a single-valued option, absent when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(std::string_view name) const;

    // Throws CommandError::usage for an unknown option, a missing value, a value given to a flag,
    // or a single-valued option given twice.
    static Arguments parse(const std::string& command, std::span<const std::string> words,
                           std::span<const OptionSpec> specs);
};

// True when "--help" or "-h" appears anywhere before a "--".
bool wantsHelp(std::span<const std::string> words);

}  // namespace tallyhive
