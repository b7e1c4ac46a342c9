#pragma once

// A small reader of MLT XML projects for checking what the exporter wrote and what Shotcut saves of
// it: the profile, and the tractor's tracks with each entry's file and frames (written as frames or
// as MLT clock values), as melt would lay them out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_mlt {

struct Entry {
    std::string resource;  // its producer's file
    std::string producer;
    int64_t start = 0;  // on the track
    int64_t length = 0;
};

struct Track {
    std::string playlist;
    std::string name;  // shotcut:name
    std::string hide;  // "audio", "video" or empty
    std::vector<Entry> entries;
};

struct Marker {
    std::string text;
    int64_t frame = 0;
};

struct Project {
    int64_t width = 0, height = 0;
    int64_t rateNum = 0, rateDen = 0;
    int64_t out = 0;  // the tractor's last frame
    std::vector<Track> tracks;  // in tractor order, the background first
    std::vector<Marker> markers;
    size_t producers = 0;  // producers of files
    std::vector<std::pair<std::string, int64_t>> transitions;  // service and b track, in order
};

// The project of `document`; absent with the first fault found in `error` (an entry or a track
// naming nothing, a producer defined twice, a tractor that is not the last element).
std::optional<Project> read(std::string_view document, std::string* error);

}  // namespace tallyhive::testing_mlt
