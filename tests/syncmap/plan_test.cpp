/*
 * Feeds SyncMap::plan small sessions of scans and logged recordings and checks where it puts a
 * camera's files, which method it names and which warnings it gives. Shoot builds the session's
 * events, clip() makes the files, and describe() turns a plan into one line per clip, so that
 * order, method, start and note are compared in one go. The expected lines show how evidence
 * ranks: timecode through a scan goes before a logged match, and a logged match before timecode
 * learned from other matches.
 */
#include "syncmap/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace tallyhive::SyncMap {
namespace {

constexpr double T = 1700000000.0;
const FrameRate k25{25, false};

// Compared with the plan's warnings as whole strings, so a change of wording there has to be made
// here too.
const char* const kOneLearned =
    "Only one logged recording to learn this camera's timecode from. Check the clips marked TIMECODE + LOG.";
const char* const kNotFreeRun =
    "This camera's timecode does not follow the clock (not FREE RUN), so clips shot while Bluetooth was down "
    "cannot be placed.";
const char* const kChanged = "Timecode was changed during the session. Clips use the scan nearest their recording time.";

// A session with one camera, events added in time order.
struct Shoot {
    SessionDoc doc;
    Camera camera = Camera::create("A", Camera::Link::bluetooth);

    Shoot() {
        doc.name = "Shoot";
        doc.fps = k25;
        doc.startedAt = T;
        doc.zone = 0;
        // The session gets a copy; events carry the member's id, which ties them to the camera
        // handed to plan().
        doc.cameras.push_back(camera);
    }
    // Takes an absolute time, unlike the helpers below, which add T themselves. Events are stored
    // in call order and not sorted, so calls have to be chained in time order.
    Shoot& event(SyncEvent::Kind kind, double at, std::optional<std::string> text = std::nullopt) {
        doc.events.push_back(SyncEvent::create(kind, at, camera.id, std::move(text)));
        return *this;
    }
    Shoot& recording(double from, double to) {
        return event(SyncEvent::Kind::recStart, T + from).event(SyncEvent::Kind::recStop, T + to);
    }
    // No stop is logged: the link went while the camera was recording, so the time of the loss
    // gives a least length, not the real one.
    Shoot& lostRecording(double from, double lost) {
        return event(SyncEvent::Kind::recStart, T + from).event(SyncEvent::Kind::linkLost, T + lost);
    }
    Shoot& scan(double at, std::optional<std::string> text) { return event(SyncEvent::Kind::tcScan, T + at, text); }
    CameraPlan plan(const std::vector<ClipFile>& files) const { return SyncMap::plan(camera, files, doc); }
};

ClipFile clip(const std::string& name, double duration, std::optional<Timecode> tc, std::optional<double> created,
              bool slowMotion = false) {
    ClipFile file;
    file.url = "/card/" + name;
    file.duration = duration;
    // Worked out at 25 fps, so 30.2 s gives 755; tests that change the rate afterwards leave this
    // count as it is.
    file.frames = static_cast<int64_t>(std::llround(duration * 25));
    file.rate = k25;
    file.startTC = tc;
    if (created) file.created = T + *created;
    file.slowMotion = slowMotion;
    return file;
}

Timecode tc(int64_t h, int64_t m, int64_t s) { return Timecode{h, m, s, 0, false}; }

// "NAME METHOD start-from-T" or "NAME NOT PLACED: note"; checks the invariants of every plan on the way.
std::vector<std::string> describe(const CameraPlan& plan) {
    std::vector<std::string> lines;
    for (const PlacedClip& placed : plan.clips) {
        bool unplaced = placed.method == PlacedClip::Method::unplaced;
        // Start and note exclude each other here: a placed clip has a start and no note, an
        // unplaced one a note and no start.
        EXPECT_EQ(unplaced, !placed.start) << placed.file.url;
        EXPECT_EQ(unplaced, placed.note.has_value()) << placed.file.url;
        std::string line = placed.file.name() + " " + std::string(PlacedClip::label(placed.method));
        if (placed.start) {
            char buffer[64];
            // Near T, doubles lie about 0.24 microseconds apart, so six decimals hide the rounding
            // of absolute times. Stripping then turns 1795.000000 into 1795 and 120.120000 into
            // 120.12; zeros before the point survive, because the loop stops at the point.
            std::snprintf(buffer, sizeof buffer, "%.6f", *placed.start - T);
            std::string number = buffer;
            while (number.back() == '0') number.pop_back();
            if (number.back() == '.') number.pop_back();
            line += " " + number;
        }
        if (placed.note) line += ": " + *placed.note;
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(Plan, ScansPlaceEveryFileWithTimecode) {
    Shoot shoot;
    // The scan read 10:00:05:00 at T + 5, so 10:00:00:00 falls on T and a timecode's distance from
    // ten o'clock is its expected start. The last recording, 90 s long, fits none of the files.
    shoot.scan(5, "10:00:05:00")
        .recording(100, 130)
        .recording(200, 260)
        .recording(601, 621)
        .recording(1300, 1390);
    // Given out of order to show the sorting. A002 is slow motion, so its timecode is not used,
    // but its 60 s match the second recording. A003 also matches a recording, logged at 601, yet
    // stays at the 600 its timecode gives. A001 is 0.2 s longer than its recording and still
    // matches.
    std::vector<ClipFile> files{
        clip("A004.MP4", 45, tc(10, 20, 0), 1200),
        clip("A001.MP4", 30.2, std::nullopt, 100),
        clip("A002.MP4", 60, tc(10, 3, 20), 200, true),
        clip("A003.MP4", 20, tc(10, 10, 0), 600),
        clip("A010.MP4", 500, std::nullopt, std::nullopt),
        clip("A009.MP4", 700, tc(10, 0, 0), std::nullopt, true),
    };
    CameraPlan plan = shoot.plan(files);
    EXPECT_EQ(plan.camera, shoot.camera);
    EXPECT_EQ(describe(plan), (Lines{
                                  "A009.MP4 NOT PLACED: Slow & quick motion clip: place by hand.",
                                  "A010.MP4 NOT PLACED: No timecode found in this file.",
                                  "A001.MP4 LOGGED 100",
                                  "A002.MP4 LOGGED 200",
                                  "A003.MP4 TIMECODE 600",
                                  "A004.MP4 TIMECODE 1200",
                              }))
        << "undated files first in name order; a logged match never overrides the timecode";
    EXPECT_EQ(plan.warnings, (Lines{"1 logged recording has no matching file."}));
    EXPECT_EQ(plan.clips[2].file, files[1]) << "clips carry the files themselves";
}

TEST(Plan, LogsOnlyLearnTheOffsetFromMatchedFiles) {
    Shoot shoot;
    // The two matches learn slightly different offsets: B001's 10:01:40 falls on 100, which puts
    // ten o'clock at 0, while B003's 10:08:20 falls on 500.5, which puts it at 0.5. B002's
    // timecode lies halfway between them and gets half the difference, 300.25; B004 comes after
    // both and gets the later offset whole, 1200.5.
    shoot.recording(100, 130).recording(500.5, 560.5);
    CameraPlan plan = shoot.plan({
        clip("B001.MP4", 30, tc(10, 1, 40), 100),
        clip("B002.MP4", 12, tc(10, 5, 0), 300),
        clip("B003.MP4", 60, tc(10, 8, 20), 500),
        clip("B004.MP4", 45, tc(10, 20, 0), 1200),
        clip("B005.MP4", 15, std::nullopt, 1500),
        clip("B006.MP4", 25, tc(10, 30, 0), 1600, true),
    });
    EXPECT_EQ(describe(plan), (Lines{
                                  "B001.MP4 LOGGED 100",
                                  "B002.MP4 TIMECODE + LOG 300.25",
                                  "B003.MP4 LOGGED 500.5",
                                  "B004.MP4 TIMECODE + LOG 1200.5",
                                  "B005.MP4 NOT PLACED: No timecode found in this file.",
                                  "B006.MP4 NOT PLACED: Slow & quick motion clip: place by hand.",
                              }));
    EXPECT_TRUE(plan.warnings.empty());
}

TEST(Plan, OneLearnedAnchor) {
    Shoot shoot;
    // A single match cannot show whether the timecode runs with the clock, so placing B004 through
    // it brings the warning.
    shoot.recording(100, 130);
    ClipFile matched = clip("B001.MP4", 30, tc(10, 1, 40), 100);
    CameraPlan plan = shoot.plan({matched, clip("B004.MP4", 45, tc(10, 20, 0), 1200)});
    EXPECT_EQ(describe(plan), (Lines{"B001.MP4 LOGGED 100", "B004.MP4 TIMECODE + LOG 1200"}));
    EXPECT_EQ(plan.warnings, (Lines{kOneLearned}));

    CameraPlan allPaired = shoot.plan({matched});
    EXPECT_EQ(describe(allPaired), (Lines{"B001.MP4 LOGGED 100"}));
    EXPECT_TRUE(allPaired.warnings.empty()) << "nothing is left to place through the one anchor";
}

TEST(Plan, InconsistentLearnedAnchorsPlaceOnlyMatchedFiles) {
    Shoot shoot;
    shoot.recording(100, 130).recording(500, 560);
    ClipFile first = clip("B001.MP4", 30, tc(10, 1, 40), 100);
    ClipFile second = clip("B003.MP4", 60, tc(10, 8, 25), 500);  // 5 s off the first's offset
    // B004 has no recording of its length and could only go by a learned offset, but the two
    // matches put ten o'clock at 0 and at -5 s. The matched files keep their places, since those
    // come from the log.
    CameraPlan plan = shoot.plan({first, second, clip("B004.MP4", 45, tc(10, 20, 0), 1200)});
    EXPECT_EQ(describe(plan), (Lines{"B001.MP4 LOGGED 100", "B003.MP4 LOGGED 500",
                                     "B004.MP4 NOT PLACED: No matching logged recording."}));
    EXPECT_EQ(plan.warnings, (Lines{kNotFreeRun}));

    // With no clip left over, the contradiction affects nothing and goes unreported.
    CameraPlan allPaired = shoot.plan({first, second});
    EXPECT_TRUE(allPaired.warnings.empty());
}

TEST(Plan, NoEvidenceAtAll) {
    std::vector<ClipFile> files{
        clip("C001.MP4", 30, tc(10, 0, 0), 100),
        clip("C002.MP4", 30, std::nullopt, 200),
        clip("C003.MP4", 30, tc(10, 0, 0), 300, true),
    };
    // The clip's own reason is told first: slow motion or missing timecode takes the place of the
    // missing scan or log.
    const Lines expected{
        "C001.MP4 NOT PLACED: No scan or log for this device.",
        "C002.MP4 NOT PLACED: No timecode found in this file.",
        "C003.MP4 NOT PLACED: Slow & quick motion clip: place by hand.",
    };
    Shoot bare;
    // Another camera's recordings and scans are not this camera's evidence.
    Camera other = Camera::create("B", Camera::Link::bluetooth);
    bare.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, T, other.id, "10:00:00:00"));
    bare.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, T + 100, other.id));
    bare.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, T + 130, other.id));
    CameraPlan plan = bare.plan(files);
    EXPECT_EQ(describe(plan), expected);
    EXPECT_TRUE(plan.warnings.empty());

    Shoot unreadable;
    unreadable.scan(10, std::nullopt).scan(20, "").scan(30, "TC 10:00:00:00").scan(40, "25:00:00:00");
    EXPECT_EQ(describe(unreadable.plan(files)), expected) << "scans without a readable timecode are no scans";
}

