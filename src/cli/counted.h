#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyhive {

// "1 clip", "3 clips": the noun takes an "s" for any count but one.
inline std::string counted(size_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

// "1 clip was", "2 clips were": the words for one, the words for any other count.
inline std::string counted(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "1 of 1 clip", "3 of 12 clips": the noun agrees with the whole.
inline std::string countedOf(size_t done, size_t total, std::string_view noun) {
    return std::to_string(done) + " of " + counted(total, noun);
}

}  // namespace tallyhive
