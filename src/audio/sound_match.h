#pragma once

#include <optional>
#include <vector>

#include "audio/sound_signature.h"

namespace tallyhive::Audio {

// Where one recording's sound lies in another's. An offset is the time in the reference recording
// at which the clip's first sample was heard: positive when the clip started after the reference.
struct OnsetPeak {
    double offset = 0;       // seconds, to the envelope's step (10 ms)
    double correlation = 0;  // Pearson correlation of the two onset envelopes where they overlap, −1…1
    double overlap = 0;      // seconds of sound the two share at this offset
    // Over a long overlap the peak is followed along it: `offset` is then where the line the offset
    // follows meets the clip's first sample, `slope` how many seconds the offset gains in each second
    // of the clip (the two clocks' difference in speed), and `correlation` is that of the clip's
    // envelope stretched along the line.
    double slope = 0;
    bool followed = false;

    bool operator==(const OnsetPeak&) const = default;
};

// The offsets to search, in seconds; both ends included.
struct OffsetRange {
    double lo = -1e12;
    double hi = 1e12;
};

// The best distinct peaks of the onset envelopes' correlation within `range`, best first: at most
// `count`, each at least half a second from every better one. Offsets where the two share less than
// ten seconds of sound (or less than the shorter recording, if that is shorter, but never under two
// seconds) are not considered, since a short overlap correlates well by chance. Where the two share
// more than two minutes, clocks running 20–100 millionths apart (normal for cameras) drift further
// than onsets line up, so such a peak is followed piece by piece along the overlap and scored along
// the line its offsets take; peaks along one such line are one peak. Empty when either envelope is flat.
std::vector<OnsetPeak> onsetPeaks(const SoundSignature& clip, const SoundSignature& reference, OffsetRange range,
                                  size_t count = 2);

// An offset refined on the low-rate sound around a peak, and how it changes along the overlap.
struct RefinedOffset {
    double offset = 0;       // seconds, at the clip's first sample
    double correlation = 0;  // Pearson correlation of the sound itself, best piece, −1…1
    // How far the offset moves from one end of the overlap to the other, and the overlap's length
    // in the clip: two clocks running at different speeds. Zero when too small or too short to tell.
    double drift = 0;
    double driftSpan = 0;
    int pieces = 0;  // pieces of the overlap that agreed with the peak

    bool operator==(const RefinedOffset&) const = default;
};

// Refines `peak` on the sound: up to 32 pieces of two seconds along the overlap, each searched half a
// second either side of where the peak puts it (along its line, when it was followed) and placed to a
// fraction of a sample. Where the pieces' offsets drift, the offset is the one at the clip's first
// sample, not their average. Absent when no piece correlates.
std::optional<RefinedOffset> refine(const SoundSignature& clip, const SoundSignature& reference, const OnsetPeak& peak);

}  // namespace tallyhive::Audio
