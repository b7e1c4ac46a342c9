#include "export/sequence_layout.h"

#include "time/master_time.h"
#include "time/rounding.h"
#include "time/saturating.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string_view>

namespace tallyhive {
namespace {

// Premiere's mono tracks stop being useful beyond eight channels.
constexpr int64_t kMostChannels = 8;
// Clips of one camera overlapping by this many frames or fewer share a track.
constexpr int64_t kSharedOverlap = 2;

void takePictureSize(SequenceLayout& layout, const std::vector<CameraPlan>& plans) {
    for (const CameraPlan& plan : plans) {
        for (const PlacedClip& clip : plan.clips) {
            if (clip.start && !clip.file.audioOnly) {
                layout.width = clip.file.width;
                layout.height = clip.file.height;
                return;
            }
        }
    }
}

// A camera's placed clips by start; a start that is not a number sorts as 0, like a missing one,
// so the order stays strict.
std::vector<const PlacedClip*> placedByStart(const CameraPlan& plan) {
    std::vector<const PlacedClip*> placed;
    for (const PlacedClip& clip : plan.clips)
        if (clip.start) placed.push_back(&clip);
    auto key = [](const PlacedClip* clip) {
        double start = clip->start.value_or(0);
        return std::isnan(start) ? 0 : start;
    };
    std::stable_sort(placed.begin(), placed.end(),
                     [&](const PlacedClip* a, const PlacedClip* b) { return key(a) < key(b); });
    return placed;
}

// Only the movie box reader tells a movie without a sound track; a file read as sound has sound.
bool hasSound(const ClipFile& clip) { return clip.audioOnly || !clip.soundless; }

struct Packed {
    const PlacedClip* clip;
    int64_t start;
    int64_t length;
};

// Each clip goes to the first track it fits on, moved up to two frames later to begin where the one
// before it ends, or opens a track of its own.
std::vector<std::vector<Packed>> packTracks(const std::vector<const PlacedClip*>& clips, const FrameGrid& grid) {
    const double fps = grid.rate.fps();
    std::vector<std::vector<Packed>> tracks;
    std::vector<int64_t> trackEnds;
    for (const PlacedClip* clip : clips) {
        int64_t length = std::max<int64_t>(1, roundHalfAway(clip->file.duration * fps));
        int64_t start = grid.frameAt(*clip->start);
        size_t track = 0;
        while (track < trackEnds.size() && trackEnds[track] > saturatingAdd(start, kSharedOverlap)) ++track;
        if (track == trackEnds.size()) {
            tracks.emplace_back();
            trackEnds.push_back(0);
        } else {
            start = std::max(start, trackEnds[track]);
        }
        tracks[track].push_back({clip, start, length});
        trackEnds[track] = saturatingAdd(start, length);
    }
    return tracks;
}

// The files entered so far, by path: open addressing over a power-of-two table of hash tags, with
// no node per file to allocate, chase and free, and eight bytes a slot so that the table stays in
// the cache; bench_export's BM_Layout of 100k clips spent a third of its time in std::unordered_map's
// buckets and nodes.
class FileIndex {
public:
    // Room for `most` files; the table stays at most half full.
    explicit FileIndex(size_t most) : slots_(std::bit_ceil(2 * most + 2)) {}

    // The index in the layout's files of the file at `path`, and whether it is new to the index:
    // then it is entered as the next of them, which the caller appends.
    std::pair<size_t, bool> enter(std::string_view path, const SequenceLayout& layout) {
        const std::vector<SequenceLayout::File>& files = layout.files;
        const uint64_t hash = std::hash<std::string_view>{}(path);
        const auto tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.file == 0) {
                slot = {tag, static_cast<uint32_t>(files.size() + 1)};
                return {files.size(), true};
            }
            if (slot.tag == tag && layout.filePath(files[slot.file - 1]) == path) return {slot.file - 1, false};
        }
    }

private:
    struct Slot {
        uint32_t tag = 0;   // the high half of its path's hash
        uint32_t file = 0;  // its index in the files plus 1; 0 for an empty slot
    };
    std::vector<Slot> slots_;
};

// Numbers the items in the order they are written and enters each file at its first use.
class Numbering {
public:
    Numbering(SequenceLayout& layout, size_t items) : layout_(layout), fileIndex_(items) {}

    // The largest item end so far; 0 before the first.
    int64_t lastEnd() const { return lastEnd_; }

