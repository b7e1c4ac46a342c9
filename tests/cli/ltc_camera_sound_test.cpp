// The tallyhive program on a shoot where a camera carries a timecode box's LTC on one sound channel
// beside quiet speech: the LTC places its clips (or checks their own timecode), and their sound,
// heard without the LTC, checks them against the recorder that heard the whole scene. Mixed in, the
// LTC drowns the speech and nothing is checked at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "audio/audio_fixtures.h"
#include "audio/sound_scene.h"
#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// 14 November 2023, 22:13:20 UTC; the session runs in UTC.
constexpr double started = 1700000000;

struct LtcShoot {
    fs::path folder = freshFolder("ltc shoot");
    fs::path log = folder / "Harbour.tallyhive";
    fs::path deck = folder / "DECK";
    fs::path bag = folder / "BAG";

    LtcShoot() {
        fs::create_directories(deck);
        fs::create_directories(bag);
        const fs::path scene = soundScene().file("scene.wav");
        // The recorder heard the scene from its start, at 22:14:00 of its day.
        Outcome run = shell("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + scene.string() +
                            "' -t 80 -c:a pcm_s24le -write_bext 1 -metadata time_reference=" +
                            std::to_string(80040LL * 48000) + " '" + (bag / "T001.WAV").string() + "'");
        if (run.status != 0) throw std::runtime_error("ffmpeg: " + run.err);
        // D001 started 30 s into the scene, but its box was jammed 3 frames early; D002, 55 s in, is right.
        SpeechBesideLtc d001;
        d001.speech = scene;
        d001.from = 30;
        d001.gain = 0.05;
        d001.tracks = {"SL"};
        d001.ltcStart = "22:14:29:22";
        d001.name = "D001.mov";
        fs::copy_file(speechBesideLtc(d001), deck / "D001.mov");
        SpeechBesideLtc d002 = d001;
        d002.from = 55;
        d002.tracks = {"LS"};
        d002.ltcStart = "22:14:55:00";
        d002.name = "D002.mov";
        fs::copy_file(speechBesideLtc(d002), deck / "D002.mov");
        // D003 has a timecode of its own, 4 frames late, and the box beside it agrees: its LTC is read
        // only to check that timecode (the card carries LTC), and is left out of its sound all the same.
        SpeechBesideLtc d003 = d001;
        d003.from = 2;
        d003.ltcStart = "22:14:02:04";
        d003.muxArgs = {"-timecode", "22:14:02:04"};
        d003.name = "D003.mov";
        fs::copy_file(speechBesideLtc(d003), deck / "D003.mov");

        SessionDoc doc = SessionDoc::create("HARBOUR", FrameRate::pal, started);
        doc.zone = 0;
        Camera deckCamera = Camera::create("DECK", Camera::Link::wifi);
        Camera bagCamera = Camera::create("BAG", Camera::Link::scan);
        bagCamera.kind = Camera::Kind::recorder;
        doc.cameras = {deckCamera, bagCamera};
        doc.events = {SyncEvent::create(SyncEvent::Kind::tcScan, started + 40, deckCamera.id, "22:14:00:00"),
                      SyncEvent::create(SyncEvent::Kind::tcScan, started + 10, bagCamera.id, "22:13:30:00")};
        sortEvents(doc.events);
        writeFile(log, doc.encoded());
    }
};

const LtcShoot& shoot() {
    static const LtcShoot made;
    return made;
}

TEST(LtcCameraSound, ClipsPlacedByTheirLtcAreCheckedByTheSoundBesideIt) {
    const Words plan{"plan", "--json", shoot().log.string(), "--camera", "DECK=" + shoot().deck.string(),
                     "--camera", "BAG=" + shoot().bag.string()};
    // The second run takes the signatures from the cache, heard the same way.
    for (int run = 0; run < 2; ++run) {
        Outcome planned = tallyhive(plan);
        ASSERT_EQ(planned.status, 0) << planned.err;
        std::optional<JsonValue> plans = parseJson(planned.out);
        ASSERT_TRUE(plans) << planned.out;
        ASSERT_EQ(plans->array.size(), 2u);
        const JsonValue& deck = (*plans)[0];
        std::map<std::string, const JsonValue*> clips;
        for (const JsonValue& clip : deck["clips"].array) clips[clip["name"].string] = &clip;
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ((*clips["D001.mov"])["startTCSource"].string, "ltc");
        EXPECT_EQ((*clips["D002.mov"])["startTCSource"].string, "ltc");
        EXPECT_EQ((*clips["D003.mov"])["startTCSource"].string, "container");
        for (const auto& [name, clip] : clips) EXPECT_EQ((*clip)["method"].string, "TIMECODE") << name;
        EXPECT_NEAR((*clips["D001.mov"])["start"].number, started + 70 - 3.0 / 25, 1e-6) << "placed by its LTC";
        std::vector<std::string> warnings;
        for (const JsonValue& w : deck["warnings"].array) warnings.push_back(w.string);
        std::sort(warnings.begin(), warnings.end());
        EXPECT_EQ(warnings, (std::vector<std::string>{"D001.mov sounds 3 frames later than it is placed.",
                                                      "D003.mov sounds 4 frames earlier than it is placed."}))
            << "run " << run;
    }
}

}  // namespace
}  // namespace tallyhive::testing
