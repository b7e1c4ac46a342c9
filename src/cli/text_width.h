#pragma once

#include <cstddef>
#include <string_view>

namespace tallyhive {

// How many terminal columns UTF-8 text takes, so that names line up in tables and a progress line
// is wiped exactly: an accent written as a combining mark takes none, a Chinese, Japanese or Korean
// character or an emoji two, most others one (the C library's Unicode tables). A byte that is not
// UTF-8 counts one; a control character none.
size_t displayWidth(std::string_view text);

}  // namespace tallyhive
