#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/recorder_meta.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/frame_grid.h"
#include "time/frame_rate.h"
#include "time/time_zone.h"
#include "time/timecode.h"

namespace tallyhive {

// Where a sync map's clips go in an editor's sequence, decided once for every sequence writer: the
// instant that becomes frame 0, each camera's tracks with their items at frames, the table of files
// and the markers. All frames are of the session's rate and count from the origin.
struct SequenceLayout {
    // A media file as the sequence knows it: described in full at its first use, referred to after.
    // It holds only what a sequence says of a file, not the whole record, and its path lies in the
    // layout's `paths`, so that a layout of many thousand files makes no allocation per file:
    // bench_export's BM_Layout of 10k clips took 1.6 times as long with a string of its own per file.
    struct File {
        size_t pathStart = 0;  // its absolute path: `pathSize` bytes of `paths` from here
        size_t pathSize = 0;
        size_t nameStart = 0;  // where its name, the path's last component, begins in the path
        FrameRate rate;        // its own, or the sequence's when it has none
        int64_t frames = 0;    // its own frame count, or the length of its first use when it has none
        std::optional<Timecode> startTC;  // its start timecode, or its sound start at the sequence's rate
        int64_t number = 0;               // the number of the item that first used it
        size_t camera = 0;                // the index in `cameras` of the camera that first used it
        bool picture = false;             // false for a sound file
        int64_t width = 1920;             // of its picture
        int64_t height = 1080;
        int64_t channels = 2;  // its sound channels, as the file has them
        // A movie whose container has no sound track at all; a sound file always has sound. Its
        // `channels` stay as its reader said for the writers that give every movie sound.
        bool soundless = false;
        int64_t sampleRate = 48000;
        // What its sound recorder wrote of the take: an index into `recorders`, -1 when it wrote none.
        int64_t recorder = -1;
        // A sound file's start as its recorder counted it, at the rate its speed block names.
        std::optional<Timecode> recorderTC;
        FrameRate recorderRate;
        // A file set a recorder split one take into: the files of its channels 2, 3 … (indices into
        // `files`, each entered right after this one); empty for a file of its own.
        std::vector<size_t> members{};
        int64_t setChannel = 0;  // a member's channel in its set, from 2; 0 for any other file
    };

    // One placed clip on one track.
    struct Item {
        size_t file = 0;     // index in `files`
        int64_t number = 0;  // counts every item of the sequence from 1, camera by camera, track by track
        int64_t start = 0;
        int64_t end = 0;        // start + its length (the file's duration at the sequence's rate, at least 1)
        int64_t frames = 0;     // its file's own frame count, or its length when the file has none
        FrameRate rate;         // its file's own, or the sequence's
        int64_t channels = 1;   // the sound channels it carries, at most its track's
        bool picture = false;   // false for a sound file
        bool sound = true;      // false for a soundless movie
        bool firstUse = false;  // the first item of its file
    };

    // One camera's clips that do not overlap by more than two frames: one picture track and a sound
    // track per channel in an editor.
    struct Track {
        std::vector<Item> items;  // in time order
        int64_t channels = 1;     // the most of its clips', 1 to 8
        bool picture = false;     // whether any item has a picture
        bool sound = false;       // whether any item has sound
    };

    struct CameraTracks {
        std::string camera;     // its name: the angle, camera and reel that multicam tools group by
        bool recorder = false;  // a sound recorder, whose lane editors take as an audio role
        std::vector<Track> tracks;
    };

    struct Marker {
        std::string name;  // its label, or "Marker"
        int64_t frame = 0;
    };

    std::string name;  // the session's
    FrameRate rate;
    double origin = 0;  // session time of frame 0: the earliest clip or the session start, on a whole second
    int64_t startFrame = 0;  // the origin's time of day in timecode frames of `rate`, without drop
    int64_t width = 1920;    // the first picture clip's size
    int64_t height = 1080;
    int64_t duration = 1;               // the last item end, at least 1
    std::vector<CameraTracks> cameras;  // the plans with placed clips, in order
    std::vector<File> files;            // in order of first use
    std::vector<RecorderMeta> recorders;  // of the files whose recorder wrote something, in their order
    std::string paths;                  // the files' paths, one after another
    std::vector<Marker> markers;        // the session's markers from the origin on, in its order

    std::string_view filePath(const File& file) const {
        return std::string_view(paths).substr(file.pathStart, file.pathSize);
    }
    // The last component of its path: its name wherever it is shown.
    std::string_view fileName(const File& file) const { return filePath(file).substr(file.nameStart); }
    // The file that carries channel `channel` (from 1) of `file`: a set's member, else `file` itself.
    const File& channelFile(const File& file, int64_t channel) const {
        if (channel >= 2 && static_cast<size_t>(channel - 2) < file.members.size())
            return files[file.members[static_cast<size_t>(channel - 2)]];
        return file;
    }
    // The most files a set of `track` has: the sound tracks a writer that gives each file a track of
    // its own needs for it; 1 without a set.
    size_t setWidth(const Track& track) const {
        size_t most = 1;
        for (const Item& item : track.items) most = std::max(most, files[item.file].members.size() + 1);
        return most;
    }
    // The name the recorder gave channel `channel` (from 1) of the first set on `track` that has it;
    // empty when none names it.
    std::string_view channelName(const Track& track, int64_t channel) const {
        for (const Item& item : track.items) {
            const File& file = files[item.file];
            if (file.members.empty() || static_cast<size_t>(channel) > file.members.size() + 1) continue;
            const RecorderMeta* take = recorderOf(file);
            if (take && static_cast<size_t>(channel) <= take->trackNames.size() && !take->trackNames[static_cast<size_t>(channel - 1)].empty())
                return take->trackNames[static_cast<size_t>(channel - 1)];
        }
        return {};
    }
    // What its recorder wrote of the take; null when it wrote nothing.
    const RecorderMeta* recorderOf(const File& file) const {
        return file.recorder >= 0 ? &recorders[static_cast<size_t>(file.recorder)] : nullptr;
    }
};

// The frames every sequence of `plans` is laid on: frame 0 on the whole second at or before the session
// start and every placed clip, at the session's rate. Labels of placed starts read their frames here.
FrameGrid sequenceGrid(const SessionDoc& doc, const std::vector<CameraPlan>& plans);

// The layout of every placed clip of `plans`, each camera on its own tracks (one more wherever its
// clips overlap by more than 2 frames), and of the session's markers. The start timecode is the
// origin's time of day in `zone` (the session's zone when absent). Pure: it touches no file.
SequenceLayout layoutSequence(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                              const std::optional<TimeZone>& zone = std::nullopt);

}  // namespace tallyhive
