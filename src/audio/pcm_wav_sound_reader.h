#pragma once

#include <filesystem>
#include <optional>

#include "audio/sound_reader.h"

namespace tallyhive {

// Plain PCM WAV, Broadcast Wave and RF64/BW64 files decoded without FFmpeg: 8-bit unsigned, 16/24/32-bit
// signed and 32/64-bit float samples, also behind WAVE_FORMAT_EXTENSIBLE. The samples, their scaling and
// positions are those the FFmpeg reader gives for the same request; a request for another rate is
// handed to the FFmpeg reader. Absent when the file is anything else or its header is unusual, so the
// FFmpeg reader, with its own word on damage, takes it.
std::optional<SoundOpening> openPcmWavSound(const std::filesystem::path& file);

}  // namespace tallyhive
