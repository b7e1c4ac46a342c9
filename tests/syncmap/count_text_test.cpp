/*
 * Checks how counts, frames and durations are put into words, first by calling the functions
 * themselves and then through a warning of plan that uses such a count.
 */
#include "syncmap/count_text.h"

#include <gtest/gtest.h>

#include "syncmap/plan.h"

namespace tallyhive::SyncMap {
namespace {

// The verb is handed over with the noun, so that both change together. Durations are rounded
// before the singular is chosen: 0.6 and 1.4 both give "1 second". At 119.4 the text still counts
// seconds, at 120 it counts minutes, and an hour stays "60 minutes".
TEST(CountText, OneIsSingularEveryOtherCountPlural) {
    struct Row {
        std::string text, expected;
    } rows[] = {
        {counted(1, "logged recording has", "logged recordings have"), "1 logged recording has"},
        {counted(6, "logged recording has", "logged recordings have"), "6 logged recordings have"},
        {counted(0, "clip", "clips"), "0 clips"},
        {framesText(1), "1 frame"},
        {framesText(2), "2 frames"},
        {framesText(0), "0 frames"},
        {durationText(1.4), "1 second"},
        {durationText(0.6), "1 second"},
        {durationText(59), "59 seconds"},
        {durationText(119.4), "119 seconds"},
        {durationText(120), "2 minutes"},
        {durationText(3600), "60 minutes"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.text, row.expected);
}

// What the plan says of logged recordings without a file, for one and for several.
TEST(CountText, UnmatchedRecordingsAreCountedInWords) {
    for (auto [recordings, expected] : {std::pair{1, "1 logged recording has no matching file."},
                                        std::pair{6, "6 logged recordings have no matching file."}}) {
        SessionDoc doc;
        doc.startedAt = 1700000000.0;
        const Camera camera = Camera::create("A", Camera::Link::bluetooth);
        doc.cameras.push_back(camera);
        for (int i = 0; i < recordings; ++i) {
            // The recordings last 30 s and start 100 s apart, so they never overlap and each
            // counts as its own.
            const double at = doc.startedAt + 100.0 * i;
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, at, camera.id));
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, at + 30, camera.id));
        }
        // The list must hold exactly one text: six recordings without a file share a single
        // warning.
        EXPECT_EQ(plan(camera, {}, doc).warnings, std::vector<std::string>{expected});
    }
}

}  // namespace
}  // namespace tallyhive::SyncMap
