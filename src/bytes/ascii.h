#pragma once

#include <algorithm>
#include <string_view>

namespace tallyhive {

// Letter case in ASCII only, whatever the locale: file extensions, protocol names and keys are ASCII,
// and a byte of a UTF-8 character is never changed.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace tallyhive
