#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/sound_signature.h"

namespace tallyhive::Audio {

// Signatures kept on disk between runs, one file each, keyed by the sound file's path, size and
// modification time and the channel left out of the mix (see hear()), so that a replan or a second
// command does not decode again. A file has one entry: a signature heard with another channel left
// out replaces it, and is never taken for it. A damaged, foreign or stale entry reads as absent;
// writing replaces an entry whole or not at all. Entries of different files may be read and written
// from several threads at once.
class SignatureCache {
public:
    explicit SignatureCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // $XDG_CACHE_HOME/tallyhive/sound, else ~/.cache/tallyhive/sound; absent without either.
    static std::optional<std::filesystem::path> defaultFolder();

    // The signature stored for `file` as it is now on disk, heard with `leftOut` left out (none when
    // absent); absent when none is, or it does not match the file's present size and modification
    // time or was heard with another channel left out.
    std::optional<SoundSignature> find(const std::filesystem::path& file, std::optional<int64_t> leftOut) const;
    // Stores `signature` for `file` as it is now, heard with `leftOut` left out; false when it could
    // not be written (the caller goes on without the cache).
    bool store(const std::filesystem::path& file, std::optional<int64_t> leftOut,
               const SoundSignature& signature) const;

    // The bytes of an entry and back: exposed for the fuzzer and the tests of damaged entries.
    static std::string encode(const std::string& key, const SoundSignature& signature);
    static std::optional<SoundSignature> decode(std::string_view bytes, const std::string& key);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path entryOf(const std::string& path) const;
    std::filesystem::path folder_;
};

}  // namespace tallyhive::Audio