TEST(Plan, ScansThatDisagreeUseTheNearestScan) {
    Shoot shoot;
    // The clock moved 3,600 s but the timecode 3,605, so the scans disagree. D002, made at 3700,
    // goes by the second: 100 s after 11:00:05 is 3700, where the first scan would give 3705. D003
    // also goes by the second: 1,805 s before 3600 is 1795.
    shoot.scan(0, "10:00:00:00").scan(3600, "11:00:05:00").recording(5000, 5010);
    CameraPlan plan = shoot.plan({
        clip("D001.MP4", 100, tc(10, 1, 40), 100),
        clip("D002.MP4", 200, tc(11, 1, 45), 3700),
        clip("D003.MP4", 300, tc(10, 30, 0), std::nullopt),
    });
    EXPECT_EQ(describe(plan), (Lines{
                                  "D003.MP4 TIMECODE 1795",
                                  "D001.MP4 TIMECODE 100",
                                  "D002.MP4 TIMECODE 3700",
                              }))
        << "without a creation time the scan with the highest timecode is used";
    EXPECT_EQ(plan.warnings, (Lines{"1 logged recording has no matching file.", kChanged}))
        << "the timecode warning comes once, last";
}

TEST(Plan, ConsistencyIsJudgedAtEachFilesRate) {
    // One hour of 25 fps timecode against one hour of clock agrees; read at 29.97 it runs 3.6 s slow.
    Shoot shoot;
    shoot.scan(0, "10:00:00:00").scan(3600, "11:00:00:00");
    ClipFile ntsc = clip("E002.MP4", 10, tc(10, 30, 0), 1800);
    // At this rate the 54,000 frames from 10:00 to 10:30 last 54,000 × 1001/30000 = 1801.8 s. The
    // hour between the scans then lasts 3603.6 s against 3,600 on the clock, and this one clip is
    // enough to bring the warning.
    ntsc.rate = FrameRate{30, true};
    CameraPlan plan = shoot.plan({clip("E001.MP4", 10, tc(10, 30, 0), 1799), ntsc});
    EXPECT_EQ(describe(plan), (Lines{"E001.MP4 TIMECODE 1800", "E002.MP4 TIMECODE 1801.8"}))
        << "equal distance to both scans: the first scan wins";
    EXPECT_EQ(plan.warnings, (Lines{kChanged}));
}

