// Camera cards as the tallyhive program reads them, beyond one file per take: the proxies cameras
// write beside their clips, and takes a camera split into chapters.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "export/mlt_reader.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// The demo's CAM A card copied with the proxy its camera writes into Sub beside Clip.
fs::path cardWithProxy() {
    static const fs::path card = [] {
        const fs::path copy = freshFolder("proxy card") / "CAM A";
        fs::copy(demoShoot() / "CAM A", copy, fs::copy_options::recursive);
        fs::create_directories(copy / "PRIVATE/M4ROOT/SUB");
        fs::copy_file(copy / "PRIVATE/M4ROOT/CLIP/C0002.MP4", copy / "PRIVATE/M4ROOT/SUB/C0002S03.MP4");
        return copy;
    }();
    return card;
}

TEST(CameraCard, AProxyIsLeftOutAndSaidNotPlacedASecondTime) {
    Outcome plan = tallyhive(Words{"plan"} + demoLogs() +
                             Words{"--camera", "CAM A=" + cardWithProxy().string(), "--no-audio"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("  ! 1 proxy file was left out: C0002S03.MP4.\n"), std::string::npos) << plan.out;
    EXPECT_EQ(plan.out.find("C0002S03.MP4  "), std::string::npos) << "no row for the proxy\n" << plan.out;
    EXPECT_NE(plan.out.find("3 OF 3 CLIPS PLACED"), std::string::npos) << plan.out;

    Outcome probe = tallyhive({"probe", "--json", cardWithProxy().string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.err.find(": 1 proxy file was left out: C0002S03.MP4.\n"), std::string::npos) << probe.err;
    std::optional<JsonValue> clips = parseJson(probe.out);
    ASSERT_TRUE(clips);
    ASSERT_EQ(clips->array.size(), 4u);
    const JsonValue& proxy = clips->array.back();
    EXPECT_EQ(proxy.keys(), (std::vector<std::string>{"path", "url", "name", "proxy"}));
    EXPECT_EQ(proxy["name"].string, "C0002S03.MP4");
    EXPECT_TRUE(proxy["proxy"].boolean);
}

// 14 November 2023, 22:13:20 UTC; the session runs in UTC.
constexpr double started = 1700000000;

void ffmpeg(const std::string& args) {
    Outcome run = shell("ffmpeg -hide_banner -loglevel error -nostdin -y " + args);
    if (run.status != 0) throw std::runtime_error("ffmpeg: " + run.err);
}

// One twelve-second take of each of two cameras, split into chapters of four seconds: a GoPro's, cut
// by ffmpeg's segment muxer and named as the camera names them, without timecode; and RED's "_001"
// parts, cut from the take with -ss and -t, each with its own timecode carrying on. Each camera's
// take was logged whole.
struct ChapterShoot {
    fs::path folder = freshFolder("chapters");
    fs::path log = folder / "Chapters.tallyhive";
    fs::path gopro = folder / "GOPRO";
    fs::path red = folder / "RED";

    ChapterShoot() {
        fs::create_directories(gopro);
        fs::create_directories(red);
        ffmpeg(
            "-f lavfi -i testsrc=size=64x36:rate=25 -t 12 -c:v libx264 -pix_fmt yuv420p -g 25 "
            "-metadata creation_time=2023-11-14T22:14:20Z -f segment -segment_time 4 -reset_timestamps 1 '" +
            (gopro / "part%d.mp4").string() + "'");
        for (int part = 0; part < 3; ++part)
            fs::rename(gopro / ("part" + std::to_string(part) + ".mp4"),
                       gopro / ("GX0" + std::to_string(part + 1) + "0042.MP4"));
        for (int part = 0; part < 3; ++part)
            ffmpeg("-f lavfi -i testsrc=size=64x36:rate=25 -ss " + std::to_string(4 * part) +
                   " -t 4 -c:v libx264 "
                   "-pix_fmt yuv420p -timecode 22:16:0" +
                   std::to_string(4 * part) + ":00 '" +
                   (red / ("A001_C003_1114XY_00" + std::to_string(part + 1) + ".MOV")).string() + "'");

        SessionDoc doc = SessionDoc::create("CHAPTERS", FrameRate::pal, started);
        doc.zone = 0;
        Camera goproCamera = Camera::create("GOPRO", Camera::Link::wifi);
        Camera redCamera = Camera::create("RED", Camera::Link::wifi);
        doc.cameras = {goproCamera, redCamera};
        doc.events = {SyncEvent::create(SyncEvent::Kind::recStart, started + 60, goproCamera.id),
                      SyncEvent::create(SyncEvent::Kind::recStop, started + 72.1, goproCamera.id),
                      SyncEvent::create(SyncEvent::Kind::recStart, started + 160, redCamera.id),
                      SyncEvent::create(SyncEvent::Kind::recStop, started + 172.1, redCamera.id)};
        writeFile(log, doc.encoded());
    }
};

const ChapterShoot& chapterShoot() {
    static const ChapterShoot made;
    return made;
}

TEST(CameraCard, ATakeInChaptersPairsWithItsLoggedRecordingAndEachChapterFollowsTheLast) {
    const ChapterShoot& shoot = chapterShoot();
    const Words cameras{"--camera", "GOPRO=" + shoot.gopro.string(), "--camera", "RED=" + shoot.red.string(),
                        "--no-audio"};
    Outcome run = tallyhive(Words{"plan", "--json", shoot.log.string()} + cameras);
    ASSERT_EQ(run.status, 0) << run.err;
    std::optional<JsonValue> plans = parseJson(run.out);
    ASSERT_TRUE(plans) << run.out;
    for (size_t p = 0; p < 2; ++p) {
        const JsonValue& plan = (*plans)[p];
        SCOPED_TRACE(plan["camera"]["name"].string);
        EXPECT_TRUE(plan["warnings"].array.empty()) << run.out;
        ASSERT_EQ(plan["clips"].array.size(), 3u);
        for (size_t c = 0; c < 3; ++c) {
            const JsonValue& clip = plan["clips"][c];
            EXPECT_EQ(clip["method"].string, "LOGGED") << clip["name"].string << ": " << clip["note"].string;
            // Each chapter where the one before ends: four seconds of pictures, give or take the last
            // frame's length the container counts in.
            EXPECT_NEAR(clip["start"].number, started + (p == 0 ? 60 : 160) + 4.0 * static_cast<double>(c),
                        0.1 * static_cast<double>(c) + 0.001)
                << clip["name"].string;
        }
    }

    // In the editor, the chapters one after another on one track, as separate clips.
    const fs::path project = shoot.folder / "chapters.mlt";
    Outcome exported =
        tallyhive(Words{"export", shoot.log.string()} + cameras + Words{"-o", project.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string error;
    std::optional<testing_mlt::Project> read = testing_mlt::read(readFile(project), &error);
    ASSERT_TRUE(read) << error;
    int pictureTracks = 0;
    for (const testing_mlt::Track& track : read->tracks) {
        if (track.hide != "audio") continue;
        ++pictureTracks;
        ASSERT_EQ(track.entries.size(), 3u) << track.name;
        for (size_t e = 1; e < 3; ++e)
            EXPECT_EQ(track.entries[e].start, track.entries[e - 1].start + track.entries[e - 1].length)
                << track.name << ": chapter " << e + 1 << " starts where the one before ends";
    }
    EXPECT_EQ(pictureTracks, 2) << "one picture track per camera";
}

TEST(CameraCard, AVariableFrameRateIsShownAndWarned) {
    const fs::path card = freshFolder("phone card") / "PHONE";
    fs::create_directories(card);
    // A phone's clip whose frames slow from 25 to 12.5 a second as the light goes.
    ffmpeg(
        "-f lavfi -i testsrc=size=64x36:rate=25 -t 4 -vf \"setpts='if(lt(N,50),N/25,2+(N-50)/12.5)/TB'\" "
        "-vsync vfr -c:v libx264 -pix_fmt yuv420p '" +
        (card / "PXL_0001.MP4").string() + "'");
    Outcome table = tallyhive({"probe", card.string()});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find(" fps VFR  "), std::string::npos) << table.out;
    Outcome json = tallyhive({"probe", "--json", card.string()});
    std::optional<JsonValue> clips = parseJson(json.out);
    ASSERT_TRUE(clips) << json.out;
    EXPECT_NEAR((*clips)[0]["variableFrames"]["shortest"].number, 0.04, 0.0005);

    SessionDoc doc = SessionDoc::create("PHONES", FrameRate::pal, started);
    Camera phone = Camera::create("PHONE", Camera::Link::wifi);
    doc.cameras = {phone};
    const fs::path log = card.parent_path() / "Phones.tallyhive";
    writeFile(log, doc.encoded());
    Outcome plan = tallyhive({"plan", log.string(), "--camera", "PHONE=" + card.string()});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("  ! PXL_0001.MP4 has a variable frame rate, its frames lasting 40.0 to "),
              std::string::npos)
        << plan.out;
}

}  // namespace
}  // namespace tallyhive::testing
