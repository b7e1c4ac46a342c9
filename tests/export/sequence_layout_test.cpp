/*
 * Checks layoutSequence, which turns a session and its camera plans into tracks of numbered items
 * measured in frames. The helpers build the input: session gives a 25 fps document starting at T,
 * movie and sound make clip files, and planOf places them on a camera at offsets in seconds from
 * T. The tests then read the cameras, tracks, items and file table of the result, with itemsOf and
 * IsItem reducing an item to its file name, number, start and end. With the origin at T, an offset
 * of 2 s is frame 50.
 */
#include "export/sequence_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/printers.h"
#include "time/rounding.h"

namespace tallyhive {
namespace {

// The layout's origin is cut to a whole second, so a whole T stays as it is and offset 0 lands on
// frame 0 wherever no clip starts earlier.
constexpr double T = 1700000000.0;  // 22:13:20 UTC, a whole second
const FrameRate k25{25, false};

SessionDoc session() {
    SessionDoc doc;
    doc.name = "Day 1";
    doc.fps = k25;
    doc.startedAt = T;
    doc.zone = 0;
    return doc;
}

// The frame count follows from the duration at 25 fps, so the two agree: 4 s gives 100 frames.
ClipFile movie(std::string url, double duration, int64_t channels = 2) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = duration;
    file.frames = roundHalfAway(duration * 25);
    file.rate = k25;
    file.audioChannels = channels;
    return file;
}

// The frame count and rate are left unset, so the layout has to supply both from the duration and
// the session's rate. The start of 36000 s is ten hours.
ClipFile sound(std::string url, double duration) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = duration;
    file.audioOnly = true;
    file.startTCSeconds = 36000.0;
    return file;
}

// An offset may be negative: -2.5 places a clip before the session's start.
CameraPlan planOf(std::string name, std::vector<std::pair<ClipFile, double>> clips) {
    CameraPlan plan{Camera::create(std::move(name), Camera::Link::bluetooth), {}};
    for (auto& [file, start] : clips)
        plan.clips.push_back({file, T + start, PlacedClip::Method::timecode, std::nullopt});
    return plan;
}

struct Placed {
    std::string file;
    int64_t number, start, end;
};

std::vector<Placed> itemsOf(const SequenceLayout& layout, const SequenceLayout::Track& track) {
    std::vector<Placed> out;
    // item.file is an index into layout.files, and at() throws on an index outside the table
    // instead of reading past it.
    for (const SequenceLayout::Item& item : track.items)
        out.push_back(
            {std::string(layout.fileName(layout.files.at(item.file))), item.number, item.start, item.end});
    return out;
}

MATCHER_P4(IsItem, file, number, start, end, "") {
    return arg.file == file && arg.number == number && arg.start == start && arg.end == end;
}

// Items are numbered in the order every writer lays them down: camera by camera, track by track.
TEST(SequenceLayout, PacksEachCameraOnTracksAndNumbersTrackByTrack) {
    SessionDoc doc = session();
    std::vector<CameraPlan> plans{
        planOf("A", {{movie("/a/1.MP4", 10), 0},
                     {movie("/a/2.MP4", 4), 9.88},  // frame 247: 3 frames over the first, a track of its own
                     {movie("/a/3.MP4", 4), 9.96}}),  // frame 249: 1 frame over, moved to begin at 250
        planOf("EMPTY", {}),
        planOf("SOUND", {{sound("/s/1.WAV", 2), 2}}),
    };
    SequenceLayout layout = layoutSequence(doc, plans);

    ASSERT_EQ(layout.cameras.size(), 2u) << "a camera without placed clips has no tracks";
    EXPECT_EQ(layout.cameras[0].camera, "A");
    ASSERT_EQ(layout.cameras[0].tracks.size(), 2u);
    using testing::ElementsAre;
    // The moved clip keeps its 100 frames, so it ends at 350 and not 349. It is number 2, ahead of
    // 2.MP4, because the first track is numbered to its end before the second begins.
    EXPECT_THAT(itemsOf(layout, layout.cameras[0].tracks[0]),
                ElementsAre(IsItem("1.MP4", 1, 0, 250), IsItem("3.MP4", 2, 250, 350)));
    EXPECT_THAT(itemsOf(layout, layout.cameras[0].tracks[1]), ElementsAre(IsItem("2.MP4", 3, 247, 347)));
    // EMPTY was skipped, so index 1 is the third plan. Number 4 continues from camera A's three
    // items; numbering does not restart for each camera.
    const SequenceLayout::Track& recorder = layout.cameras[1].tracks.at(0);
    EXPECT_THAT(itemsOf(layout, recorder), ElementsAre(IsItem("1.WAV", 4, 50, 100)));
    EXPECT_FALSE(recorder.picture);
    EXPECT_FALSE(recorder.items[0].picture);
    EXPECT_EQ(recorder.items[0].frames, 50) << "a sound file's frames are its length";
    // The duration is the latest end on any track: 350 from 3.MP4, beyond 347 and 100.
    EXPECT_EQ(layout.duration, 350);
}

