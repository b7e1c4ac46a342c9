#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tallyhive {

// Rows of text cells laid out in columns `gap` spaces apart, each line starting with `indent`. Widths
// are terminal columns (displayWidth), not bytes, so names with accents or in Chinese line up; the
// last cell of a row is not padded.
class TextTable {
public:
    explicit TextTable(std::string indent = "", size_t gap = 2) : indent_(std::move(indent)), gap_(gap) {}
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    std::string text() const;

private:
    std::string indent_;
    size_t gap_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tallyhive
