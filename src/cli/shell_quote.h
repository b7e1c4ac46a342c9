#pragma once

#include <string>
#include <string_view>

namespace tallyhive {

// `text` as one word for a POSIX shell: left bare when it holds only safe characters, otherwise in
// single quotes, a single quote inside written as '\''; with a control character inside, as
// $'...' with that character as \xHH.
std::string shellQuoted(std::string_view text);

}  // namespace tallyhive
