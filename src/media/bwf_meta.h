#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "media/clip_file.h"
#include "media/read_only_file.h"

namespace tallyhive {

// WAV, Broadcast Wave (EBU Tech 3285) and RF64/BW64 (EBU Tech 3306) headers.
namespace BWFMeta {

// Reads only the header chunks, never the audio; stops as soon as data size, time reference and
// sample rate are known. Absent when the file cannot be opened, is not RIFF/RF64/BW64 WAVE, has no
// data chunk, or its format chunk is missing or short. `created` is the file's birth time, absent on
// a file system that keeps none. Synchronous; safe to call from any thread.
std::optional<ClipFile> read(const std::filesystem::path& file);
// The same from a file already open; `url` becomes the record's url.
std::optional<ClipFile> read(const ReadOnlyFile& file, const std::string& url);

}  // namespace BWFMeta
}  // namespace tallyhive
