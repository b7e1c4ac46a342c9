#include "export/frame_labels.h"

#include <gtest/gtest.h>

#include "export/sequence_layout.h"
#include "support/printers.h"
#include "syncmap/plan.h"
#include "time/master_time.h"
#include "time/rounding.h"

#include <map>

namespace tallyhive {
namespace {

constexpr double midnight = 1768435200;  // 2026-01-15 00:00:00 UTC

double at(int64_t h, int64_t m, int64_t s) { return midnight + static_cast<double>(h * 3600 + m * 60 + s); }

SessionDoc session(FrameRate rate, double startedAt) {
    SessionDoc doc;
    doc.name = "Day 1";
    doc.fps = rate;
    doc.startedAt = startedAt;
    doc.zone = 0;
    return doc;
}

// Where a time-of-day label's frame begins and ends, in thousandths of a nominal frame since midnight.
struct Slot {
    int64_t from, to;
};

Slot slotOf(const std::string& label, const FrameRate& rate) {
    const std::optional<Timecode> tc = Timecode::parse(label);
    EXPECT_TRUE(tc) << label;
    if (!tc) return {0, 0};
    const int64_t perSecond = rate.timebase * 1000;
    const int64_t width = perSecond / rate.tcBase();
    const int64_t from = (tc->hours * 3600 + tc->minutes * 60 + tc->seconds) * perSecond + tc->frames * width;
    return {from, from + width};
}

// Every rate a camera offers, starts on exact frames (a frame count over the rate, in doubles, so they
// carry its rounding), from mid-morning and from just before midnight: the label of each start holds
// the instant of the very frame the sequence puts the clip on.
TEST(FrameLabels, EveryPlacedStartReadsTheFrameTheSequenceWrites) {
    for (const FrameRate& rate : FrameRate::all) {
        for (double origin : {at(10, 0, 0), at(23, 59, 50)}) {
            const SessionDoc doc = session(rate, origin);
            const int64_t timebase = rate.timebase;
            std::vector<int64_t> frames;
            for (int64_t frame = 0; frame < 20 * timebase; ++frame) frames.push_back(frame);
            for (int64_t hours : {1, 5}) frames.push_back(hours * 3600 * timebase + 7);
            CameraPlan plan{Camera::create("A", Camera::Link::bluetooth), {}};
            for (int64_t frame : frames) {
                ClipFile file;
                file.url = "/card/" + std::to_string(frame) + ".MP4";
                file.duration = 0;  // one frame long: no two clips share a frame, so none is moved
                const double start = origin + static_cast<double>(frame) / rate.fps();
                plan.clips.push_back({file, start, PlacedClip::Method::timecode, std::nullopt});
            }
            const std::vector<CameraPlan> plans{plan};
            const SequenceLayout layout = layoutSequence(doc, plans);
            const FrameLabels labels(doc, plans);
            ASSERT_EQ(layout.cameras.size(), 1u);
            ASSERT_EQ(layout.cameras[0].tracks.size(), 1u);
            const std::vector<SequenceLayout::Item>& items = layout.cameras[0].tracks[0].items;
            ASSERT_EQ(items.size(), frames.size());

            const int64_t perSecond = timebase * 1000;
            const int64_t perFrame = rate.ntsc ? 1001 : 1000;
            const auto originOfDay = static_cast<int64_t>(MasterTime::secondsOfDay(origin, *TimeZone::fixed(0)));
            for (size_t i = 0; i < frames.size(); ++i) {
                ASSERT_EQ(items[i].start, frames[i]) << rate.label();
                const std::string label = labels.start(plan.clips[i]);
                const int64_t instant = (originOfDay * perSecond + frames[i] * perFrame) % (86400 * perSecond);
                const Slot slot = slotOf(label, rate);
                EXPECT_TRUE(slot.from <= instant && instant < slot.to)
                    << rate.label() << " frame " << frames[i] << " labelled " << label;
            }
        }
    }
}

// The way a user meets it: a clip whose own timecode is some frames after a scan is placed by the sync
// map, and its row names the frame the export writes, which is its own timecode again.
TEST(FrameLabels, AClipPlacedByItsTimecodeReadsAsItsTimecode) {
    struct Row {
        FrameRate rate;
        const char* scan;
        Timecode own;
        int64_t frame;  // in the sequence, which starts at the scan
        const char* label;
    } rows[] = {
        {{25, false}, "10:00:00:00", {10, 0, 4, 3, false}, 103, "10:00:04:03"},
        {{24, false}, "10:00:00:00", {10, 0, 4, 3, false}, 99, "10:00:04:03"},
        {{24, true}, "10:00:00:00", {10, 0, 4, 3, false}, 99, "10:00:04:03"},
        {{30, false}, "10:00:00:00", {10, 0, 4, 3, false}, 123, "10:00:04:03"},
        {{30, true}, "10:00:00;00", {10, 0, 4, 3, true}, 123, "10:00:04:03"},
        // Drop-frame numbering skips 10:09:00;00 and ;01; the clock does not.
        {{30, true}, "10:08:59;00", {10, 9, 0, 2, true}, 30, "10:09:00:00"},
        {{50, false}, "10:00:00:00", {10, 0, 4, 3, false}, 206, "10:00:04:03"},
        {{60, true}, "10:00:00;00", {10, 0, 4, 3, true}, 246, "10:00:04:03"},
        {{25, false}, "23:59:59:00", {0, 0, 1, 3, false}, 53, "00:00:01:03"},
    };
    for (const Row& row : rows) {
        // The scan was read at the time of day its digits show.
        const Timecode scanned = *Timecode::parse(row.scan);
        const double scanAt = at(scanned.hours, scanned.minutes, scanned.seconds);
        SessionDoc doc = session(row.rate, scanAt);
        const Camera camera = Camera::create("A", Camera::Link::bluetooth);
        doc.cameras.push_back(camera);
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, scanAt, camera.id, row.scan));
        ClipFile file;
        file.url = "/card/C0001.MP4";
        file.duration = 10;
        file.rate = row.rate;
        file.startTC = row.own;
        const std::vector<CameraPlan> plans{SyncMap::plan(camera, {file}, doc)};
        ASSERT_TRUE(plans[0].clips[0].start) << row.rate.label();

        const SequenceLayout layout = layoutSequence(doc, plans);
        EXPECT_EQ(layout.cameras.at(0).tracks.at(0).items.at(0).start, row.frame) << row.rate.label() << " " << row.scan;
        EXPECT_EQ(FrameLabels(doc, plans).start(plans[0].clips[0]), row.label) << row.rate.label() << " " << row.scan;
    }
}

TEST(FrameLabels, AnUnplacedClipHasNoStart) {
    const SessionDoc doc = session({25, false}, at(10, 0, 0));
    ClipFile file;
    file.url = "/card/C0002.MP4";
    const PlacedClip clip{file, std::nullopt, PlacedClip::Method::unplaced, "No timecode found in this file."};
    EXPECT_EQ(FrameLabels(doc, {}).start(clip), "--:--:--:--");
}

}  // namespace
}  // namespace tallyhive
