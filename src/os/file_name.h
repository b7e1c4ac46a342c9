#pragma once

#include <string>
#include <string_view>

namespace tallyhive {

// The last component of a path's text, as a view into it.
std::string_view fileNameOf(std::string_view path);
// The extension of a path's last component, lower-cased (ASCII), without the dot; empty when none.
// What decides a file's kind everywhere: media in a card folder, a session log among the files given.
std::string lowerExtension(std::string_view path);

}  // namespace tallyhive
