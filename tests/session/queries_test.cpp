/*
 * Checks what a session document works out from its events: clips, rolling state, scans, status
 * lines and the effect of ending a session. Small helpers turn event numbers and times into a
 * document in memory, and expected results use the same numbers, so both sides depend on one id
 * scheme. Tables run many short logs through one loop and print the row's reason on failure. The
 * `finish` tests each build the same starting log afresh, because that call changes the document.
 */
#include <gtest/gtest.h>

#include "session/session_doc.h"
#include "session_fixtures.h"

namespace tallyhive {
namespace {

using Kind = SyncEvent::Kind;

const Uuid cam = numberedId(1);
const Uuid otherCam = numberedId(2);

// Event `n` gets id 100 + n, which keeps event ids clear of the camera ids 1 to 4 used here.
// Leaving out the camera means `cam`; passing `std::nullopt` makes an event of the whole session.
SyncEvent at(unsigned n, double t, Kind kind, std::optional<Uuid> camera = cam) {
    SyncEvent e;
    e.id = numberedId(100 + n);
    e.at = t;
    e.kind = kind;
    e.cameraID = camera;
    if (kind == Kind::tcScan) e.timecode = "10:00:00:00";
    return e;
}

// Keeps the events in the order given, so a test can store a log out of time order.
SessionDoc withEvents(std::vector<SyncEvent> events) {
    SessionDoc doc;
    doc.events = std::move(events);
    return doc;
}

// `startN` is the number given to `at` for the event that opens the clip, because a clip carries
// that event's id: `clip(1, 10, 30)` expects id 101, from 10 to 30, on `cam`.
LoggedClip clip(unsigned startN, double start, std::optional<double> end, bool openEnded = false) {
    return LoggedClip{numberedId(100 + startN), cam, start, end, openEnded};
}

TEST(Queries, ClipsFromTheEventsOfOneCamera) {
    struct Row {
        const char* why;
        std::vector<SyncEvent> events;
        std::vector<LoggedClip> clips;
    };
    // In the last row the stop at 30 is stored first and finds nothing open; the start at 10 then
    // opens a clip that the stop at 20 closes. Sorting by time first would give the same clip, but
    // the row before it shows the closing order.
    const Row rows[] = {
        {"start, start, stop: the second start is ignored",
         {at(1, 10, Kind::recStart), at(2, 20, Kind::recStart), at(3, 30, Kind::recStop)},
         {clip(1, 10, 30)}},
        {"start, link lost, stop: closed open-ended at the loss, the stop ignored",
         {at(1, 10, Kind::recStart), at(2, 20, Kind::linkLost), at(3, 30, Kind::recStop)},
         {clip(1, 10, 20, true)}},
        {"a stop with no start yields nothing", {at(1, 10, Kind::recStop), at(2, 11, Kind::linkLost)}, {}},
        {"a start with nothing after it stays open", {at(1, 10, Kind::recStart)}, {clip(1, 10, std::nullopt)}},
        {"scans and markers neither open nor close",
         {at(1, 10, Kind::recStart), at(2, 15, Kind::tcScan), at(3, 16, Kind::marker), at(4, 20, Kind::recStop)},
         {clip(1, 10, 20)}},
        {"other cameras and whole-session events are skipped",
         {at(1, 10, Kind::recStart), at(2, 12, Kind::recStop, otherCam), at(3, 13, Kind::recStop, std::nullopt),
          at(4, 20, Kind::recStop)},
         {clip(1, 10, 20)}},
        {"several recordings come out in the order they close, the open one last",
         {at(1, 10, Kind::recStart), at(2, 20, Kind::recStop), at(3, 30, Kind::recStart), at(4, 40, Kind::linkLost),
          at(5, 50, Kind::recStart)},
         {clip(1, 10, 20), clip(3, 30, 40, true), clip(5, 50, std::nullopt)}},
        {"a log read from a file is walked in its file order",
         {at(1, 30, Kind::recStop), at(2, 10, Kind::recStart), at(3, 20, Kind::recStop)},
         {clip(2, 10, 20)}},
    };
    for (const Row& row : rows) {
        SessionDoc doc = withEvents(row.events);
        EXPECT_EQ(doc.clips(cam), row.clips) << row.why;
        // Rolling is derived from the expected clips: only the last can lack an end. The empty
        // check must come first, as `back()` on an empty vector is undefined.
        bool open = !row.clips.empty() && !row.clips.back().end;
        EXPECT_EQ(doc.isRolling(cam), open) << row.why;
    }
}

TEST(Queries, EventsWithoutCameraBelongToNoCamera) {
    SessionDoc doc = withEvents({at(1, 10, Kind::recStart, std::nullopt), at(2, 11, Kind::tcScan, std::nullopt)});
    EXPECT_TRUE(doc.clips(cam).empty());
    EXPECT_TRUE(doc.scans(cam).empty());
    // An absent camera must not be mistaken for a default-built id.
    EXPECT_TRUE(doc.clips(Uuid{}).empty());
    EXPECT_FALSE(doc.isRolling(cam));
}

TEST(Queries, ScansInStoredOrder) {
    SessionDoc doc = withEvents({at(1, 30, Kind::tcScan), at(2, 10, Kind::tcScan, otherCam), at(3, 20, Kind::tcScan),
                                 at(4, 25, Kind::marker)});
    // The two scans on `cam` are stored with times 30 and 20, so sorting by time would swap them.
    auto scans = doc.scans(cam);
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[0], doc.events[0]);
    EXPECT_EQ(scans[1], doc.events[2]);
}

TEST(Queries, DurationUsesNowForAnOpenRecording) {
    EXPECT_EQ(clip(1, 10, 25).duration(100), 15);
    EXPECT_EQ(clip(1, 10, std::nullopt).duration(100), 90);
}

TEST(Queries, StatusLines) {
    struct Row {
        const char* why;
        Camera::Link link;
        std::vector<SyncEvent> events;
        CameraStatus status;
    };
    // Rows count back from `now`: 7384 seconds is 2 h, 3 min and 4 s, and that newer scan counts,
    // not the one 9000 seconds back.
    const double now = 10000;
    // Rolling wins over everything else. After that, wifi and scan links depend on the newest
    // scan, while bluetooth looks at the camera's newest event that is not a scan: a lost link is
    // reported, and a stop, a marker or nothing gives standby. The first flag is true only in
    // rolling rows, the second only where a scan is needed or the link is lost.
    const Row rows[] = {
        {"rolling for 75 seconds", Camera::Link::wifi, {at(1, now - 75, Kind::recStart)}, {"ROLLING 01:15", true, false}},
        {"rolling beats a missing scan", Camera::Link::scan, {at(1, now - 3600, Kind::recStart)}, {"ROLLING 1:00:00", true, false}},
        {"rolling beats a lost link", Camera::Link::bluetooth,
         {at(1, now - 100, Kind::linkLost), at(2, now - 5, Kind::recStart)},
         {"ROLLING 00:05", true, false}},
        {"wifi with a scan 2 h 3 min 4 s ago", Camera::Link::wifi,
         {at(1, now - 9000, Kind::tcScan), at(2, now - 7384, Kind::tcScan)},
         {"TC LOCKED 2:03:04 AGO", false, false}},
        {"scan link, no scans, though it has recordings", Camera::Link::scan,
         {at(1, 10, Kind::recStart), at(2, 20, Kind::recStop)},
         {"SCAN NEEDED", false, true}},
        {"wifi with no events at all", Camera::Link::wifi, {}, {"SCAN NEEDED", false, true}},
        {"bluetooth whose newest events are a lost link and then scans", Camera::Link::bluetooth,
         {at(1, 10, Kind::recStart), at(2, 20, Kind::linkLost), at(3, 30, Kind::tcScan), at(4, 40, Kind::tcScan)},
         {"LINK LOST / USING TIMECODE", false, true}},
        {"bluetooth whose newest non-scan event is a stop", Camera::Link::bluetooth,
         {at(1, 10, Kind::linkLost), at(2, 20, Kind::recStart), at(3, 30, Kind::recStop), at(4, 40, Kind::tcScan)},
         {"STANDBY", false, false}},
        {"bluetooth with no events", Camera::Link::bluetooth, {}, {"STANDBY", false, false}},
        {"bluetooth: other cameras' lost links do not count", Camera::Link::bluetooth,
         {at(1, 10, Kind::recStop), at(2, 20, Kind::linkLost, otherCam), at(3, 30, Kind::linkLost, std::nullopt)},
         {"STANDBY", false, false}},
        {"bluetooth: a marker on the camera is its newest event", Camera::Link::bluetooth,
         {at(1, 10, Kind::linkLost), at(2, 20, Kind::marker)},
         {"STANDBY", false, false}},
    };
    for (const Row& row : rows) {
        Camera camera;
        camera.id = cam;
        camera.link = row.link;
        // The camera is passed in but is not in the document's own list, so the status must come
        // from the argument and the events.
        EXPECT_EQ(withEvents(row.events).summary(camera, now), row.status) << row.why;
    }
}

TEST(Queries, RollingClockNeverGoesNegative) {
    Camera camera;
    camera.id = cam;
    // The start lies 100 seconds after the time asked about, so the elapsed time of -100 is held
    // at zero.
    EXPECT_EQ(withEvents({at(1, 500, Kind::recStart)}).summary(camera, 400).text, "ROLLING 00:00");
}

// Only camera 1 is rolling, not removed and owned by THIS PHONE. The marker has the earliest time
// but is stored last, so the log starts out unsorted.
SessionDoc liveLog() {
    SessionDoc doc;
    for (unsigned n = 1; n <= 4; ++n) {
        Camera camera;
        camera.id = numberedId(n);
        camera.name = "CAM " + std::to_string(n);
        camera.ownerID = n == 4 ? "OTHER PHONE" : "THIS PHONE";
        camera.removed = n == 3;
        doc.cameras.push_back(camera);
    }
    // Cameras 1, 3 and 4 are rolling; camera 2 has stopped.
    doc.events = {at(1, 10, Kind::recStart, numberedId(1)), at(2, 11, Kind::recStart, numberedId(2)),
                  at(3, 12, Kind::recStart, numberedId(3)), at(4, 13, Kind::recStart, numberedId(4)),
                  at(5, 30, Kind::recStop, numberedId(2)),  at(6, 5, Kind::marker, std::nullopt)};
    return doc;
}

TEST(Queries, FinishClosesOnlyThisDevicesOpenRecordingsAndSorts) {
    SessionDoc doc = liveLog();
    // Six events become seven: camera 1 gets a lost link at 100, the latest time, so sorting
    // leaves it last. The result is true because this call ended the session.
    EXPECT_TRUE(doc.finish("THIS PHONE", 100, false));
    EXPECT_EQ(doc.endedAt, 100);
    EXPECT_FALSE(doc.endedForAll);
    ASSERT_EQ(doc.events.size(), 7u);
    EXPECT_TRUE(std::is_sorted(doc.events.begin(), doc.events.end(), eventBefore));
    EXPECT_EQ(doc.events.front().kind, Kind::marker);  // the sort always runs
    const SyncEvent& added = doc.events.back();
    EXPECT_EQ(added.kind, Kind::linkLost);
    EXPECT_EQ(added.cameraID, numberedId(1));
    EXPECT_EQ(added.at, 100);
    EXPECT_FALSE(added.timecode);
    EXPECT_FALSE(added.label);
    EXPECT_EQ(doc.clips(numberedId(1)).back(), (LoggedClip{numberedId(101), numberedId(1), 10, 100, true}));
    EXPECT_TRUE(doc.isRolling(numberedId(3)));  // removed: not touched
    EXPECT_TRUE(doc.isRolling(numberedId(4)));  // another phone's
}

TEST(Queries, FinishForEveryoneSetsTheSessionEndOnce) {
    SessionDoc doc = liveLog();
    EXPECT_TRUE(doc.finish("THIS PHONE", 100, true));
    EXPECT_EQ(doc.endedForAll, 100);
    EXPECT_EQ(doc.endedAt, 100);

    // Ended already: nothing but a missing endedForAll changes.
    SessionDoc ended = liveLog();
    ended.endedAt = 50;
    SessionDoc before = ended;
    // With `endedAt` already set, the call returns false and closes nothing, though camera 1 is
    // still rolling.
    EXPECT_FALSE(ended.finish("THIS PHONE", 100, false));
    EXPECT_EQ(ended, before);
    EXPECT_FALSE(ended.finish("THIS PHONE", 100, true));
    EXPECT_EQ(ended.endedForAll, 100);
    EXPECT_EQ(ended.endedAt, 50);
    EXPECT_EQ(ended.events, before.events);
    // A later end for everyone does not replace the first: 100 stays, not 200.
    EXPECT_FALSE(ended.finish("THIS PHONE", 200, true));
    EXPECT_EQ(ended.endedForAll, 100);
}

TEST(Queries, FinishClosesACameraListedTwiceOnce) {
    SessionDoc doc = liveLog();
    doc.cameras.push_back(doc.cameras[0]);
    doc.finish("THIS PHONE", 100, false);
    int lost = 0;
    for (const SyncEvent& e : doc.events) lost += e.kind == Kind::linkLost;
    EXPECT_EQ(lost, 1);
}

TEST(Queries, DerivedListsOfTheSession) {
    SessionDoc doc = liveLog();
    auto active = doc.activeCameras();
    ASSERT_EQ(active.size(), 3u);
    // The removed flag decides, not recording: cameras 1, 2 and 4 remain, so index 2 is camera 4.
    EXPECT_EQ(active[2].id, numberedId(4));
    auto markers = doc.markers();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].id, numberedId(106));
    EXPECT_EQ(SessionDoc::fileExtension, "tallyhive");
}

TEST(Queries, NewRecordsTakeFreshIdsAndDefaults) {
    Camera a = Camera::create("A", Camera::Link::scan), b = Camera::create("A", Camera::Link::scan);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.kind, Camera::Kind::camera);
    EXPECT_EQ(a.updatedAt, 0);
    SyncEvent marker = SyncEvent::create(Kind::marker, 5, std::nullopt, std::nullopt, "M");
    EXPECT_FALSE(marker.cameraID);
    EXPECT_EQ(marker.label, "M");
    SessionDoc doc = SessionDoc::create("Day", {30, true}, 1700000000);
    // A zone's offset can change over the year, so it is taken at the session's start. Asking for
    // the same instant here lets the test pass in any zone.
    EXPECT_EQ(doc.zone, TimeZone::device().offsetAt(1700000000));
    EXPECT_FALSE(doc.endedAt);
    EXPECT_FALSE(doc.ownerID);
    EXPECT_TRUE(doc.cameras.empty());
    EXPECT_NE(doc.id, SessionDoc::create("Day", {30, true}, 1700000000).id);
}

}  // namespace
}  // namespace tallyhive
