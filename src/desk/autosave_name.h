#pragma once

#include <string>
#include <string_view>

#include "session/session_doc.h"

namespace tallyhive {

// `name` with every user-perceived character (grapheme cluster) that is not a letter or a number, a
// space or a hyphen-minus turned into one hyphen-minus. A cluster counts as a letter or a number by
// its first code point, so accents written as combining marks stay with their letter and an emoji
// made of several code points becomes a single hyphen. Invalid UTF-8 becomes hyphens too.
std::string safeName(std::string_view name);

// The automatic copy's file name: the safe name, a space, the first 4 characters of the id and
// ".tallyhive". The same session under the same name always gets the same file. A name too long for
// one file name (255 bytes) is cut, at a character boundary, so that the copy can still be written.
std::string autosaveFileName(const SessionDoc& doc);

}  // namespace tallyhive