TEST(SequenceLayout, EachFileIsEnteredOnceAtItsFirstUse) {
    SessionDoc doc = session();
    ClipFile shared = movie("/card/A001.MP4", 4);
    // Camera A holds items 1 and 2, camera B items 3 and 4. Items 2 and 3 use the same file, so
    // four items must give three file entries.
    std::vector<CameraPlan> plans{planOf("A", {{movie("/card/A000.MP4", 2), 0}, {shared, 5}}),
                                  planOf("B", {{shared, 5}, {sound("/s/1.WAV", 2), 20}})};
    SequenceLayout layout = layoutSequence(doc, plans);

    ASSERT_EQ(layout.files.size(), 3u);
    EXPECT_EQ(layout.fileName(layout.files[1]), "A001.MP4");
    EXPECT_EQ(layout.files[1].number, 2) << "the number of the item that first used it";
    const SequenceLayout::Item& first = layout.cameras[0].tracks[0].items[1];
    const SequenceLayout::Item& again = layout.cameras[1].tracks[0].items[0];
    EXPECT_EQ(first.file, 1u);
    EXPECT_TRUE(first.firstUse);
    EXPECT_EQ(again.file, 1u);
    EXPECT_FALSE(again.firstUse);
    // A sound file's start timecode is its start in seconds at the sequence's rate.
    EXPECT_EQ(layout.files[2].startTC, (Timecode{10, 0, 0, 0, false}));
    EXPECT_EQ(layout.files[2].rate, k25);
    EXPECT_EQ(layout.files[2].frames, 50);
}

