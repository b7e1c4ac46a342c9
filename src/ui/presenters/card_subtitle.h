#pragma once

#include <cstdint>
#include <string>

#include "session/camera.h"

namespace tallyhive {

// The camera card's subtitle: model (or SOUND RECORDER), "N LOGGED", "N TIMECODE SCAN(S)", owner, the
// non-empty ones joined by " / "; "NO LOG OR SCAN / " in front when there is neither.
std::string cardSubtitle(const Camera& camera, int64_t logged, int64_t scans);

// The live row's subtitle: model (or SOUND RECORDER), the link, owner, the non-empty ones joined.
std::string liveSubtitle(const Camera& camera);

// The camera's model in upper case, or SOUND RECORDER for a recorder.
std::string deviceKind(const Camera& camera);

}  // namespace tallyhive
