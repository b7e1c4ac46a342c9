#include "audio/file_sound.h"

#include "audio/sound_reader.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace tallyhive::Audio {
namespace {

bool decodable(const SoundTrack& track) { return track.decodable && track.channels > 0 && track.sampleRate > 0; }

// The track to hear, and the channel of it not to mix in (from 0), if any.
struct Heard {
    size_t track = 0;
    std::optional<size_t> leftOut;
};

// The first decodable track with a channel other than `leftOut` (a file channel, from 1); absent
// when there is none.
std::optional<Heard> trackToHear(const std::vector<SoundTrack>& tracks, std::optional<int64_t> leftOut) {
    int64_t first = 1;  // the file channel of the track's first
    for (size_t t = 0; t < tracks.size(); first += tracks[t].channels, ++t) {
        if (!decodable(tracks[t])) continue;
        if (!leftOut || *leftOut < first || *leftOut - first >= tracks[t].channels) return Heard{t, std::nullopt};
        if (tracks[t].channels > 1) return Heard{t, static_cast<size_t>(*leftOut - first)};
    }
    return std::nullopt;
}

}  // namespace

FileSound hear(const std::filesystem::path& file, std::optional<int64_t> leftOut, const SignatureCache* cache,
               const std::atomic<bool>* cancel) {
    // Channels count from 1: anything else names none, and leaves nothing out.
    if (leftOut && *leftOut < 1) leftOut.reset();
    if (cache)
        if (std::optional<SoundSignature> kept = cache->find(file, leftOut))
            return {std::move(kept), std::nullopt};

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
    const std::optional<Heard> heard = trackToHear(tracks, leftOut);
    if (!heard) {
        bool anyDecodable = false;
        for (const SoundTrack& track : tracks) anyDecodable = anyDecodable || decodable(track);
        // Only the LTC could be heard: timecode, not sound, and nothing wrong with the file.
        if (anyDecodable) return {};
        const std::string codec = tracks.empty() ? std::string() : tracks[0].codec;
        return {std::nullopt, "Its sound could not be read: it is in a format that cannot be decoded" +
                                  (codec.empty() ? std::string() : " (" + codec + ")") + "."};
    }

    const SoundTrack& chosen = tracks[heard->track];
    SoundRequest request;
    request.track = heard->track;
    request.maxSamples = static_cast<int64_t>(mostSecondsHeard * static_cast<double>(chosen.sampleRate));
    // Made on the first block, from the channels the decoder gives, which a container may have
    // stated otherwise; a block of other channels after it ends the hearing there, as damage would.
    std::optional<SignatureBuilder> builder;
    size_t channelsGiven = 0;
    std::optional<size_t> skipped;
    std::vector<const float*> mixed;
    bool cancelled = false;
    bool changed = false;
    const SoundResult result = opening.reader->decode(request, [&](const SoundBlock& block) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            cancelled = true;
            return false;
        }
        if (!builder) {
            channelsGiven = block.channels.size();
            if (heard->leftOut && *heard->leftOut < channelsGiven) skipped = heard->leftOut;
            const size_t heardChannels = channelsGiven - (skipped ? 1 : 0);
            if (heardChannels == 0 || block.sampleRate <= 0) return false;
            builder.emplace(block.sampleRate, static_cast<int>(heardChannels));
        }
        if (block.channels.size() != channelsGiven) {
            changed = true;
            return false;
        }
        if (!skipped) {
            builder->addPlanar(block.channels, block.frames);
            return true;
        }
        mixed.clear();
        for (size_t c = 0; c < block.channels.size(); ++c)
            if (c != *skipped) mixed.push_back(block.channels[c]);
        builder->addPlanar(mixed, block.frames);
        return true;
    });
    if (cancelled) return {};
    // No sound came, or only the left-out channel.
    if (!builder) {
        if (result.problem) return {std::nullopt, "Its sound could not be read: " + result.problem->message()};
        return {};
    }
    SoundSignature signature = builder->finish();
    std::optional<SoundProblem> problem = result.problem;
    if (changed && !problem) problem = SoundProblem{SoundProblem::Reason::damaged, "the sound changes format midway"};
    if (problem) {
        if (signature.samples.empty()) return {std::nullopt, "Its sound could not be read: " + problem->message()};
        return {std::move(signature), "Its sound could not be read to the end: " + problem->message()};
    }
    if (cache) cache->store(file, leftOut, signature);
    return {std::move(signature), std::nullopt};
}

}  // namespace tallyhive::Audio
