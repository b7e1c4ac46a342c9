#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "audio/file_sound.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive::SyncMap {

// What was heard of each file, by file url.
using ClipSounds = std::unordered_map<std::string, Audio::FileSound>;

// The plans after their sound is heard, a step after planning. Clips left NOT PLACED for want of
// timecode or a matching recording are placed by AUDIO where their sound matches one place among
// the clips placed on other cameras (searched where the camera's other clips, its logged recordings
// and the file's creation time allow, else over the whole session); otherwise their note says why.
// Clips placed otherwise are checked against the sound of the clips they overlap, and their camera
// is warned when the sound puts one more than a frame away, or when two clocks drift apart. Files
// missing from `sounds` are left as they are, so plans without sound stay as planned. Never fails.
void syncBySound(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds);

}  // namespace tallyhive::SyncMap