TEST(Plan, CountsUnmatchedRecordings) {
    Shoot shoot;
    shoot.recording(100, 130).recording(200, 260).recording(300, 390);
    CameraPlan none = shoot.plan({});
    EXPECT_TRUE(none.clips.empty());
    EXPECT_EQ(none.warnings, (Lines{"3 logged recordings have no matching file."}));

    CameraPlan one = shoot.plan({clip("F001.MP4", 60, tc(10, 0, 0), 200)});
    EXPECT_EQ(describe(one), (Lines{"F001.MP4 LOGGED 200"}));
    EXPECT_EQ(one.warnings, (Lines{"2 logged recordings have no matching file."}));

    Shoot empty;
    CameraPlan nothing = empty.plan({});
    EXPECT_TRUE(nothing.clips.empty());
    EXPECT_TRUE(nothing.warnings.empty());
}

TEST(Plan, LostRecordingTakesAFileBetweenItsNeighbours) {
    Shoot shoot;
    // The link went 20 s into the second recording, so a file needs at least 20 - 10 = 10 s: G002
    // with 9.99 s falls short, G003 fits. The recordings on either side match G001 and G004, which
    // limits the choice to the files between them.
    shoot.recording(100, 130).lostRecording(200, 220).recording(400, 460);
    std::vector<ClipFile> files{
        clip("G001.MP4", 30, std::nullopt, 100),
        clip("G002.MP4", 9.99, std::nullopt, 200),
        clip("G003.MP4", 10, std::nullopt, 201),
        clip("G004.MP4", 60, std::nullopt, 400),
        clip("G005.MP4", 50, std::nullopt, 500),
    };
    CameraPlan plan = shoot.plan(files);
    EXPECT_EQ(describe(plan), (Lines{
                                  "G001.MP4 LOGGED 100",
                                  "G002.MP4 NOT PLACED: No timecode found in this file.",
                                  "G003.MP4 LOGGED 200",
                                  "G004.MP4 LOGGED 400",
                                  "G005.MP4 NOT PLACED: No timecode found in this file.",
                              }))
        << "10 s shorter than logged still qualifies";
    EXPECT_TRUE(plan.warnings.empty());

    // Now neither file in between is long enough. G005 has the length but comes after G004, so
    // taking it would put recordings and files in different orders.
    files[2].duration = 9.5;
    CameraPlan unmatched = shoot.plan(files);
    EXPECT_EQ(describe(unmatched)[4], "G005.MP4 NOT PLACED: No timecode found in this file.")
        << "a long enough file after the next matched one is out of reach";
    EXPECT_EQ(unmatched.warnings, (Lines{"1 logged recording has no matching file."}));
}

