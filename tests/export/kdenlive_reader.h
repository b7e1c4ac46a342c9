#pragma once

// A small reader of Kdenlive projects (document version 1.04, as Kdenlive 22.12 writes them) for
// checking both what the exporter wrote and the copy Kdenlive saves of it: the profile, the bin's
// clips, the timeline's tracks as Kdenlive shows them (the black track left out) with each clip's
// file and frames, the guides and the groups. Times may be frames or MLT clock values, which
// Kdenlive writes ("00:00:04.080"), and are read in frames of the profile's rate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing_kdenlive {

struct Clip {
    std::string resource;  // its file, made absolute against the document's root
    int64_t binId = 0;     // its kdenlive:id
    int64_t start = 0;     // on the track
    int64_t length = 0;
};

struct Track {
    std::string name;    // kdenlive:track_name
    bool audio = false;  // an audio track (kdenlive:audio_track), else a video track
    std::vector<Clip> clips;
};

struct Guide {
    std::string comment;
    int64_t frame = 0;
};

struct Project {
    std::string documentVersion;  // kdenlive:docproperties.version
    std::string kdenliveVersion;  // kdenlive:docproperties.kdenliveversion: present once Kdenlive saved it
    int64_t width = 0, height = 0;
    int64_t rateNum = 0, rateDen = 0;
    std::vector<std::pair<int64_t, std::string>> bin;  // kdenlive:id and file of each bin clip
    std::vector<Track> tracks;  // bottom to top, as the main tractor lists them
    std::vector<Guide> guides;
    // Each AVSplit group's leaves, "track:frame" with tracks counted as `tracks` is.
    std::vector<std::vector<std::string>> groups;

    size_t clipCount() const;
};

// The project of `document`; absent with the first fault found in `error` (no main bin, an entry
// naming no producer, a bin clip without an id, a track's mix playlist holding clips, guides or
// groups that are not JSON of Kdenlive's form).
std::optional<Project> read(std::string_view document, std::string* error);

}  // namespace tallyhive::testing_kdenlive
