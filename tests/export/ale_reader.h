#pragma once

// A structural reader of Avid Log Exchange files, for checking what the exporter wrote where no
// Media Composer runs: the sections in Avid's order (Heading, Column, Data), the heading's required
// entries and their values, one column name of each, every row as many fields as columns, no
// control character in a field, and the tracks and timecodes of the columns Media Composer reads.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_ale {

struct Bin {
    std::map<std::string, std::string> heading;
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows;  // by column name
};

// The bin of `text`; absent with the first fault found in `error`.
std::optional<Bin> read(std::string_view text, std::string* error);

}  // namespace tallyhive::testing_ale
