/*
 * Runs syncBySound on hand-made plans and on sound files from two test scenes whose true offsets
 * are known, and checks where clips land and what is said about them. The sounds are heard
 * beforehand into maps keyed by path, in which a clip is found by its url. syncBySound changes the
 * plans in place: an unplaced clip may get a start and the audio method, while a placed one keeps
 * its place and may bring its camera a warning. Tests therefore put clips at their true or at
 * deliberately shifted times and read the plans back afterwards.
 */
#include "syncmap/sound_sync.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/file_sound.h"
#include "audio/sound_scene.h"
#include "audio/sound_match.h"
#include "syncmap/count_text.h"

namespace tallyhive::SyncMap {
namespace {

using testing::soundScene;

constexpr double T = 1700000000.0;
const FrameRate k25{25, false};
// One frame, 40 ms: the error allowed to a placement by sound, and the unit in which clips are
// shifted off their true places.
constexpr double kFrame = 1.0 / 25;

// The session holds no cameras or events, because the tests hand over finished plans. With zone 0,
// timecode in the notes counts from midnight UTC.
SessionDoc shoot() {
    SessionDoc doc;
    doc.name = "Shoot";
    doc.fps = k25;
    doc.startedAt = T;
    doc.zone = 0;
    return doc;
}

ClipFile fileOf(const std::string& name, double duration) {
    ClipFile file;
    // Has to be the same string that sounds() uses as its key, or the clip has no heard sound.
    file.url = soundScene().file(name).string();
    file.duration = duration;
    file.frames = std::llround(duration * 25);
    file.rate = k25;
    return file;
}

// Heard once per test process: every test uses the same files.
const ClipSounds& sounds() {
    // A function-local static is filled by the lambda on the first call and shared after that. It
    // is const, so a test that needs other contents copies it.
    static const ClipSounds heard = [] {
        ClipSounds all;
        for (const char* name : {"A001.WAV", "B0001.MP4", "C0001.MOV", "D001.WAV", "LOOP.WAV", "DRIFT.WAV", "OTHER.WAV",
                                 "SILENT.WAV", "MUTE.MP4", "DC.WAV", "ROAR.WAV", "JUNK.MOV"}) {
            const std::string path = soundScene().file(name).string();
            all[path] = Audio::hear(path, std::nullopt, nullptr);
        }
        return all;
    }();
    return heard;
}

const ClipSounds& longSounds() {
    // Kept apart from sounds(), so a run of the short-scene tests alone does not hear the long
    // files.
    static const ClipSounds heard = [] {
        ClipSounds all;
        for (const char* name : {"LONG.WAV", "FAST.WAV", "SLOW.WAV", "ELSEWHERE.WAV"}) {
            const std::string path = testing::longScene().file(name).string();
            all[path] = Audio::hear(path, std::nullopt, nullptr);
        }
        return all;
    }();
    return heard;
}

const char* const kNoTimecode = "No timecode found in this file.";

// The recorder that heard the whole scene, placed by timecode at T; one camera with `clip` in it.
std::vector<CameraPlan> recorderAnd(const PlacedClip& clip, const std::string& cameraName = "CAM B") {
    // Tests pick plans by position: the recorder is plans[0] and the camera plans[1], with the
    // clip at clips[0]. As A001 starts at T, a clip's true start is T plus its offset from A001.
    CameraPlan recorder{Camera::create("SOUND", Camera::Link::scan),
                        {{fileOf("A001.WAV", 100), T, PlacedClip::Method::timecode, std::nullopt}}};
    CameraPlan camera{Camera::create(cameraName, Camera::Link::bluetooth), {clip}};
    return {recorder, camera};
}

// Stands for what the plan leaves of a file without timecode; syncBySound adds its own sentence
// after this note.
PlacedClip unplaced(const std::string& name, double duration) {
    return {fileOf(name, duration), std::nullopt, PlacedClip::Method::unplaced, std::string(kNoTimecode)};
}

TEST(SoundSync, PlacesAClipWithoutTimecodeWhereItsSoundMatches) {
    const struct {
        const char* name;
        double duration;
        const char* why;
    } cases[] = {{"B0001.MP4", 40, "AAC in MP4, 10 dB under its noise"},
                 {"C0001.MOV", 25, "PCM in MOV at 44.1 kHz, 0 dB"},
                 {"D001.WAV", 20, "a 44.1 kHz WAV, 0 dB"}};
    for (const auto& c : cases) {
        std::vector<CameraPlan> plans = recorderAnd(unplaced(c.name, c.duration));
        syncBySound(plans, shoot(), sounds());
        const PlacedClip& placed = plans[1].clips[0];
        // The scene's offsets go by the name without its extension.
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        ASSERT_EQ(placed.method, PlacedClip::Method::audio) << c.why << ": " << placed.note.value_or("");
        ASSERT_TRUE(placed.start);
        const double error = *placed.start - (T + soundScene().offset(stem, "A001"));
        // Printed for the log; the check below allows one frame, which is 1,920 samples at 48 kHz.
        std::printf("%-10s placed %+.1f samples at 48 kHz from where the scene put it\n", c.name, error * 48000);
        EXPECT_LT(std::fabs(error), kFrame) << c.why;
        ASSERT_TRUE(placed.note);
        // Compared up to the leading 0 of the correlation, as the digits after it depend on the
        // sound. A clip placed by sound has a note as well as a start, unlike one placed by the
        // plan alone.
        EXPECT_NE(placed.note->find("Its sound matches A001.WAV (SOUND): onsets correlate 0."), std::string::npos)
            << *placed.note;
        EXPECT_TRUE(plans[0].warnings.empty() && plans[1].warnings.empty()) << c.why;
    }
}

TEST(SoundSync, LeavesAClipNotPlacedAndSaysWhyWhenItsSoundDoesNotDecide) {
    const struct {
        const char* name;
        double duration;
        const char* said;
        const char* why;
    } cases[] = {{"OTHER.WAV", 11, "Its sound matches nothing placed.", "sound from somewhere else"},
                 {"SILENT.WAV", 8, "Its sound matches nothing placed.", "a clip of silence"},
                 {"LOOP.WAV", 11, "Its sound matches two places equally: ", "a loop that fits two places"},
                 {"MUTE.MP4", 4, "", "a camera without sound"},
                 {"DC.WAV", 10, "Its sound matches nothing placed.", "a channel of DC"},
                 {"ROAR.WAV", 10, "Its sound matches nothing placed.", "full-scale noise"}};
    for (const auto& c : cases) {
        std::vector<CameraPlan> plans = recorderAnd(unplaced(c.name, c.duration));
        syncBySound(plans, shoot(), sounds());
        const PlacedClip& clip = plans[1].clips[0];
        EXPECT_EQ(clip.method, PlacedClip::Method::unplaced) << c.why;
        // MUTE.MP4 adds nothing, so its note must be unchanged. The text for LOOP.WAV ends in a
        // space, which marks it as a beginning: then only the start of the note is compared.
        EXPECT_FALSE(clip.start) << c.why;
        // Where it matches two places, the note goes on to name them (below).
        const std::string said = std::string(kNoTimecode) + (*c.said ? " " : "") + c.said;
        ASSERT_TRUE(clip.note) << c.why;
        if (said.back() == ' ') EXPECT_EQ(clip.note->rfind(said, 0), 0u) << c.why << ": " << *clip.note;
        else EXPECT_EQ(*clip.note, said) << c.why;
    }
}

TEST(SoundSync, ALoopSaysWhichTwoPlacesItFits) {
    // The scene plays a chime four times over; the loop of three fits over the first three and the last.
    std::vector<CameraPlan> plans = recorderAnd(unplaced("LOOP.WAV", 11));
    syncBySound(plans, shoot(), sounds());
    const std::string& note = *plans[1].clips[0].note;
    const std::string prefix = std::string(kNoTimecode) + " Its sound matches two places equally: ";
    ASSERT_EQ(note.rfind(prefix, 0), 0u) << note;
    const std::string places = note.substr(prefix.size());
    const size_t and_ = places.find(" and ");
    ASSERT_NE(and_, std::string::npos) << note;
    const auto first = Timecode::parse(places.substr(0, and_));
    // Skips the 5 characters of the separator and leaves out the closing full stop: size - and_ -
    // 5 - 1.
    const auto second = Timecode::parse(places.substr(and_ + 5, places.size() - and_ - 6));
    ASSERT_TRUE(first && second) << note;
    const double loopAt = soundScene().startInScene.at("LOOP");
    const double period = soundScene().startInScene.at("period");
    const FrameRate rate = k25;
    // The session runs in UTC from T, which is 22:13:20 of its day.
    const double secondOfDay = std::fmod(T, 86400);
    // The note gives whole frames, so rounding to a frame comes on top of the error of the match;
    // hence two frames. The second place lies one chime period after the first.
    EXPECT_NEAR(first->secondsAt(rate), secondOfDay + loopAt, 2 * kFrame) << note;
    EXPECT_NEAR(second->secondsAt(rate), secondOfDay + loopAt + period, 2 * kFrame) << note;
}

TEST(SoundSync, NeverMatchesAClipAgainstItsOwnCamera) {
    std::vector<CameraPlan> plans = recorderAnd(unplaced("B0001.MP4", 40));
    // Moves the clip into the recorder's own plan and drops its camera. This is the sound that
    // places B0001.MP4 in the first test, so belonging to the same camera is what stops it here.
    plans[0].clips.push_back(plans[1].clips[0]);
    plans.pop_back();
    syncBySound(plans, shoot(), sounds());
    EXPECT_EQ(plans[0].clips[1].method, PlacedClip::Method::unplaced);
    EXPECT_EQ(plans[0].clips[1].note, std::string(kNoTimecode) + " Its sound matches nothing placed.");
}

TEST(SoundSync, SearchesOnlyWhereTheCamerasOtherClipsLeaveRoom) {
    // The camera's clips before and after leave room only well after the true place.
    const double truth = T + soundScene().offset("B0001", "A001");
    CameraPlan recorder{Camera::create("SOUND", Camera::Link::scan),
                        {{fileOf("A001.WAV", 100), T, PlacedClip::Method::timecode, std::nullopt}}};
    ClipFile before = fileOf("MUTE.MP4", 4);
    // A path with no heard sound: these two clips bound the search by their times alone.
    before.url = "/card/B0000.MP4";
    ClipFile after = fileOf("MUTE.MP4", 4);
    after.url = "/card/B0002.MP4";
    // The clip before ends at truth + 24 and the one after starts at truth + 200. The 40 s clip
    // would fit in between, but its sound matches at truth, outside that room, so it has to stay
    // unplaced.
    CameraPlan camera{Camera::create("CAM B", Camera::Link::bluetooth),
                      {{before, truth + 20, PlacedClip::Method::timecode, std::nullopt},
                       unplaced("B0001.MP4", 40),
                       {after, truth + 200, PlacedClip::Method::timecode, std::nullopt}}};
    std::vector<CameraPlan> plans{recorder, camera};
    syncBySound(plans, shoot(), sounds());
    EXPECT_EQ(plans[1].clips[1].method, PlacedClip::Method::unplaced) << plans[1].clips[1].note.value_or("");
}

TEST(SoundSync, WarnsWhenTheSoundPutsAPlacedClipMoreThanAFrameAway) {
    const double truth = T + soundScene().offset("B0001", "A001");
    const double dTruth = T + soundScene().offset("D001", "A001");
    const struct {
        double framesOff;
        const char* warning;  // on CAM B; empty for none
    } cases[] = {{0, ""},
                 {1, ""},
                 {3, "B0001.MP4 sounds 3 frames earlier than it is placed."},
                 {-5, "B0001.MP4 sounds 5 frames later than it is placed."}};
    for (const auto& c : cases) {
        // A clip placed late sounds early: shifted by +3 frames, it is heard 3 frames earlier than
        // it is placed. A shift of one frame is within the limit and says nothing.
        std::vector<CameraPlan> plans = recorderAnd(
            {fileOf("B0001.MP4", 40), truth + c.framesOff * kFrame, PlacedClip::Method::logged, std::nullopt});
        // A third camera placed right: it agrees with the recorder, so the recorder is not the one off.
        plans.push_back({Camera::create("CAM D", Camera::Link::bluetooth),
                         {{fileOf("D001.WAV", 20), dTruth, PlacedClip::Method::learned, std::nullopt}}});
        syncBySound(plans, shoot(), sounds());
        EXPECT_TRUE(plans[0].warnings.empty()) << c.framesOff << ": " << ::testing::PrintToString(plans[0].warnings);
        EXPECT_TRUE(plans[2].warnings.empty()) << c.framesOff << ": " << ::testing::PrintToString(plans[2].warnings);
        if (*c.warning)
            EXPECT_EQ(plans[1].warnings, std::vector<std::string>{c.warning}) << c.framesOff;
        else
            EXPECT_TRUE(plans[1].warnings.empty()) << c.framesOff << ": " << ::testing::PrintToString(plans[1].warnings);
        EXPECT_EQ(plans[1].clips[0].method, PlacedClip::Method::logged) << "a check moves nothing";
    }
}

// The scene's recorder placed by the LTC on its sound, a camera placed by its timecode `framesOff`
// frames late, another camera placed right by its logs, and a camera without timecode.
std::vector<CameraPlan> witnesses(double framesOff, double recorderOff = 0) {
    // Tests pick the plans by position: recorder, CAM B, CAM D, CAM C. framesOff shifts CAM B's
    // clip and recorderOff the recorder; CAM D stays at its true place in either case, which lets
    // it settle a dispute between the two.
    ClipFile recorder = fileOf("A001.WAV", 100);
    recorder.audioOnly = true;
    recorder.startTCSource = TimecodeSource::ltc;
    recorder.ltc = LtcReading{2, k25, Timecode{10, 0, 0, 0, false}, 36000};
    std::vector<CameraPlan> plans{
        {Camera::create("SOUND", Camera::Link::scan),
         {{recorder, T + recorderOff * kFrame, PlacedClip::Method::timecode, std::nullopt}}},
        {Camera::create("CAM B", Camera::Link::bluetooth),
         {{fileOf("B0001.MP4", 40), T + soundScene().offset("B0001", "A001") + framesOff * kFrame,
           PlacedClip::Method::timecode, std::nullopt}}},
        {Camera::create("CAM D", Camera::Link::bluetooth),
         {{fileOf("D001.WAV", 20), T + soundScene().offset("D001", "A001"), PlacedClip::Method::logged, std::nullopt}}},
        {Camera::create("CAM C", Camera::Link::bluetooth), {unplaced("C0001.MOV", 25)}}};
    return plans;
}

std::vector<std::string> warningsOf(const CameraPlan& plan) { return plan.warnings; }

TEST(SoundSync, TheClipItsWitnessesHearOffIsWarnedAndPlacesNothingBySound) {
    const struct {
        double framesOff;
        const char* warning;
    } cases[] = {{3, "B0001.MP4 sounds 3 frames earlier than it is placed."},
                 {10, "B0001.MP4 sounds 10 frames earlier than it is placed."},
                 {50, "B0001.MP4 sounds 50 frames earlier than it is placed."}};
    for (const auto& c : cases) {
        std::vector<CameraPlan> plans = witnesses(c.framesOff);
        syncBySound(plans, shoot(), sounds());
        EXPECT_EQ(warningsOf(plans[1]), std::vector<std::string>{c.warning}) << c.framesOff;
        // The recorder and CAM D agree with each other and both contradict CAM B, so the blame
        // falls on CAM B and the others stay free of warnings, even at 50 frames, which is 2 s.
        for (size_t p : {0u, 2u, 3u})
            EXPECT_TRUE(plans[p].warnings.empty()) << c.framesOff << " " << plans[p].camera.name << ": "
                                                   << ::testing::PrintToString(plans[p].warnings);
        // The camera without timecode is placed by the clips heard right, not by the one heard off.
        const PlacedClip& heard = plans[3].clips[0];
        ASSERT_EQ(heard.method, PlacedClip::Method::audio) << c.framesOff << ": " << heard.note.value_or("");
        EXPECT_LT(std::fabs(*heard.start - (T + soundScene().offset("C0001", "A001"))), kFrame) << c.framesOff;
        EXPECT_EQ(heard.note->find("B0001.MP4"), std::string::npos) << *heard.note;
    }
}

TEST(SoundSync, AThirdDeviceThatAgreesSettlesWhichOfTwoIsOff) {
    // The recorder is the one off: the camera it disagrees with is borne out by the other camera.
    std::vector<CameraPlan> plans = witnesses(0, 4);
    syncBySound(plans, shoot(), sounds());
    // Placed 4 frames late, the recorder sounds 4 frames early. That its timecode came from LTC
    // does not spare it.
    EXPECT_EQ(warningsOf(plans[0]), std::vector<std::string>{"A001.WAV sounds 4 frames earlier than it is placed."});
    for (size_t p : {1u, 2u, 3u})
        EXPECT_TRUE(plans[p].warnings.empty()) << plans[p].camera.name << ": " << ::testing::PrintToString(plans[p].warnings);
}

TEST(SoundSync, TwoClipsWithOnlyEachOtherAreSaidToDisagreeNamingBoth) {
    for (double framesOff : {3.0, 50.0}) {
        std::vector<CameraPlan> plans = witnesses(framesOff);
        // Drops CAM D and CAM C, which leaves two clips that contradict each other and no third to
        // decide. The warning then goes to both cameras in the same words and gives a size but no
        // direction, since either may be wrong.
        plans.resize(2);
        syncBySound(plans, shoot(), sounds());
        const std::string warning = "A001.WAV and B0001.MP4 disagree by " + framesText(std::llround(framesOff)) +
                                    " and no other clip heard both: one of their clocks is off.";
        EXPECT_EQ(warningsOf(plans[0]), std::vector<std::string>{warning}) << framesOff;
        EXPECT_EQ(warningsOf(plans[1]), std::vector<std::string>{warning}) << framesOff;
    }
}

TEST(SoundSync, ReportsClocksThatDriftAndPlacesByTheFirstSound) {
    std::vector<CameraPlan> plans = recorderAnd(unplaced("DRIFT.WAV", 85), "RECORDER 2");
    syncBySound(plans, shoot(), sounds());
    const PlacedClip& placed = plans[1].clips[0];
    ASSERT_EQ(placed.method, PlacedClip::Method::audio) << placed.note.value_or("");
    // A drifting clip has another offset at its end than at its start; the start is what has to
    // agree.
    EXPECT_NEAR(*placed.start, T + soundScene().offset("DRIFT", "A001"), kFrame);
    ASSERT_EQ(plans[1].warnings.size(), 1u);
    // The size of the drift is left open here; the long-take test below measures it.
    EXPECT_NE(plans[1].warnings[0].find("DRIFT.WAV and A001.WAV drift "), std::string::npos) << plans[1].warnings[0];
    EXPECT_NE(plans[1].warnings[0].find("their clocks run at different speeds"), std::string::npos);
}

// The long take's files, heard once per test process.
ClipFile longFileOf(const std::string& name) {
    ClipFile file;
    file.url = testing::longScene().file(name).string();
    // Taken from the heard sound instead of being written down. at() throws for a file that
    // longSounds() did not hear, and the signature has to be set.
    file.duration = longSounds().at(file.url).signature->seconds();
    file.frames = std::llround(file.duration * 25);
    file.rate = k25;
    return file;
}

// Frames the recorder of `stem` drifts from the whole take's over its length, as the fixture made it.
double framesOfDrift(const std::string& stem) {
    const auto& scene = testing::longScene();
    // Parts per million times seconds gives seconds of drift, and times 25 gives frames: 100 ppm
    // over 1,000 s would be 0.1 s, or 2.5 frames. The sign is dropped, so this is an amount
    // without a direction.
    return std::fabs(scene.ppm.at(stem)) * 1e-6 * longFileOf(stem + ".WAV").duration * 25;
}

// The number of frames in a drift warning about `clip` and `reference`, or -1 when there is none.
double driftFrames(const std::vector<std::string>& warnings, const std::string& a, const std::string& b) {
    // Accepts the two names in either order and reads the number right after the prefix; stod
    // stops at the first character that does not belong to it.
    for (const std::string& w : warnings)
        for (const std::string& prefix : {a + " and " + b + " drift ", b + " and " + a + " drift "})
            if (w.rfind(prefix, 0) == 0) return std::stod(w.substr(prefix.size()));
    return -1;
}

TEST(SoundSync, PlacesALongTakeWhoseClockDriftsByItsFirstSound) {
    for (const char* stem : {"FAST", "SLOW"}) {
        const std::string name = std::string(stem) + ".WAV";
        CameraPlan recorder{Camera::create("SOUND", Camera::Link::scan),
                            {{longFileOf("LONG.WAV"), T, PlacedClip::Method::timecode, std::nullopt}}};
        CameraPlan second{
            Camera::create("RECORDER 2", Camera::Link::bluetooth),
            {{longFileOf(name), std::nullopt, PlacedClip::Method::unplaced, std::string(kNoTimecode)}}};
        std::vector<CameraPlan> plans{recorder, second};
        syncBySound(plans, shoot(), longSounds());
        const PlacedClip& placed = plans[1].clips[0];
        ASSERT_EQ(placed.method, PlacedClip::Method::audio) << stem << ": " << placed.note.value_or("");
        // Measured at the start of the take, so drift that builds up later does not count as a
        // placement error.
        const double error = *placed.start - (T + testing::longScene().offset(stem, "LONG"));
        std::printf("%-8s placed %+.1f samples at 16 kHz from where the take put it\n", name.c_str(),
                    error * 16000);
        EXPECT_LT(std::fabs(error), kFrame) << stem;
        ASSERT_EQ(plans[1].warnings.size(), 1u)
            << stem << ": " << ::testing::PrintToString(plans[1].warnings);
        const std::string& warning = plans[1].warnings[0];
        EXPECT_NEAR(driftFrames(plans[1].warnings, name, "LONG.WAV"), framesOfDrift(stem), 1) << warning;
        EXPECT_NE(
            warning.find(" minutes: their clocks run at different speeds. It is placed by its first sound."),
            std::string::npos)
            << warning;
        // The drift is told to the camera whose clip was placed by sound, not to the recorder it
        // was matched with.
        EXPECT_TRUE(plans[0].warnings.empty()) << ::testing::PrintToString(plans[0].warnings);
    }
}

TEST(SoundSync, ChecksALongTakeWhoseClockDriftsWhereItStarts) {
    const auto& scene = testing::longScene();
    const struct {
        double framesOff;
        const char* warning;  // on FAST's camera besides the drift; empty for none
    } cases[] = {{0, ""}, {3, "FAST.WAV sounds 3 frames earlier than it is placed."}};
    for (const auto& c : cases) {
        std::vector<CameraPlan> plans{
            {Camera::create("SOUND", Camera::Link::scan),
             {{longFileOf("LONG.WAV"), T, PlacedClip::Method::timecode, std::nullopt}}},
            {Camera::create("RECORDER 2", Camera::Link::bluetooth),
             {{longFileOf("FAST.WAV"), T + scene.offset("FAST", "LONG") + c.framesOff * kFrame,
               PlacedClip::Method::timecode, std::nullopt}}},
            // A third placed right, so that the whole take's recorder is not the one off.
            {Camera::create("RECORDER 3", Camera::Link::bluetooth),
             {{longFileOf("SLOW.WAV"), T + scene.offset("SLOW", "LONG"), PlacedClip::Method::logged,
               std::nullopt}}}};
        syncBySound(plans, shoot(), longSounds());
        // The local named sounds hides the function sounds() from here on. Drift warnings are
        // expected in both cases, for FAST and SLOW against LONG, so placement warnings are picked
        // out by their wording and compared alone.
        std::vector<std::string> all, sounds;
        for (const CameraPlan& plan : plans)
            for (const std::string& w : plan.warnings) {
                all.push_back(w);
                if (w.find(" sounds ") != std::string::npos) sounds.push_back(w);
            }
        EXPECT_NEAR(driftFrames(all, "FAST.WAV", "LONG.WAV"), framesOfDrift("FAST"), 1)
            << ::testing::PrintToString(all);
        EXPECT_NEAR(driftFrames(all, "SLOW.WAV", "LONG.WAV"), framesOfDrift("SLOW"), 1)
            << ::testing::PrintToString(all);
        // With no shift, drift must not pass for a misplaced clip: the take is right at its start
        // and runs off later.
        if (*c.warning)
            EXPECT_EQ(sounds, std::vector<std::string>{c.warning}) << c.framesOff;
        else
            EXPECT_TRUE(sounds.empty()) << ::testing::PrintToString(sounds);
        EXPECT_EQ(plans[1].clips[0].method, PlacedClip::Method::timecode) << "a check moves nothing";
    }
}

TEST(SoundSync, LeavesALongTakeFromElsewhereNotPlaced) {
    std::vector<CameraPlan> plans{{Camera::create("SOUND", Camera::Link::scan),
                                   {{longFileOf("LONG.WAV"), T, PlacedClip::Method::timecode, std::nullopt}}},
                                  {Camera::create("RECORDER 2", Camera::Link::bluetooth),
                                   {{longFileOf("ELSEWHERE.WAV"), std::nullopt, PlacedClip::Method::unplaced,
                                     std::string(kNoTimecode)}}}};
    syncBySound(plans, shoot(), longSounds());
    EXPECT_EQ(plans[1].clips[0].method, PlacedClip::Method::unplaced);
    EXPECT_EQ(plans[1].clips[0].note, std::string(kNoTimecode) + " Its sound matches nothing placed.");
    // A search that finds nothing leaves its note on the clip and gives neither camera a warning.
    EXPECT_TRUE(plans[0].warnings.empty() && plans[1].warnings.empty());
}

TEST(SoundSync, WithoutSoundThePlansStayAsPlanned) {
    std::vector<CameraPlan> plans = recorderAnd(unplaced("B0001.MP4", 40));
    const std::vector<CameraPlan> before = plans;
    // Having no entry for a clip differs from having sound that matches nothing: the note gets no
    // added sentence, and the plans compare equal as a whole.
    syncBySound(plans, shoot(), {});
    EXPECT_EQ(plans, before);
}

TEST(SoundSync, SaysWhenTheSoundCouldNotBeRead) {
    {
        std::vector<CameraPlan> plans = recorderAnd(unplaced("JUNK.MOV", 10));
        syncBySound(plans, shoot(), sounds());
        ASSERT_TRUE(plans[1].clips[0].note);
        // What follows the colon comes from the attempt to read the file, so just the beginning is
        // fixed.
        EXPECT_EQ(plans[1].clips[0].note->rfind(std::string(kNoTimecode) + " Its sound could not be read: ", 0), 0u)
            << *plans[1].clips[0].note;
    }
    // Copied, because the map behind sounds() is shared with the other tests.
    ClipSounds heard = sounds();
    const std::string path = soundScene().file("B0001.MP4").string();
    // A reason and no signature, in place of the sound heard for this file; the reason must reach
    // the note word for word.
    heard[path] = {std::nullopt, "Its sound could not be read: The sound is damaged or cut off."};
    std::vector<CameraPlan> plans = recorderAnd(unplaced("B0001.MP4", 40));
    syncBySound(plans, shoot(), heard);
    EXPECT_EQ(plans[1].clips[0].note,
              std::string(kNoTimecode) + " Its sound could not be read: The sound is damaged or cut off.");
}

}  // namespace
}  // namespace tallyhive::SyncMap
