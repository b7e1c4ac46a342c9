#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "audio/sound_signature.h"

namespace tallyhive::Audio {

// Signatures kept on disk between runs, one file each, keyed by the sound file's path, size and
// modification time, so that a replan or a second command does not decode again. A damaged,
// foreign or stale entry reads as absent; writing replaces an entry whole or not at all. Entries of
// different files may be read and written from several threads at once.
class SignatureCache {
public:
    explicit SignatureCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // $XDG_CACHE_HOME/tallyhive/sound, else ~/.cache/tallyhive/sound; absent without either.
    static std::optional<std::filesystem::path> defaultFolder();

    // The signature stored for `file` as it is now on disk; absent when none is, or it does not
    // match the file's present size and modification time.
    std::optional<SoundSignature> find(const std::filesystem::path& file) const;
    // Stores `signature` for `file` as it is now; false when it could not be written (the caller
    // goes on without the cache).
    bool store(const std::filesystem::path& file, const SoundSignature& signature) const;

    // The bytes of an entry and back: exposed for the fuzzer and the tests of damaged entries.
    static std::string encode(const std::string& key, const SoundSignature& signature);
    static std::optional<SoundSignature> decode(std::string_view bytes, const std::string& key);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path entryOf(const std::string& path) const;
    std::filesystem::path folder_;
};

}  // namespace tallyhive::Audio