TEST(Plan, LostRecordingTakesTheFileItsTimecodePlacesNearby) {
    Shoot shoot;
    // With 5 s logged and 10 s of slack, length rules out neither 1 s clip. The matches at 100 and
    // 400 both learn an offset of 0, so the timecodes put H002 at 197 and H003 at 200, and the
    // nearer one takes the recording.
    shoot.recording(100, 130).lostRecording(200, 205).recording(400, 460);
    CameraPlan plan = shoot.plan({
        clip("H001.MP4", 30, tc(10, 1, 40), 100),
        clip("H002.MP4", 1, tc(10, 3, 17), 150),  // placed 3.0 s early: not near enough
        clip("H003.MP4", 1, tc(10, 3, 20), 160),
        clip("H004.MP4", 60, tc(10, 6, 40), 400),
    });
    EXPECT_EQ(describe(plan), (Lines{
                                  "H001.MP4 LOGGED 100",
                                  "H002.MP4 TIMECODE + LOG 197",
                                  "H003.MP4 LOGGED 200",
                                  "H004.MP4 LOGGED 400",
                              }));
    EXPECT_TRUE(plan.warnings.empty());
}

TEST(Plan, StillRunningRecordingEndsWithTheLog) {
    struct Row {
        std::optional<double> endedAt;
        Lines expected;
        const char* why;
    };
    const Row rows[] = {
        {T + 300, {"I001.MP4 LOGGED 100", "I002.MP4 NOT PLACED: No timecode found in this file.", "I003.MP4 LOGGED 200"},
         "runs until the log ended: 100 s, so 85 s is too short"},
        {std::nullopt, {"I001.MP4 LOGGED 100", "I002.MP4 LOGGED 200", "I003.MP4 NOT PLACED: No timecode found in this file."},
         "the log never ended: no length known, any file qualifies"},
    };
    for (const Row& row : rows) {
        Shoot shoot;
        // Started but not stopped, so its length depends on the end of the log: up to T + 300 it
        // is 100 s, and with 10 s of slack I003's 90 s just fit. With no end there is nothing to
        // measure by, and the earlier file, I002, takes it.
        shoot.recording(100, 130).event(SyncEvent::Kind::recStart, T + 200);
        shoot.doc.endedAt = row.endedAt;
        CameraPlan plan = shoot.plan({
            clip("I001.MP4", 30, std::nullopt, 100),
            clip("I002.MP4", 85, std::nullopt, 200),
            clip("I003.MP4", 90, std::nullopt, 210),
        });
        EXPECT_EQ(describe(plan), row.expected) << row.why;
        EXPECT_TRUE(plan.warnings.empty()) << row.why;
    }
}

