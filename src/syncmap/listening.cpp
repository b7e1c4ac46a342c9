/*
 * Chooses which clips' sound to hear, hears one file at a time and places the plans by the result.
 * wanted() lists each url once, hear() runs the stored hear_ function on an entry, and place()
 * hands the gathered sounds to syncBySound. A standard exception in hearing or placing comes back
 * as a message or false.
 */
#include "syncmap/listening.h"

#include "audio/signature_cache.h"

#include <exception>
#include <set>
#include <string_view>

namespace tallyhive::SyncMap {
namespace {

const char* const kNoMemory = "There was not enough memory to hear this file.";

Audio::FileSound hearWithCache(const std::filesystem::path& file, std::optional<int64_t> leftOut,
                               const std::atomic<bool>* cancel) {
    std::optional<Audio::SignatureCache> cache;
    if (auto folder = Audio::SignatureCache::defaultFolder()) cache.emplace(*folder);
    return Audio::hear(file, leftOut, cache ? &*cache : nullptr, cancel);
}

}  // namespace

Listening::Listening() : hear_(&hearWithCache) {}

std::optional<int64_t> Listening::leftOut(const ClipFile& file) {
    return file.ltc ? std::optional(file.ltc->channel) : std::nullopt;
}

// The url stays the clip's own, while the path may be another file of its set: with LTC on channel
// 1, setFiles[1] is heard.
Listening::Wanted Listening::wantedOf(const ClipFile& file) {
    if (file.setFiles.empty()) return {file.url, leftOut(file), file.url};
    // Each file of a set is one mono channel: the LTC's is heard only when it is all there is.
    for (size_t m = 0; m < file.setFiles.size(); ++m)
        if (!file.ltc || file.ltc->channel != static_cast<int64_t>(m) + 1) return {file.url, std::nullopt, file.setFiles[m]};
    // Only a set of one file with LTC channel 1 gets here; in a larger set some m + 1 differs from
    // the channel.
    return {file.url, 1, file.setFiles.front()};
}

std::vector<Listening::Wanted> Listening::wanted(const std::vector<CameraPlan>& plans) {
    std::vector<Wanted> files;
    if (!worthHearing(plans)) return files;
    // Holds views into the urls in `plans`, which must outlive it.
    std::set<std::string_view> seen;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips)
            if (heard(clip) && seen.insert(clip.file.url).second)
                files.push_back(wantedOf(clip.file));
    return files;
}

Audio::FileSound Listening::hear(const ClipFile& file, const std::atomic<bool>* cancel) const {
    return hear(wantedOf(file), cancel);
}

Audio::FileSound Listening::hear(const Wanted& file, const std::atomic<bool>* cancel) const {
    try {
        return hear_(file.path.empty() ? file.url : file.path, file.leftOut, cancel);
    } catch (const std::exception&) {
        // Nothing else in a hearing throws: what does is an allocation that failed.
        return Audio::FileSound{std::nullopt, kNoMemory};
    }
}

bool Listening::place(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds) {
    try {
        // Work on a copy, so that an exception midway leaves the caller's plans as they were.
        std::vector<CameraPlan> placed = plans;
        syncBySound(placed, doc, sounds);
        plans = std::move(placed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tallyhive::SyncMap
