// The tallyhive program on a shoot whose media come from ffmpeg rather than from the demo's own
// writers: the same placements must come out.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "export/xml_dom.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// 14 November 2023, 22:13:20 UTC; the session runs in UTC.
constexpr double started = 1700000000;

// The members are initialised in the order they are declared, so folder has to come first: the
// other paths are built from it before the constructor body runs.
struct FfmpegShoot {
    fs::path folder = freshFolder("ffmpeg shoot");
    fs::path log = folder / "Ferry.tallyhive";
    fs::path deck = folder / "DECK";
    fs::path bag = folder / "BAG";

    FfmpegShoot() {
        fs::create_directories(deck);
        fs::create_directories(bag);
        // A constructor cannot use the ASSERT macros, which return from the function they stand
        // in, so a failed ffmpeg run is thrown instead, with its error text. -nostdin keeps ffmpeg
        // from reading the terminal.
        auto ffmpeg = [](const std::string& args) {
            Outcome run = shell("ffmpeg -hide_banner -loglevel error -nostdin -y " + args);
            if (run.status != 0) throw std::runtime_error("ffmpeg: " + run.err);
        };
        // Timecode and creation time name the same moment, 22:14:30, which is 70 s after the
        // session's start at 22:13:20. The movie holds 4 s at 25 frames a second, 100 frames.
        ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p -timecode 22:14:30:00 "
               "-metadata creation_time=2023-11-14T22:14:30Z '" + (deck / "D001.mov").string() + "'");
        ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p -timecode 22:20:00:00 "
               "-metadata creation_time=2023-11-14T22:20:00Z '" + (deck / "D002.mp4").string() + "'");
        // 22:14:10 of the recorder's day at 48 kHz.
        ffmpeg("-f lavfi -i anullsrc=r=48000:cl=stereo -t 3 -c:a pcm_s24le -write_bext 1 -metadata time_reference=" +
               std::to_string(80050LL * 48000) + " '" + (bag / "T001.WAV").string() + "'");

        // The session counts at PAL's 25 frames a second, the rate of both movies, so a whole
        // second of timecode falls on a whole frame.
        SessionDoc doc = SessionDoc::create("FERRY", FrameRate::pal, started);
        doc.zone = 0;
        Camera deckCamera = Camera::create("DECK", Camera::Link::wifi);
        Camera bagCamera = Camera::create("BAG", Camera::Link::scan);
        bagCamera.kind = Camera::Kind::recorder;
        doc.cameras = {deckCamera, bagCamera};
        // Each scan pairs a moment with the timecode seen then. 40 s after 22:13:20 is 22:14:00
        // and 10 s after it is 22:13:30, so neither device's clock is off and a clip's timecode is
        // also its time of day.
        doc.events = {SyncEvent::create(SyncEvent::Kind::tcScan, started + 40, deckCamera.id, "22:14:00:00"),
                      SyncEvent::create(SyncEvent::Kind::tcScan, started + 10, bagCamera.id, "22:13:30:00")};
        sortEvents(doc.events);
        writeFile(log, doc.encoded());
    }
};

// The media are made once, on the first call, and shared by the tests that follow. If the
// constructor throws, the static stays unmade and the next call tries again.
const FfmpegShoot& shoot() {
    static const FfmpegShoot made;
    return made;
}

// DECK is given before BAG, and the tests rely on it: they read the plan for DECK at index 0 and
// the one for BAG at index 1.
std::vector<std::string> cameras() {
    return {"--camera", "DECK=" + shoot().deck.string(), "--camera", "BAG=" + shoot().bag.string()};
}

TEST(FfmpegShoot, ClipsAreWhereTheirTimecodeSays) {
    std::vector<std::string> args{"plan", "--json", shoot().log.string()};
    for (const std::string& arg : cameras()) args.push_back(arg);
    Outcome run = tallyhive(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::optional<JsonValue> plans = parseJson(run.out);
    ASSERT_TRUE(plans) << run.out;
    ASSERT_EQ(plans->array.size(), 2u);
    const JsonValue& deck = (*plans)[0]["clips"];
    ASSERT_EQ(deck.array.size(), 2u);
    EXPECT_EQ(deck[0]["name"].string, "D001.mov");
    EXPECT_EQ(deck[0]["method"].string, "TIMECODE");
    // 22:14:30 less 22:13:20 is 70 s, and for the second clip 22:20:00 less 22:13:20 is 400 s.
    EXPECT_NEAR(deck[0]["start"].number, started + 70, 1e-6);
    EXPECT_NEAR(deck[1]["start"].number, started + 400, 1e-6);
    const JsonValue& bag = (*plans)[1]["clips"];
    ASSERT_EQ(bag.array.size(), 1u);
    EXPECT_EQ(bag[0]["method"].string, "TIMECODE");
    // The recorder's start is a sample count: 80050 s after midnight is 22:14:10, which is 50 s
    // into the session.
    EXPECT_NEAR(bag[0]["start"].number, started + 50, 1e-6);
}

TEST(FfmpegShoot, ExportWritesItemsAtThoseFramesAndTheTextPlanInUtc) {
    // The -o argument is a folder here, so the program picks the file name itself; the test
    // expects it to be made from the session's name, FERRY.
    std::vector<std::string> args{"export", shoot().log.string(), "-o", shoot().folder.string()};
    for (const std::string& arg : cameras()) args.push_back(arg);
    Outcome run = tallyhive(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path xml = shoot().folder / "FERRY SYNC MAP.xml";
    EXPECT_EQ(run.out, "Wrote " + xml.string() + ": 3 OF 3 CLIPS PLACED.\nIn Premiere Pro: File > Import, then choose "
                       "this file.\n");
    std::optional<testing_xml::Element> root = testing_xml::parse(readFile(xml));
    ASSERT_TRUE(root);
    std::map<std::string, std::string> starts;
    // Items are looked up by name because their order in the file is not what is tested. Should
    // several items share a name, the last one's start is kept.
    for (const testing_xml::Element* item : root->descendants("clipitem")) starts[*item->childText("name")] = *item->childText("start");
    // Starts are frames from the session's start at 25 a second: 70 s gives 1750, 400 s gives
    // 10000 and 50 s gives 1250.
    EXPECT_EQ(starts["D001.mov"], "1750");
    EXPECT_EQ(starts["D002.mp4"], "10000");
    EXPECT_EQ(starts["T001.WAV"], "1250");

    args[0] = "plan";
    // Words 2 and 3 are -o and its folder, which the plan command is run without; the log and the
    // camera words after them stay.
    args.erase(args.begin() + 2, args.begin() + 4);
    Outcome plan = tallyhive(args);
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.out,
              "DECK\n"
              "  D001.mov  22:14:30:00  00:04  TIMECODE\n"
              "  D002.mp4  22:20:00:00  00:02  TIMECODE\n"
              "  2 OF 2 CLIPS PLACED\n"
              "\n"
              "BAG\n"
              "  T001.WAV  22:14:10:00  00:03  TIMECODE\n"
              "  1 OF 1 CLIP PLACED\n");
}

}  // namespace
}  // namespace tallyhive::testing
