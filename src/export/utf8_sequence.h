#pragma once

#include <cstddef>
#include <string_view>

namespace tallyhive {

// The length of the well-formed UTF-8 sequence of one character at the start of `text`, or 0 for a
// byte that starts none, an overlong form, a surrogate, U+FFFE, U+FFFF or a point beyond Unicode:
// what the writers of text files take for a character and replace with U+FFFD otherwise.
size_t utf8Sequence(std::string_view text);

}  // namespace tallyhive