    SequenceLayout::Track track(const std::vector<Packed>& packed) {
        SequenceLayout::Track track;
        int64_t most = 0;
        for (const Packed& entry : packed) most = std::max(most, entry.clip->file.audioChannels);
        track.channels = std::clamp<int64_t>(most, 1, kMostChannels);
        track.items.reserve(packed.size());
        for (const Packed& entry : packed) {
            track.items.push_back(item(entry, track.channels));
            track.picture = track.picture || track.items.back().picture;
            track.sound = track.sound || track.items.back().sound;
        }
        return track;
    }

private:
    SequenceLayout::Item item(const Packed& entry, int64_t trackChannels) {
        const ClipFile& file = entry.clip->file;
        SequenceLayout::Item item;
        item.number = ++counter_;
        item.start = entry.start;
        item.end = saturatingAdd(entry.start, entry.length);
        item.frames = file.frames >= 1 ? file.frames : entry.length;
        item.rate = file.rate.value_or(layout_.rate);
        item.channels = std::clamp<int64_t>(file.audioChannels, 1, trackChannels);
        item.picture = !file.audioOnly;
        item.sound = hasSound(file);
        auto [known, fresh] = fileIndex_.enter(file.url, layout_);
        item.file = known;
        item.firstUse = fresh;
        if (fresh) {
            layout_.files.push_back(fileOf(file, item));
            // A set's other files follow it, one channel each, known only through it.
            for (size_t m = 1; m < file.setFiles.size(); ++m) {
                auto [member, memberFresh] = fileIndex_.enter(file.setFiles[m], layout_);
                if (!memberFresh) continue;
                SequenceLayout::File memberFile = fileOf(file, item, file.setFiles[m]);
                memberFile.channels = 1;
                memberFile.setChannel = static_cast<int64_t>(m) + 1;
                layout_.files.push_back(std::move(memberFile));
                layout_.files[known].members.push_back(member);
            }
            if (!file.setFiles.empty()) layout_.files[known].channels = 1;
        }
        lastEnd_ = std::max(lastEnd_, item.end);
        return item;
    }

    // `path`: the file's own, or one member's of its set.
    SequenceLayout::File fileOf(const ClipFile& clip, const SequenceLayout::Item& firstUse, std::string_view path = {}) {
        if (path.empty()) path = clip.url;
        std::optional<Timecode> start = clip.startTC;
        if (!start && clip.startTCSeconds)
            start = Timecode::fromSeconds(*clip.startTCSeconds, layout_.rate, false);
        const size_t pathStart = layout_.paths.size();
        layout_.paths += path;
        int64_t recorder = -1;
        if (clip.recorder.describesTake()) {
            recorder = static_cast<int64_t>(layout_.recorders.size());
            layout_.recorders.push_back(clip.recorder);
        }
        return {.pathStart = pathStart,
                .pathSize = path.size(),
                .nameStart = path.find_last_of('/') + 1,  // 0 without a slash
                .rate = firstUse.rate,
                .frames = firstUse.frames,
                .startTC = start,
                .number = firstUse.number,
                .camera = layout_.cameras.size() - 1,
                .picture = !clip.audioOnly,
                .width = clip.width,
                .height = clip.height,
                .channels = clip.audioChannels,
                .soundless = !hasSound(clip),
                .sampleRate = clip.sampleRate,
                .recorder = recorder,
                .recorderTC = clip.recorderTimecode(),
                .recorderRate = clip.recorder.timecodeRate.value_or(layout_.rate)};
    }

    SequenceLayout& layout_;
    FileIndex fileIndex_;
    int64_t counter_ = 0;
    int64_t lastEnd_ = 0;
};

void takeMarkers(SequenceLayout& layout, const SessionDoc& doc, const FrameGrid& grid) {
    for (const SyncEvent& marker : doc.markers()) {
        if (!(marker.at >= layout.origin)) continue;
        layout.markers.push_back({marker.label.value_or("Marker"), grid.frameAt(marker.at)});
    }
}

}  // namespace

FrameGrid sequenceGrid(const SessionDoc& doc, const std::vector<CameraPlan>& plans) {
    double origin = doc.startedAt;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips)
            if (clip.start && *clip.start < origin) origin = *clip.start;
    return {std::floor(origin), doc.fps};
}

SequenceLayout layoutSequence(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                              const std::optional<TimeZone>& zone) {
    SequenceLayout layout;
    layout.name = doc.name;
    layout.rate = doc.fps;
    const FrameGrid grid = sequenceGrid(doc, plans);
    layout.origin = grid.origin;
    // Counted in whole timecode frames without drop, as the sequence's timecode is shown.
    const double secondsOfDay = MasterTime::secondsOfDay(layout.origin, zone ? *zone : doc.timeZone());
    layout.startFrame = roundHalfAway(secondsOfDay * layout.rate.tcFps());
    takePictureSize(layout, plans);

    size_t placedCount = 0;
    size_t fileCount = 0;  // the files of sets counted one by one
    size_t pathBytes = 0;
    for (const CameraPlan& plan : plans) {
        for (const PlacedClip& clip : plan.clips) {
            if (!clip.start) continue;
            ++placedCount;
            fileCount += std::max<size_t>(1, clip.file.setFiles.size());
            pathBytes += clip.file.url.size();
            for (const std::string& member : clip.file.setFiles) pathBytes += member.size();
        }
    }
    layout.files.reserve(fileCount);
    layout.paths.reserve(pathBytes);
    Numbering numbering(layout, fileCount);
    for (const CameraPlan& plan : plans) {
        std::vector<const PlacedClip*> placed = placedByStart(plan);
        if (placed.empty()) continue;
        SequenceLayout::CameraTracks& camera = layout.cameras.emplace_back();
        camera.camera = plan.camera.name;
        camera.recorder = plan.camera.kind == Camera::Kind::recorder;
        for (const std::vector<Packed>& packed : packTracks(placed, grid))
            camera.tracks.push_back(numbering.track(packed));
    }
    layout.duration = std::max<int64_t>(numbering.lastEnd(), 1);

    takeMarkers(layout, doc, grid);
    return layout;
}

}  // namespace tallyhive
