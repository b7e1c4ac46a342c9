#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive::SyncMap {

// The camera's warning about takes whose recorder wrote another sound roll (tape) than the rest of
// the card holds: a roll of another day on the same card, whose time of day places it on this one.
// "T014.WAV is on tape DAY02, the rest of this card on DAY01: a roll of another day?"; up to three
// takes are named, the rest counted. The roll most of the card's takes are on is the card's own (the
// first one met on a tie). Absent when the card holds one roll, or its recorder names none.
std::optional<std::string> otherTapeWarning(const std::vector<const ClipFile*>& files);

}  // namespace tallyhive::SyncMap
