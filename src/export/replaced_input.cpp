/*
 * Compares an existing output with the session logs, then with each plan's clips and their sidecar
 * candidates, and stops at the first match.
 */
#include "export/replaced_input.h"

#include "media/sony_clip_meta.h"
#include "os/same_file.h"

namespace tallyhive {

std::optional<ReplacedInput> ReplacedInput::at(const std::filesystem::path& output,
                                               std::span<const std::filesystem::path> logs,
                                               std::span<const CameraPlan> plans) {
    std::error_code error;
    // The error_code overload doesn't throw: a path whose status can't be read counts as not
    // there.
    if (!std::filesystem::exists(output, error)) return std::nullopt;
    for (const std::filesystem::path& log : logs)
        if (sameFile(output, log)) return ReplacedInput{Kind::log, log, {}};
    for (const CameraPlan& plan : plans) {
        for (const PlacedClip& clip : plan.clips) {
            if (sameFile(output, clip.file.url)) return ReplacedInput{Kind::clip, clip.file.url, plan.camera.name};
            // A sound file is compared itself, but no sidecar is looked for.
            if (clip.file.audioOnly) continue;
            for (const std::string& sidecar : SonyClipMeta::sidecarCandidates(clip.file.url))
                if (sameFile(output, sidecar)) return ReplacedInput{Kind::sidecar, sidecar, plan.camera.name};
        }
    }
    return std::nullopt;
}

}  // namespace tallyhive
