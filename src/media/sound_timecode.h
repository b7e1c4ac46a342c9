#pragma once

#include <atomic>

#include "media/clip_file.h"

namespace tallyhive {

// Linear timecode read from a clip's sound, beside what its container, sidecar or Broadcast Wave
// header say.
namespace SoundTimecode {

// Seconds read from the start of each sound track: LTC that starts a little after the clip does is
// still found, and a clip without LTC costs this much decoding and no more.
constexpr double scanSeconds = 6.0;

// Whether the clip has no start timecode from any other source, so that its sound is worth reading.
bool lacksTimecode(const ClipFile& clip);

// Reads the first seconds of the clip's sound (the file at `clip.url`) for LTC. A clip without a start
// timecode takes the LTC's, with source ltc; a clip with one keeps it and only records the LTC beside
// it, for checking. A clip whose sound cannot be read keeps what it had, and `soundNote` says why
// (nothing is said of a movie that simply has no sound, and one whose container shows no sound track
// is not opened at all). Blocking; safe from any thread.
// A set `cancel` stops the read early, leaving the clip as it was.
void read(ClipFile& clip, const std::atomic<bool>* cancel = nullptr);

}  // namespace SoundTimecode
}  // namespace tallyhive