TEST(Plan, CreationTimesThatAreNotNumbersSortAsUndated) {
    Shoot shoot;
    std::vector<ClipFile> files{clip("J003.MP4", 1, std::nullopt, 5), clip("J002.MP4", 1, std::nullopt, std::nullopt),
                                clip("J001.MP4", 1, std::nullopt, 1)};
    // NaN compares false with any number, which would leave a sort without a usable order; the
    // file has to count as undated and come first.
    files[1].created = std::nan("");
    Lines names;
    for (const PlacedClip& placed : shoot.plan(files).clips) names.push_back(placed.file.name());
    EXPECT_EQ(names, (Lines{"J002.MP4", "J001.MP4", "J003.MP4"}));
}

TEST(Plan, DropFrameClipsCrossMidnightByTheirOwnDay) {
    // 23:59:00;00 to 00:01:00;02 is 3,600 frames of drop-frame timecode, 3,600 × 1001/30000 = 120.12 s;
    // the same reading in non-drop is 3,600 frames as well.
    struct Row {
        const char* scan;
        Timecode start;
        const char* expected;
        const char* why;
    };
    // A drop-frame day has 2,589,408 frames and a non-drop one 2,592,000, so wrapping by the wrong
    // one would shift the result by 2,592 frames, about 86.5 s. In the second row the clip lies
    // two minutes before the scan, not almost a day after it.
    const Row rows[] = {
        {"23:59:00;00", {0, 1, 0, 2, true}, "K001.MP4 TIMECODE 120.12", "clip after midnight, scan before"},
        {"00:01:00;02", {23, 59, 0, 0, true}, "K001.MP4 TIMECODE -120.12", "clip before midnight, scan after"},
        {"23:59:00:00", {0, 1, 0, 0, false}, "K001.MP4 TIMECODE 120.12", "non-drop steps by its longer day"},
    };
    for (const Row& row : rows) {
        Shoot shoot;
        shoot.doc.fps = FrameRate{30, true};
        shoot.scan(0, row.scan);
        ClipFile file = clip("K001.MP4", 10, row.start, std::nullopt);
        file.rate = FrameRate{30, true};
        CameraPlan plan = shoot.plan({file});
        EXPECT_EQ(describe(plan), (Lines{row.expected})) << row.why;
        EXPECT_TRUE(plan.warnings.empty()) << row.why;
    }
}

