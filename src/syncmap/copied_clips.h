#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive::SyncMap {

// The camera's warning about clips its folder holds more than once: picture files with the same
// length (frames and duration), size in bytes and start timecode, which a card folder copied into
// itself gives and two recordings never do. Names the first few by their path below the folder that
// holds all of `files`, and counts the rest, so that it stays one line for thousands of copies.
// Absent when no clip repeats. Sound files are left out: uncompressed sound has the size its length
// gives it, and recorders that write a file per track write several such files for every take. Sorts
// once: n log n in the number of files.
std::optional<std::string> copiedClipsWarning(const std::vector<const ClipFile*>& files);

}  // namespace tallyhive::SyncMap
