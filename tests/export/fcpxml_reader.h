#pragma once

// A structural reader of FCPXML 1.10, for checking what the exporter wrote where no Final Cut Pro
// runs: it follows Apple's published document type definition for every element the exporter uses
// (which children in which order, which attributes, which are required, what an enumerated one may
// be, every reference naming an element of the right kind) and the format's rules for time (rational
// seconds, a 64-bit numerator over a 32-bit denominator, on the frames they count), then lays the
// clips connected to the spine's gap out on the sequence's frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_fcpxml {

struct Clip {
    std::string name;
    std::string path;  // its asset's media, the file URL decoded
    int64_t lane = 0;
    int64_t start = 0;   // in sequence frames from the sequence's first
    int64_t length = 0;  // in sequence frames
    int64_t mediaStart = 0;  // its start in its asset's frames: the file's start timecode
    int64_t frameNumerator = 0, frameDenominator = 0;  // its asset's frame duration (the sequence's for sound)
    std::string tcFormat;  // "DF", "NDF" or empty
    std::string videoRole, audioRole;
    bool hasVideo = false, hasAudio = false;
    int64_t audioChannels = 0;
    // Its asset's metadata: reel, camera angle and camera name.
    std::string reel, angle, cameraName;
};

struct Marker {
    std::string value;
    int64_t frame = 0;
};

struct Document {
    std::string event, project;
    int64_t frameNumerator = 0, frameDenominator = 0;  // the sequence's frame duration
    int64_t width = 0, height = 0;
    int64_t startFrame = 0;  // tcStart in sequence frames
    int64_t duration = 0;    // in sequence frames
    std::string tcFormat;
    std::vector<Clip> clips;  // in document order
    std::vector<Marker> markers;
};

// The document of `text`; absent with the first fault found in `error`.
std::optional<Document> read(std::string_view text, std::string* error);

}  // namespace tallyhive::testing_fcpxml