// Enough files that searches in the file table run into one another, every third one used again by
// another camera, with paths that share long prefixes, one without a slash and one empty: each path
// is entered once, keeps its own bytes and its name.
TEST(SequenceLayout, ManyFilesAreEachEnteredOnceUnderTheirOwnPath) {
    SessionDoc doc = session();
    CameraPlan a = planOf("A", {}), b = planOf("B", {});
    std::vector<std::string> paths{"NOSLASH.MP4", ""};
    for (int i = 0; i < 3000; ++i) paths.push_back("/card/shared prefix/" + std::to_string(i) + ".MP4");
    for (size_t i = 0; i < paths.size(); ++i) {
        // Clips last 1 s and start 2 s apart, so none overlap and the files are entered in the
        // order of paths. The comparisons by index below depend on that.
        const double start = T + 2.0 * static_cast<double>(i);
        a.clips.push_back({movie(paths[i], 1), start, PlacedClip::Method::timecode, std::nullopt});
        // Camera B takes indices 0, 3, 6 and so on, which is why its items must have a file index
        // divisible by 3. Camera A is laid out first, so every first use falls there.
        if (i % 3 == 0)
            b.clips.push_back({movie(paths[i], 1), start, PlacedClip::Method::timecode, std::nullopt});
    }
    std::vector<CameraPlan> plans{a, b};
    SequenceLayout layout = layoutSequence(doc, plans);

    // There are 3002 paths, and the 1001 clips of camera B must add no entry.
    ASSERT_EQ(layout.files.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(layout.filePath(layout.files[i]), paths[i]) << i;
    EXPECT_EQ(layout.fileName(layout.files[0]), "NOSLASH.MP4");
    EXPECT_EQ(layout.fileName(layout.files[1]), "");
    EXPECT_EQ(layout.fileName(layout.files[2]), "0.MP4");
    for (const SequenceLayout::CameraTracks& camera : layout.cameras) {
        const bool again = camera.camera == "B";
        for (const SequenceLayout::Track& track : camera.tracks) {
            for (const SequenceLayout::Item& item : track.items) {
                EXPECT_EQ(item.firstUse, !again) << camera.camera << " " << item.number;
                if (again) {
                    EXPECT_EQ(item.file % 3, 0u) << "a file used again keeps its first entry";
                }
            }
        }
    }
}

TEST(SequenceLayout, ChannelsPerTrackAreTheMostOfItsClipsUpToEight) {
    SessionDoc doc = session();
    // Each clip's count is brought into the range 1 to 8 before the track takes the largest: 1 and
    // 12 become 1 and 8, and 0 becomes 1.
    std::vector<CameraPlan> plans{planOf("A", {{movie("/a/1.MP4", 2, 1), 0}, {movie("/a/2.MP4", 2, 12), 10}}),
                                  planOf("B", {{movie("/b/1.MP4", 2, 0), 0}})};
    SequenceLayout layout = layoutSequence(doc, plans);
    const SequenceLayout::Track& a = layout.cameras[0].tracks.at(0);
    EXPECT_EQ(a.channels, 8);
    EXPECT_EQ(a.items[0].channels, 1);
    EXPECT_EQ(a.items[1].channels, 8);
    const SequenceLayout::Track& b = layout.cameras[1].tracks.at(0);
    EXPECT_EQ(b.channels, 1) << "a silent clip still gets one sound track";
    EXPECT_EQ(b.items[0].channels, 1);
}

TEST(SequenceLayout, OriginStartTimecodeAndMarkers) {
    SessionDoc doc = session();
    doc.zone = 3600;
    doc.events.push_back(
        SyncEvent::create(SyncEvent::Kind::marker, T - 3.5, std::nullopt, std::nullopt, "before"));
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T + 1.04));
    doc.events.push_back(
        SyncEvent::create(SyncEvent::Kind::marker, T - 3, std::nullopt, std::nullopt, "at origin"));
    // The clip at T - 2.5 sets the origin, from which items, markers and the start frame are all
    // counted. The marker at T - 3.5 does not pull the origin back.
    std::vector<CameraPlan> plans{planOf("A", {{movie("/a/1.MP4", 10), -2.5}})};

    SequenceLayout layout = layoutSequence(doc, plans);
    EXPECT_EQ(layout.origin, T - 3) << "the earliest clip, cut to a whole second";
    // 0.5 s is 12.5 frames, and the half rounds away from zero to 13.
    EXPECT_EQ(layout.cameras[0].tracks[0].items[0].start, 13);  // 0.5 s after the origin
    // The origin is 22:13:17 UTC, which one hour ahead is 23:13:17, or 83597 s, times 25 frames.
    EXPECT_EQ(layout.startFrame, (23 * 3600 + 13 * 60 + 17) * 25) << "time of day in the session's zone";
    ASSERT_EQ(layout.markers.size(), 2u) << "a marker before the origin is left out";
    // This marker was created without a name. The list is not sorted by time, so frame 101 comes
    // before frame 0.
    EXPECT_EQ(layout.markers[0].name, "Marker");
    EXPECT_EQ(layout.markers[0].frame, 101);  // 4.04 s, in the session's order
    EXPECT_EQ(layout.markers[1].name, "at origin");
    EXPECT_EQ(layout.markers[1].frame, 0);

    EXPECT_EQ(layoutSequence(doc, plans, TimeZone::fixed(0)).startFrame, (22 * 3600 + 13 * 60 + 17) * 25)
        << "the given zone wins";
}

}  // namespace
}  // namespace tallyhive
