#pragma once

// What every writer's document must agree on for the colour-and-tone shoot: where the sync map puts
// each clip, and what melt must then show and sound at every frame of a document it plays.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "colour_shoot.h"

namespace tallyhive::testing {

// Where the plan puts a clip: frames of the session's rate from the sequence's frame 0.
struct Planned {
    const PlacedClip* clip;
    size_t camera;  // its plan's index
    int64_t start;
    int64_t length;
    int64_t end() const { return start + length; }
};

// Every placed clip of the shoot, plan by plan.
std::vector<Planned> planned(const ColourShoot& shoot);
// The sequence's length: the last planned end.
int64_t plannedEnd(const ColourShoot& shoot);
// The session time of the sequence's frame 0: the earliest clip or the session start, on a whole
// second.
double plannedOrigin(const ColourShoot& shoot);
// The frame the shoot's one marker falls on.
int64_t plannedMarkerFrame(const ColourShoot& shoot);
// The time of day of the sequence's frame 0, in seconds: the earliest clip or the session start, on
// a whole second, in the session's zone.
double plannedOriginOfDay(const ColourShoot& shoot);
// The picture on top at frame `f`: the last camera's with a clip there, its tracks lying above the
// others'; null for a gap.
const ColourClip* topPicture(const ColourShoot& shoot, const std::vector<Planned>& clips, int64_t f);

std::string slurp(const std::filesystem::path& file);
void save(const std::filesystem::path& file, const std::string& bytes);

// melt renders `project` into `work` and every frame must show the colour of the clip on top there
// (black in a gap). `out`, when given, is the last frame to render, for a document that runs on
// past the sequence; without it the document must end with the sequence.
void expectEveryFrameFromTheTopClip(const ColourShoot& shoot, const std::filesystem::path& project,
                                    const std::filesystem::path& work, std::optional<int64_t> out = std::nullopt);
// melt renders `project`'s sound into `work`: in the middle of each clip and just inside its ends
// its tone sounds, and the tones of clips placed elsewhere are silent.
void expectTheTonesOfThePlacedClips(const ColourShoot& shoot, const std::filesystem::path& project,
                                    const std::filesystem::path& work, std::optional<int64_t> out = std::nullopt);

}  // namespace tallyhive::testing
