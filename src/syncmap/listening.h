#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/file_sound.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "syncmap/sound_sync.h"

namespace tallyhive::SyncMap {

// What is heard of the planned clips and how, for the command and the window alike: which clips,
// which channel is left out, where signatures are kept, and what a failure says. Holds no state of
// its own beyond the way it hears; safe to use from several threads for different files.
class Listening {
public:
    // Hears one file with one file channel left out, as Audio::hear does; may throw.
    using Hear = std::function<Audio::FileSound(
        const std::filesystem::path& file, std::optional<int64_t> leftOut, const std::atomic<bool>* cancel)>;

    // One clip to hear, by its url: the file decoded for it, and the channel of that file that
    // carries LTC and so is not mixed in.
    struct Wanted {
        std::string url;
        std::optional<int64_t> leftOut;
        std::string path{};  // the clip's file, or for a recorder's file set the member heard; url when empty
        bool operator==(const Wanted&) const = default;
    };

    // Hears through the signature cache in its default folder, looked up at each hearing so that
    // the cache follows $XDG_CACHE_HOME as it is then.
    Listening();
    // Hears with `hear` instead: the seam through which tests make a hearing fail.
    explicit Listening(Hear hear) : hear_(std::move(hear)) {}

    // Sound compares cameras: there is something to hear only with two planned cameras or more.
    static bool worthHearing(const std::vector<CameraPlan>& plans) { return plans.size() >= 2; }
    // Whether a clip's sound is heard: every clip but slow and quick motion ones, whose sound runs
    // at another speed than the session's.
    static bool heard(const PlacedClip& clip) { return !clip.file.slowMotion; }
    // The channel left out of a file's mix: the one its LTC was read from, whether that placed the
    // clip or only checked its timecode.
    static std::optional<int64_t> leftOut(const ClipFile& file);
    // What is heard of a clip: its file with its LTC channel left out; of a file set, its first mono
    // file that is not the LTC's.
    static Wanted wantedOf(const ClipFile& file);
    // Every clip of `plans` to hear, each once, in plan order; none when not worth hearing.
    static std::vector<Wanted> wanted(const std::vector<CameraPlan>& plans);

    // What is heard of `file`. A hearing that throws (no memory for a long file's signature) gives
    // no signature and says so; a set `cancel` stops it early with nothing.
    Audio::FileSound hear(const ClipFile& file, const std::atomic<bool>* cancel = nullptr) const;
    Audio::FileSound hear(const Wanted& file, const std::atomic<bool>* cancel = nullptr) const;

    // Places and checks `plans` by their sound (syncBySound). False, with `plans` as they were,
    // when there was not the memory to do it.
    static bool place(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds);

private:
    Hear hear_;
};

}  // namespace tallyhive::SyncMap
