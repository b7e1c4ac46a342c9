#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhive {

// "1 clip was", "2 clips were": the count, a space, and `one` when the count is 1, `many` otherwise.
inline std::string counted(int64_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

// "1 clip", "3 clips", "2 DEVICES": a noun that takes an "s" for any count but one, in its own case.
inline std::string counted(int64_t count, std::string_view noun) {
    std::string text = counted(count, noun, noun);
    const bool capitals = !noun.empty() && noun.back() >= 'A' && noun.back() <= 'Z';
    if (count != 1) text += capitals ? 'S' : 's';
    return text;
}

// "1 of 1 clip", "0 OF 1 CLIP", "3 of 12 clips": part of a whole, the noun agreeing with the whole.
inline std::string countedOf(int64_t part, int64_t whole, std::string_view noun) {
    const bool capitals = !noun.empty() && noun.back() >= 'A' && noun.back() <= 'Z';
    return std::to_string(part) + (capitals ? " OF " : " of ") + counted(whole, noun);
}

}  // namespace tallyhive
