#pragma once

#include <cstddef>
#include <string_view>

namespace tallyhive {

// How many characters (code points) UTF-8 text shows on a terminal, counted so that names with
// accents line up in tables and wipe exactly on a progress line.
inline size_t characters(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace tallyhive
