/*
 * Lays the rows out in two passes, since padding a cell needs the widest cell of its column.
 */
#include "cli/text_table.h"
#include "cli/text_width.h"

#include <algorithm>

namespace tallyhive {

std::string TextTable::text() const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    std::string out;
    for (const auto& row : rows_) {
        std::string line = indent_;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // In a column 5 wide with a gap of 2, a cell 3 wide gets 5 - 3 + 2 = 4 spaces.
            if (i + 1 < row.size()) line += std::string(widths[i] - displayWidth(row[i]) + gap_, ' ');
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace tallyhive
