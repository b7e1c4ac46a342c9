/*
 * Works in two passes: each wanted file is heard into a map keyed by its url, and placing starts
 * once the map is complete, because it compares sounds across cameras.
 */
#include "cli/sound_listening.h"

#include "session/counted.h"
#include "syncmap/listening.h"

namespace tallyhive {

void listenToPlans(std::vector<CameraPlan>& plans, const SessionDoc& doc, ProgressLine& progress) {
    const std::vector<SyncMap::Listening::Wanted> files = SyncMap::Listening::wanted(plans);
    if (files.empty()) return;
    const SyncMap::Listening listening;
    SyncMap::ClipSounds sounds;
    size_t done = 0;
    for (const SyncMap::Listening::Wanted& file : files) {
        // `done` counts files already heard, so with 3 clips it runs from 0 to 2.
        progress.show("Listening: " + countedOf(static_cast<int64_t>(done), static_cast<int64_t>(files.size()), "clip") +
                      " heard");
        sounds[file.url] = listening.hear(file);
        ++done;
    }
    progress.show("Matching the clips by their sound");
    SyncMap::Listening::place(plans, doc, sounds);
    progress.clear();
}

}  // namespace tallyhive
