#pragma once

#include <string>
#include <vector>

namespace tallyhive {

// Rows of text cells laid out in columns two spaces apart, each line starting with `indent`. Widths
// count characters, not bytes, so names in UTF-8 line up; the last cell of a row is not padded.
class TextTable {
public:
    explicit TextTable(std::string indent = "") : indent_(std::move(indent)) {}
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    std::string text() const;

private:
    std::string indent_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tallyhive
