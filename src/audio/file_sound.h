#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/signature_cache.h"
#include "audio/sound_signature.h"

namespace tallyhive::Audio {

// What was heard of one file: its signature, or why there is none.
struct FileSound {
    std::optional<SoundSignature> signature;  // absent when the file has no sound or it could not be read
    std::optional<std::string> problem;        // why the sound could not be read, as a sentence; absent when it has none

    bool operator==(const FileSound&) const = default;
};

// The most of a file's sound that is heard: far beyond a day's take, and a bound on the signature.
inline constexpr double mostSecondsHeard = 6 * 3600.0;

// A file's sound channel is counted from 1 over all its sound tracks in stream order, as
// `SoundReader::tracks()` lists them, each adding its channel count, decodable or not: the numbering
// of the channel an LTC reading was taken from.
//
// Hears `file`: its signature from `cache` when one is stored for the file as it is now, else its
// first decodable sound track decoded once (channels mixed, at the track's own rate) and the
// signature stored back. `leftOut`, a file channel carrying LTC, is not mixed in (a steady square
// wave would drown the sound it is matched by); a track whose only channel it is gives way to the
// next decodable one, and a file with nothing else has no sound. Sound cut off by damage keeps what
// came before it, with the problem; a `cancel` that turns true stops the decode and gives an absent
// signature with no problem. A file that is not there has no sound. `cache` may be null. Safe to call
// from several threads for different files.
FileSound hear(const std::filesystem::path& file, std::optional<int64_t> leftOut, const SignatureCache* cache,
               const std::atomic<bool>* cancel = nullptr);

}  // namespace tallyhive::Audio
