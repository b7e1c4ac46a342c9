#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/clip_file.h"
#include "media/folder_contents.h"
#include "media/parallel_reads.h"
#include "time/frame_rate.h"

namespace tallyhive {

namespace MediaReader {

// Called after the folder is listed (0 of total) and after each file; on the scanning thread.
using Progress = std::function<void(size_t filesDone, size_t filesTotal)>;

// Every media file below `folder` (hidden entries and their contents skipped, symbolic links to
// folders not followed), read by the WAV, sidecar or movie reader, in code-point order of the full
// path. A clip none of them gives a start timecode has its sound read for LTC; clips with one are
// checked against their LTC where the folder's sound carries it (see SoundTimecode). Files no reader understands are left out of the clips and listed as unreadable; an
// unreadable folder gives nothing. When `cancel` becomes true the scan stops early and returns
// nothing; otherwise the result does not depend on `progress` or `cancel`. Everything is read on the
// calling thread, one file after another, and a file that never answers holds the scan. Blocking;
// safe to run on a worker thread, several at once.
FolderContents scan(const std::filesystem::path& folder, const Progress& progress = {},
                    const std::atomic<bool>* cancel = nullptr);
// The same contents, the listing and the files read on threads from `startThread` with several
// files in flight at once, which is what slow and cold storage needs. Progress still comes on the
// calling thread, one call per file read. Cancelled, it returns within milliseconds even while a
// file or folder never answers; the thread waiting on it is left to it.
FolderContents scanInParallel(const std::filesystem::path& folder, const StartThread& startThread,
                              const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);
// The clips of `scan`.
std::vector<ClipFile> clips(const std::filesystem::path& folder, const Progress& progress = {},
                            const std::atomic<bool>* cancel = nullptr);

// One file read the way `clips` reads each of its entries: a sound file by its WAV header; a video
// file from its camera XML sidecar when one is beside it and reads, else from the movie container;
// then its sound for LTC, which places it when nothing else gave a timecode and is recorded beside
// the timecode otherwise. Absent when the extension is not a media one or no reader understands the file.
std::optional<ClipFile> readEntry(const std::filesystem::path& file);

// An MP4, QuickTime or MXF movie from its container only: duration, first video track's rate and
// size, creation-date metadata (never the file system's), start timecode of the first timecode
// track. No frame is decoded. Absent for a file that is not such a movie, has no positive
// duration or no video track (sound-only movies). Blocking; safe from any thread.
std::optional<ClipFile> read(const std::filesystem::path& file);

// The same from bytes in memory; `url` becomes the record's url and hints the container. For fuzzing.
std::optional<ClipFile> readBytes(std::string_view bytes, const std::string& url);

// The entry of `FrameRate::all` nearest to a nominal rate; the earlier entry on a tie.
FrameRate nearestRate(double nominalFps);

}  // namespace MediaReader
}  // namespace tallyhive
