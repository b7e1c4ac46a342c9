#include "cli/sound_listening.h"

#include "session/counted.h"
#include "audio/file_sound.h"
#include "audio/signature_cache.h"
#include "syncmap/sound_sync.h"

#include <optional>
#include <string>

namespace tallyhive {

void listenToPlans(std::vector<CameraPlan>& plans, const SessionDoc& doc, ProgressLine& progress) {
    if (plans.size() < 2) return;
    std::vector<const ClipFile*> files;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips)
            if (!clip.file.slowMotion) files.push_back(&clip.file);
    if (files.empty()) return;

    std::optional<Audio::SignatureCache> cache;
    if (auto folder = Audio::SignatureCache::defaultFolder()) cache.emplace(*folder);
    SyncMap::ClipSounds sounds;
    size_t done = 0;
    for (const ClipFile* file : files) {
        progress.show("Listening: " + countedOf(done, files.size(), "clip") + " heard");
        // The LTC channel is left out whether the LTC placed the clip or only checked its timecode.
        const std::optional<int64_t> ltc = file->ltc ? std::optional(file->ltc->channel) : std::nullopt;
        if (!sounds.count(file->url))
            sounds[file->url] = Audio::hear(file->url, ltc, cache ? &*cache : nullptr);
        ++done;
    }
    progress.show("Matching the clips by their sound");
    SyncMap::syncBySound(plans, doc, sounds);
    progress.clear();
}

}  // namespace tallyhive