TEST(Plan, BroadcastWavePositionsCrossMidnightByTheClocksDay) {
    // A sound recorder on a 29.97 session: the first file (23:59:00 real time) matches the only
    // recording; the second starts at 00:01:00, two real minutes later.
    Shoot shoot;
    shoot.doc.fps = FrameRate{30, true};
    shoot.recording(0, 30);
    ClipFile first = clip("L001.WAV", 30, std::nullopt, 0);
    first.rate.reset();
    first.startTCSeconds = 86340;
    ClipFile second = clip("L002.WAV", 20, std::nullopt, 120);
    // Without a frame rate the position is counted in plain seconds: 60 - 86,340 + 86,400 = 120.
    // Adding a non-drop 29.97 day of 86,486.4 s instead would give 206.4.
    second.rate.reset();
    second.startTCSeconds = 60;
    CameraPlan plan = shoot.plan({first, second});
    EXPECT_EQ(describe(plan), (Lines{"L001.WAV LOGGED 0", "L002.WAV TIMECODE + LOG 120"}));
    EXPECT_EQ(plan.warnings, (Lines{kOneLearned}));
}

TEST(Plan, EqualLengthTakesGoToTheFilesMadeAtTheirStarts) {
    struct Row {
        std::optional<double> firstCreated;
        std::optional<double> secondCreated;
        Lines expected;
        const char* why;
    };
    const Row rows[] = {
        {0, 100, {"M001.MP4 LOGGED 0", "M002.MP4 LOGGED 100"}, "made at the first two takes' starts"},
        {100.5, 200.5, {"M001.MP4 LOGGED 100", "M002.MP4 LOGGED 200"}, "made at the last two"},
        {std::nullopt, std::nullopt, {"M001.MP4 LOGGED 100", "M002.MP4 LOGGED 200"},
         "no creation times: the alignment's own tie-break"},
    };
    for (const Row& row : rows) {
        Shoot shoot;
        // Three recordings of one length for two files: durations cannot choose, so creation times
        // do, and half a second off a start is still near enough. The last row fixes which two are
        // taken when there are no times.
        shoot.recording(0, 30).recording(100, 130).recording(200, 230);
        CameraPlan plan = shoot.plan({clip("M001.MP4", 30, std::nullopt, row.firstCreated),
                                      clip("M002.MP4", 30, std::nullopt, row.secondCreated)});
        EXPECT_EQ(describe(plan), row.expected) << row.why;
        EXPECT_EQ(plan.warnings, (Lines{"1 logged recording has no matching file."})) << row.why;
    }
}

TEST(Plan, FreeRunningCameraScannedAcrossMidnightIsNotChanged) {
    Shoot shoot;
    // The clock moves 1,200 s, and 23:50 to 00:10 is 1,200 s of timecode once a day is added, so
    // the scans agree.
    shoot.scan(0, "23:50:00:00").scan(1200, "00:10:00:00");
    CameraPlan plan = shoot.plan({
        clip("N001.MP4", 10, tc(23, 55, 0), 300),
        clip("N002.MP4", 10, tc(0, 5, 0), 900),
        clip("N003.MP4", 10, tc(0, 2, 0), std::nullopt),
    });
    EXPECT_EQ(describe(plan), (Lines{"N003.MP4 TIMECODE 720", "N001.MP4 TIMECODE 300", "N002.MP4 TIMECODE 900"}));
    EXPECT_TRUE(plan.warnings.empty());

    Shoot changed;
    changed.scan(0, "23:50:00:00").scan(1200, "00:10:05:00");
    EXPECT_EQ(changed.plan({clip("N001.MP4", 10, tc(23, 55, 0), 300)}).warnings, (Lines{kChanged}))
        << "5 s off after the day is still a change";
}

TEST(Plan, LearnedOffsetsAcrossMidnightStillRunFree) {
    // Recordings at 23:50 and 00:10 by the camera's timecode; an unlogged clip at 00:05 goes by the
    // recording made nearest to it.
    Shoot shoot;
    shoot.recording(0, 30).recording(1200, 1230);
    // The raw offsets of P001 and P003 lie a whole day apart and have to be compared with that day
    // taken out; otherwise they would count as contradicting each other and P002 would stay
    // unplaced.
    CameraPlan plan = shoot.plan({
        clip("P001.MP4", 30, tc(23, 50, 0), 0),
        clip("P002.MP4", 10, tc(0, 5, 0), 900),
        clip("P003.MP4", 30, tc(0, 10, 0), 1200),
    });
    EXPECT_EQ(describe(plan), (Lines{"P001.MP4 LOGGED 0", "P002.MP4 TIMECODE + LOG 900", "P003.MP4 LOGGED 1200"}));
    EXPECT_TRUE(plan.warnings.empty());
}

}  // namespace
}  // namespace tallyhive::SyncMap
