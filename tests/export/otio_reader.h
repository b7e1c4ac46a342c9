#pragma once

// A small reader of OpenTimelineIO timelines for checking what the exporter wrote: parses the JSON
// with simdjson, checks every object against the published schema it names (its fields, rational
// times, ranges, references) and lays the clips out on their tracks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_otio {

struct Clip {
    std::string name;
    std::string path;     // the external reference's file URL, decoded
    int64_t start = 0;    // on its track, in sequence frames
    int64_t length = 0;   // in sequence frames
    double mediaStart = 0;  // the source range's start, in the file's frames
    double mediaRate = 0;
    double availableFrames = 0;  // the reference's available duration
    std::string camera;  // its metadata's camera, which must also be its CMX 3600 reel
    std::string role;    // its metadata's role: "dialogue" for a sound recorder's, empty otherwise
};

struct Track {
    std::string name;
    std::string kind;  // "Video" or "Audio"
    std::vector<Clip> clips;
    int64_t end = 0;  // the track's length, gaps included
};

struct Marker {
    std::string name;
    int64_t frame = 0;
};

struct Timeline {
    std::string name;
    double globalStart = 0;  // value of the global start time
    double globalRate = 0;
    std::vector<Track> tracks;
    std::vector<Marker> markers;
};

// The timeline of `json`, every time counted in frames of `rate` (which each time must fall on
// exactly); absent with the first fault found in `error`.
std::optional<Timeline> read(std::string_view json, double rate, std::string* error);

}  // namespace tallyhive::testing_otio
