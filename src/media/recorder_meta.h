#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "time/frame_rate.h"

namespace tallyhive {

// What a production sound recorder wrote of a take beside its sound: its iXML chunk, else what it
// repeats in the Broadcast Wave description ("sSCENE=12A"). Empty texts and absent values are what
// the file does not say.
struct RecorderMeta {
    std::string project{};
    std::string scene{};
    std::string take{};
    std::string tape{};  // the sound roll: another day's recordings carry another
    std::string note{};
    bool circled = false;  // the take the crew marked good
    // The speed block: the timecode's rate and drop-frame flag, which count the time reference in
    // frames as the recorder showed it.
    std::optional<FrameRate> timecodeRate{};
    bool dropFrame = false;
    // The rate the time reference counts samples at, when the recorder names one (a 48048 Hz file
    // may count its time stamp at 48000); 0 when it does not.
    int64_t timestampRate = 0;
    // The time stamp the iXML carries itself, for a file without a bext chunk.
    std::optional<uint64_t> timestamp{};
    // The name of each channel, from the first, as the recorder's track list gives them; empty
    // where a channel has none.
    std::vector<std::string> trackNames{};
    // The recorder's identifier of this file; recorders that split a take into a file per track
    // may give them all the same one.
    std::string fileUid{};
    // Files a recorder wrote of one take at once (one per track when it splits them): the family's
    // identifier, how many files it has and this file's place in it (from 1; 0 when not said).
    std::string family{};
    int64_t familyFiles = 0;
    int64_t familyIndex = 0;

    // Whether anything was read.
    bool empty() const { return *this == RecorderMeta{}; }
    // Whether it says anything a person reads of the take: the slate, project, note, speed or track
    // names (the time stamp and the file set's identifiers are the readers' business).
    bool describesTake() const {
        return !scene.empty() || !take.empty() || !tape.empty() || circled || !project.empty() ||
               !note.empty() || timecodeRate || !trackNames.empty();
    }
    // What a clip row says of the take, as the slate and the sound report give it:
    // "SC 12A / TK 3 / CIRCLED / TAPE DAY01", each part only when the recorder wrote it; empty when
    // it wrote none.
    std::string slate() const;
    // This, with each field it lacks taken from `fallback`.
    RecorderMeta orElse(const RecorderMeta& fallback) const;

    bool operator==(const RecorderMeta&) const = default;
};

}  // namespace tallyhive
