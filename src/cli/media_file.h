#pragma once

#include <filesystem>
#include <optional>

#include "media/clip_file.h"

namespace tallyhive {

namespace MediaFile {

// One file read the way a folder scan reads each of its entries: a sound file by its WAV header
// only; a video file from its camera XML sidecar when one is beside it and reads, else from the
// movie container. Absent when the extension is not a media one or no reader understands the file.
std::optional<ClipFile> read(const std::filesystem::path& file);

}  // namespace MediaFile
}  // namespace tallyhive
