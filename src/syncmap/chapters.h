#pragma once

#include <cstddef>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive::SyncMap {

// Cameras split a long take into chapters at a file size limit: GoPro's GX01xxxx, GX02xxxx … (and
// GOPRxxxx, GP01xxxx …), the "_001", "_002" parts RED and others write, and files that carry on where
// the one before ended (their timecode, else their creation time, contiguous to within a frame). The
// chapters of one take share a picture format: rate, size and speed.
//
// The chains of chapters among `files` (in planning order): each chain the indices of its files in
// order, two or more; files of no chain are left out. A chapter follows the file just before it in
// planning order only. Pure.
std::vector<std::vector<size_t>> chapterChains(const std::vector<const ClipFile*>& files);

}  // namespace tallyhive::SyncMap
