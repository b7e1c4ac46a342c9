#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhive {

// "1 DEVICE", "0 DEVICES", "2 DEVICES": the count, a space and the word, with "S" unless the count is 1.
std::string counted(int64_t count, std::string_view word);

// "0 OF 1 CLIP", "1 OF 12 CLIPS": part of a whole, the word agreeing with the whole.
std::string countedOf(int64_t part, int64_t whole, std::string_view word);

}  // namespace tallyhive
