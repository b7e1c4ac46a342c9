#pragma once

#include <string>
#include <string_view>

namespace tallyhive {

// `text` as a terminal may show it: control characters (C0, DEL, and C1 such as U+009B, which
// terminals take as the start of a command) and bytes that are not UTF-8 become escapes ("\n",
// "\t", "\x1B", "\u009B", "\xFF"), so that a file name can neither colour the terminal nor break a
// table. Everything else, accents and emoji included, stays as it is.
std::string visible(std::string_view text);

// As visible(), but keeps line feeds: for messages of several lines.
std::string visibleLines(std::string_view text);

}  // namespace tallyhive
