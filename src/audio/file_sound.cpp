#include "audio/file_sound.h"

#include "audio/sound_reader.h"

#include <exception>
#include <string>

namespace tallyhive::Audio {

FileSound hear(const std::filesystem::path& file, const SignatureCache* cache, const std::atomic<bool>* cancel) {
    if (cache)
        if (std::optional<SoundSignature> kept = cache->find(file)) return {std::move(kept), std::nullopt};

    // A file that is no longer there (a card taken out) has nothing to say about its sound.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return {};
    SoundOpening opening;
    try {
        opening = openSound(file);
    } catch (const std::exception& unusable) {
        // The FFmpeg module is missing or broken: no sound can be read, and the reason says why.
        return {std::nullopt, std::string("Its sound could not be read: ") + unusable.what()};
    }
    if (!opening.reader) {
        if (!opening.problem || opening.problem->reason == SoundProblem::Reason::noSound) return {};
        return {std::nullopt, "Its sound could not be read: " + opening.problem->message()};
    }
    const std::vector<SoundTrack>& tracks = opening.reader->tracks();
    size_t track = tracks.size();
    for (size_t t = 0; t < tracks.size(); ++t)
        if (tracks[t].decodable && tracks[t].channels > 0 && tracks[t].sampleRate > 0) {
            track = t;
            break;
        }
    if (track == tracks.size()) {
        const std::string codec = tracks.empty() ? std::string() : tracks[0].codec;
        return {std::nullopt, "Its sound could not be read: it is in a format that cannot be decoded" +
                                  (codec.empty() ? std::string() : " (" + codec + ")") + "."};
    }

    const SoundTrack& chosen = tracks[track];
    SignatureBuilder builder(chosen.sampleRate, static_cast<int>(chosen.channels));
    SoundRequest request;
    request.track = track;
    request.maxSamples = static_cast<int64_t>(mostSecondsHeard * static_cast<double>(chosen.sampleRate));
    bool cancelled = false;
    const SoundResult result = opening.reader->decode(request, [&](const SoundBlock& block) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            cancelled = true;
            return false;
        }
        builder.addPlanar(block.channels, block.frames);
        return true;
    });
    if (cancelled) return {};
    SoundSignature signature = builder.finish();
    if (result.problem) {
        std::string why = "Its sound could not be read to the end: " + result.problem->message();
        if (signature.samples.empty()) return {std::nullopt, "Its sound could not be read: " + result.problem->message()};
        return {std::move(signature), std::move(why)};
    }
    if (cache) cache->store(file, signature);
    return {std::move(signature), std::nullopt};
}

}  // namespace tallyhive::Audio
