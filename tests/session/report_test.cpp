/*
 * Checks the sentences that say what another copy of a log would add to this one. A small chained
 * builder makes both logs, one reports on the other, and the lines are compared word for word, so
 * a change of wording has to be made here as well. The last test uses generated logs and ties the
 * report to `merge`: once merged, the same log must have nothing left to offer.
 */
#include <gtest/gtest.h>

#include "session/session_doc.h"
#include "session_fixtures.h"

namespace tallyhive {
namespace {

using Lines = std::vector<std::string>;
using Kind = SyncEvent::Kind;

// Builds the other log's events for one camera: `starts` recording starts, `scans` timecode scans.
struct Log {
    SessionDoc doc;
    // Numbers ids and times across the whole log and starts afresh in each `Log`. Two logs built
    // separately would both begin at id 5001 and so seem to hold the same events, which is why the
    // table below puts events only in `theirs`.
    unsigned next = 1;

    Log() {
        doc.id = numberedId(999);
        doc.name = "Shoot";
    }
    // Returns the builder so that calls can be chained. The result has to be copied, as the tables
    // do: a reference bound to `Log().camera(...)` would dangle once the statement ends.
    Log& camera(unsigned n, const char* name, double updatedAt = 0, bool removed = false) {
        Camera c;
        c.id = numberedId(n);
        c.name = name;
        c.updatedAt = updatedAt;
        c.removed = removed;
        doc.cameras.push_back(c);
        return *this;
    }
    Log& events(std::optional<unsigned> cameraN, Kind kind, int count) {
        for (int i = 0; i < count; ++i) {
            SyncEvent e;
            e.id = numberedId(5000 + next);
            // The id above must read `next` before this line moves it on; the first event gets id
            // 5001 and time 1.
            e.at = next++;
            e.kind = kind;
            if (cameraN) e.cameraID = numberedId(*cameraN);
            doc.events.push_back(e);
        }
        return *this;
    }
};

TEST(Report, LinesForEachCase) {
    struct Row {
        const char* why;
        Log mine;
        Log theirs;
        Lines lines;
    };
    // The verb follows the total count: one scan "wasn't here", but one recording and one scan
    // "weren't". A sentence about names comes only when the names differ, and `updatedAt` decides
    // it: 2 against 1 renames, while 3 against 2, or 2 against 2, keeps this log's name.
    // Recordings and scans are credited through the other log's camera list, so those of a removed
    // or unlisted camera appear in no line.
    Row rows[] = {
        {"known camera, 2 new starts, 1 new scan, same name", Log().camera(2, "CAM B"),
         Log().camera(2, "CAM B").events(2, Kind::recStart, 2).events(2, Kind::tcScan, 1),
         {"CAM B is already in this session. Added 2 recordings and 1 timecode scan that weren't here."}},
        {"known camera, 1 new scan", Log().camera(2, "CAM B"), Log().camera(2, "CAM B").events(2, Kind::tcScan, 1),
         {"CAM B is already in this session. Added 1 timecode scan that wasn't here."}},
        {"known camera, 1 start and 1 scan: two singular nouns, were", Log().camera(2, "CAM B"),
         Log().camera(2, "CAM B").events(2, Kind::recStart, 1).events(2, Kind::tcScan, 1),
         {"CAM B is already in this session. Added 1 recording and 1 timecode scan that weren't here."}},
        {"known camera, 3 starts only", Log().camera(2, "CAM B"), Log().camera(2, "CAM B").events(2, Kind::recStart, 3),
         {"CAM B is already in this session. Added 3 recordings that weren't here."}},
        {"known camera, nothing new, the other's record newer with another name", Log().camera(2, "CAM B", 1),
         Log().camera(2, "B ROLL", 2),
         {"CAM B is already in this session. This log had nothing new for it. Renamed to B ROLL, the newer name."}},
        {"known camera, nothing new, this log's record newer", Log().camera(2, "CAM B", 3), Log().camera(2, "B ROLL", 2),
         {"CAM B is already in this session. This log had nothing new for it. Kept the name CAM B, which is newer "
          "than B ROLL."}},
        {"known camera, equally new records: this log's name stays", Log().camera(2, "CAM B", 2), Log().camera(2, "B ROLL", 2),
         {"CAM B is already in this session. This log had nothing new for it. Kept the name CAM B, which is newer "
          "than B ROLL."}},
        {"known camera, renamed and with news", Log().camera(2, "CAM B", 1),
         Log().camera(2, "B ROLL", 2).events(2, Kind::tcScan, 2),
         {"CAM B is already in this session. Added 2 timecode scans that weren't here. Renamed to B ROLL, the newer "
          "name."}},
        {"new camera, 3 starts", Log(), Log().camera(3, "CAM C").events(3, Kind::recStart, 3),
         {"CAM C is new to this session, with 3 recordings."}},
        {"new camera, 1 start and 2 scans", Log(), Log().camera(3, "CAM C").events(3, Kind::recStart, 1).events(3, Kind::tcScan, 2),
         {"CAM C is new to this session, with 1 recording and 2 timecode scans."}},
        {"new camera, nothing", Log(), Log().camera(4, "SOUND A"), {"SOUND A is new to this session."}},
        {"three new markers", Log(), Log().events(std::nullopt, Kind::marker, 3), {"Added 3 markers."}},
        {"one new marker", Log(), Log().events(std::nullopt, Kind::marker, 1), {"Added 1 marker."}},
        {"no camera, no marker", Log(), Log(), {"This log had no cameras or markers in it."}},
        {"every camera removed, no markers", Log(), Log().camera(1, "A", 0, true).camera(2, "B", 0, true).events(1, Kind::recStart, 2),
         {"This log had no cameras or markers in it."}},
        {"two cameras, one removed, two new markers", Log().camera(1, "A"),
         Log().camera(1, "A").camera(2, "B", 5, true).events(std::nullopt, Kind::marker, 2),
         {"A is already in this session. This log had nothing new for it.", "Added 2 markers."}},
        {"stops and lost links are not counted; a marker naming a camera counts as a marker", Log().camera(1, "A"),
         Log().camera(1, "A").events(1, Kind::recStop, 2).events(1, Kind::linkLost, 1).events(1, Kind::marker, 1),
         {"A is already in this session. This log had nothing new for it.", "Added 1 marker."}},
        {"events of a camera the other log does not list count for no line", Log(),
         Log().camera(1, "A").events(7, Kind::recStart, 2), {"A is new to this session."}},
        {"lines follow the other log's camera order", Log().camera(1, "A"),
         Log().camera(3, "C").camera(1, "A").events(1, Kind::tcScan, 1),
         {"C is new to this session.", "A is already in this session. Added 1 timecode scan that wasn't here."}},
    };
    for (Row& row : rows) {
        row.mine.doc.id = row.theirs.doc.id;
        EXPECT_EQ(row.mine.doc.report(row.theirs.doc), row.lines) << row.why;
    }
}

TEST(Report, EventsAlreadyHereAreNotCounted) {
    Log theirs = Log().camera(1, "A").events(1, Kind::recStart, 3).events(std::nullopt, Kind::marker, 2);
    Log mine = Log().camera(1, "A");
    // Indexes 0 to 2 are the starts and 3 to 4 the markers, so holding one of each leaves 2
    // recordings and 1 marker to report.
    mine.doc.events = {theirs.doc.events[0], theirs.doc.events[3]};  // one start, one marker
    mine.doc.events[0].kind = Kind::tcScan;  // contents do not matter, only the id
    EXPECT_EQ(mine.doc.report(theirs.doc),
              (Lines{"A is already in this session. Added 2 recordings that weren't here.", "Added 1 marker."}));
}

TEST(Report, EventRepeatedWithinTheOtherLogCountsOnce) {
    Log theirs = Log().camera(1, "A").events(1, Kind::recStart, 1);
    // The copy keeps its id, and the id is what makes it a repeat.
    theirs.doc.events.push_back(theirs.doc.events[0]);
    EXPECT_EQ(Log().doc.report(theirs.doc), (Lines{"A is new to this session, with 1 recording."}));
}

TEST(Report, ChangesNothingAndMatchesWhatMergingAdds) {
    for (uint64_t seed = 0; seed < 50; ++seed) {
        // Both logs are drawn in turn from one generator, so they share cameras and events but can
        // differ in which ones they hold, in names and in removed flags.
        SessionFamily family(seed);
        SessionDoc mine = family.log(), other = family.log();
        SessionDoc before = mine;
        Lines lines = mine.report(other);
        EXPECT_EQ(mine, before);
        // Even a log with no cameras or markers yields one sentence.
        EXPECT_FALSE(lines.empty());
        // Reporting a log that was merged already finds nothing new for any camera.
        mine.merge(other);
        // Only part of the line is matched, because a sentence about names may follow. A line that
        // adds markers, recordings or a new camera fails here, so whatever the first report
        // announced must have gone in with the merge.
        for (const std::string& line : mine.report(other))
            EXPECT_TRUE(line.find("nothing new") != std::string::npos ||
                        line == "This log had no cameras or markers in it.")
                << line;
    }
}

}  // namespace
}  // namespace tallyhive
