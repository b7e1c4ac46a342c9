#pragma once

#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive::SyncMap {

// The camera's warnings about clips whose own timecode and the LTC on their sound disagree by more
// than one frame, in the order given: "C0003.MOV: the LTC on channel 2 is 3 frames later than its
// timecode (10:00:00:03, not 10:00:00:00)." The clip's own timecode still places it. The first few
// clips are named, the rest counted in one more warning.
std::vector<std::string> ltcDisagreements(const std::vector<const ClipFile*>& files);

// Frames by which `file`'s LTC lies after its own timecode (negative: before), within half a day;
// 0 when it has no LTC beside another timecode.
int64_t ltcFramesAfterTimecode(const ClipFile& file);

}  // namespace tallyhive::SyncMap
