#pragma once

#include <string>
#include <string_view>

namespace tallyhive {

// `text` in lower case letter for letter, accents and all ("CAMÉRA B" and "caméra b" give one text),
// by the C library's Unicode tables; for comparing names a crew types in whatever case. Bytes that
// are not UTF-8 stay as they are.
std::string caseless(std::string_view text);

}  // namespace tallyhive
