#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/sound_signature.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive::SyncMap {

// What a caller learnt of one file's sound before the plans are matched by it.
struct ClipSound {
    std::optional<Audio::SoundSignature> signature;  // absent when the file has no sound or it could not be read
    std::optional<std::string> problem;               // why the sound could not be read, as a sentence

    bool operator==(const ClipSound&) const = default;
};

// By file url.
using ClipSounds = std::unordered_map<std::string, ClipSound>;

// The plans after their sound is heard, a step after planning. Clips left NOT PLACED for want of
// timecode or a matching recording are placed by AUDIO where their sound matches one place among
// the clips placed on other cameras (searched where the camera's other clips, its logged recordings
// and the file's creation time allow, else over the whole session); otherwise their note says why.
// Clips placed otherwise are checked against the sound of the clips they overlap, and their camera
// is warned when the sound puts one more than a frame away, or when two clocks drift apart. Files
// missing from `sounds` are left as they are, so plans without sound stay as planned. Never fails.
void syncBySound(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds);

}  // namespace tallyhive::SyncMap
