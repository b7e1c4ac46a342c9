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

std::vector<Listening::Wanted> Listening::wanted(const std::vector<CameraPlan>& plans) {
    std::vector<Wanted> files;
    if (!worthHearing(plans)) return files;
    std::set<std::string_view> seen;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips)
            if (heard(clip) && seen.insert(clip.file.url).second)
                files.push_back({clip.file.url, leftOut(clip.file)});
    return files;
}

Audio::FileSound Listening::hear(const ClipFile& file, const std::atomic<bool>* cancel) const {
    return hear(Wanted{file.url, leftOut(file)}, cancel);
}

Audio::FileSound Listening::hear(const Wanted& file, const std::atomic<bool>* cancel) const {
    try {
        return hear_(file.url, file.leftOut, cancel);
    } catch (const std::exception&) {
        // Nothing else in a hearing throws: what does is an allocation that failed.
        return Audio::FileSound{std::nullopt, kNoMemory};
    }
}

bool Listening::place(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds) {
    try {
        std::vector<CameraPlan> placed = plans;
        syncBySound(placed, doc, sounds);
        plans = std::move(placed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tallyhive::SyncMap
