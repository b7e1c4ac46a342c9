// The tallyhive program on the demo shoot: the combined report, every placing method in the plan,
// the probe's records, the exported sequence and the chart.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "export/xml_dom.h"
#include "session/session_doc.h"
#include "session/session_link.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;
// Runs the built program on one generated shoot and checks its output against known placements.
// The shoot is made once per process and shared, so tests that write files use a fresh folder,
// except the first, which runs the printed export command as it stands. expectedClips() holds the
// truth for the plan in JSON, with starts in seconds after this moment; the export test then takes
// that plan as its own measure. Exit status is checked before the output in most tests, so a
// failed run shows its error text instead of a string mismatch.
constexpr double dayStart = 1772870400;  // 7 March 2026 09:00 at UTC+1, the demo's session start

// Name lookup finds this one first and stops, so the operator for Words in the enclosing namespace
// does not clash with it. The left side is taken by value, which leaves a named list unchanged and
// lets sums be chained.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Throws because ASSERT macros work only in functions that return void; the test framework reports
// the exception as a failure, with the raw output in its text.
JsonValue json(const Outcome& run) {
    std::string error;
    std::optional<JsonValue> value = parseJson(run.out, &error);
    if (!value) throw std::runtime_error("not JSON (" + error + "): " + run.out);
    return *value;
}

// What each clip of the demo is and where it belongs: its first frame, or the logged start that
// a LOGGED clip takes (the phone logs a fraction of a second late).
struct Expected {
    // The name after the logs are combined, so GIMBAL here although the card's folder is CAM C.
    const char* camera;
    const char* name;
    const char* method;
    // Absent for a clip that is not placed; the plan must then give null.
    std::optional<double> start;  // seconds after the session start
    // Null means the plan's note must be null too. For a placed clip this is the start of the
    // note, for one not placed the whole of it.
    const char* note;
};

// Eighteen rows, two of them NOT PLACED, which is where the "16 OF 18" in the other tests comes
// from. A clip added to the demo needs a row here and new counts there. The LOGGED starts include
// the phone's lag, so B001.MOV is expected at 300.2.
const std::vector<Expected>& expectedClips() {
    static const std::vector<Expected> table{
        {"CAM A", "C0001.MP4", "TIMECODE", 290.0, nullptr},
        {"CAM A", "C0002.MP4", "TIMECODE", 880.0, nullptr},
        {"CAM A", "C0003.MP4", "TIMECODE", 2390.0, nullptr},
        {"CAM B", "B001.MOV", "LOGGED", 300.2, nullptr},
        {"CAM B", "B002.MOV", "LOGGED", 900.3, nullptr},
        // Through the offset learned from B001, B002 and B004, which carry the phone's lag.
        {"CAM B", "B003.MOV", "TIMECODE + LOG", 1500.2, nullptr},
        // The link was lost 20 s in; its timecode matches it to the open recording.
        {"CAM B", "B004.MOV", "LOGGED", 2400.2, nullptr},
        {"CAM B", "B005.MOV", "NOT PLACED", std::nullopt, "No timecode found in this file."},
        {"GIMBAL", "C0101.MP4", "LOGGED", 1200.3, nullptr},
        {"GIMBAL", "C0102.MP4", "NOT PLACED", std::nullopt, "Slow & quick motion clip: place by hand."},
        {"GIMBAL", "C0103.MP4", "LOGGED", 2000.2, nullptr},
        {"GIMBAL", "C0104.MP4", "TIMECODE + LOG", 3000.25, nullptr},
        {"SOUND", "260307_001.WAV", "TIMECODE", 280.0, nullptr},
        {"SOUND", "260307_002.WAV", "TIMECODE", 870.0, nullptr},
        {"SOUND", "260307_003.WAV", "TIMECODE", 2380.0, nullptr},
        // Neither timecode nor a logged take: it heard what 260307_002.WAV heard, 1 s into it.
        {"LAV", "LAV_0001.WAV", "AUDIO", 871.0, "Its sound matches 260307_002.WAV (SOUND): onsets correlate 0."},
        // No time reference in their headers: the LTC on their second channel gives their timecode.
        {"BOOM", "F6_0001.WAV", "TIMECODE", 600.0, nullptr},
        {"BOOM", "F6_0002.WAV", "TIMECODE", 2000.0, nullptr},
    };
    return table;
}

TEST(DemoShoot, PrintsAnExportCommandThatRunsAsPrinted) {
    const std::string& printed = demoOutput();
    size_t at = printed.find("tallyhive export ");
    ASSERT_NE(at, std::string::npos) << printed;
    // Cuts the command out up to the end of its line. It has to begin with the word tallyhive,
    // which shell() replaces by the built program.
    std::string command = printed.substr(at, printed.find('\n', at) - at);

    Outcome run = shell(command);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path xml = demoShoot() / "DEMO SHOOT SYNC MAP.xml";
    // Compares the first line alone, so the export may print more after it.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Wrote " + xml.string() + ": 16 OF 18 CLIPS PLACED.");
    EXPECT_TRUE(fs::is_regular_file(xml));
    EXPECT_TRUE(fs::is_regular_file(demoShoot() / "DEMO SHOOT SYNC MAP.svg"));
}

TEST(DemoShoot, ReportsWhatTheSecondPhoneAdded) {
    Outcome run = tallyhive(std::vector<std::string>{"plan"} + demoLogs() + demoCameras());
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the whole of standard error, so an unexpected warning fails the test too. The first
    // log sets the session and the lines tell what the second changed. CAM B is not mentioned
    // because the second phone does not know it.
    EXPECT_EQ(run.err,
              "CAM A is already in this session. This log had nothing new for it.\n"
              "CAM C is already in this session. Added 2 recordings that weren't here. Renamed to GIMBAL, the newer "
              "name.\n"
              "SOUND is new to this session, with 3 timecode scans.\n"
              "LAV is new to this session.\n"
              "BOOM is new to this session, with 2 timecode scans.\n"
              "Added 2 markers.\n");
}

TEST(DemoShoot, PlanJsonPlacesEveryClipByItsMethod) {
    Outcome run = tallyhive(std::vector<std::string>{"plan", "--json"} + demoLogs() + demoCameras());
    ASSERT_EQ(run.status, 0) << run.err;
    JsonValue plans = json(run);
    ASSERT_EQ(plans.type, JsonValue::Type::array);

    std::vector<std::string> cameras;
    // Points into plans, which must therefore stay alive and unchanged until the last check.
    std::map<std::string, const JsonValue*> clips;
    std::map<std::string, std::string> cameraOf;
    for (const JsonValue& plan : plans.array) {
        EXPECT_EQ(plan.keys(), (std::vector<std::string>{"camera", "warnings", "clips"}));
        cameras.push_back(plan["camera"]["name"].string);
        // A UUID as text: 32 hex digits and four hyphens.
        EXPECT_EQ(plan["camera"]["id"].string.size(), 36u);
        for (const JsonValue& clip : plan["clips"].array) {
            EXPECT_EQ(clip.keys(), (std::vector<std::string>{"path", "url", "name", "start", "method", "note", "startTCSource",
                                                              "recorder"}));
            // Keyed by file name, so the names have to differ across cameras. A repeated name
            // would overwrite the earlier clip and show up as a wrong size below.
            clips[clip["name"].string] = &clip;
            cameraOf[clip["name"].string] = plan["camera"]["name"].string;
            EXPECT_TRUE(fs::path(clip["path"].string).is_absolute()) << clip["path"].string;
            EXPECT_EQ(fs::path(clip["path"].string).filename().string(), clip["name"].string);
        }
    }
    // Session order, whatever the order of the --camera options.
    EXPECT_EQ(cameras, (std::vector<std::string>{"CAM A", "CAM B", "GIMBAL", "SOUND", "LAV", "BOOM"}));
    ASSERT_EQ(clips.size(), expectedClips().size());

    for (const Expected& want : expectedClips()) {
        SCOPED_TRACE(want.name);
        // Checked first because indexing the map with an unknown name would insert a null pointer,
        // which the next line would follow.
        ASSERT_TRUE(clips.count(want.name));
        const JsonValue& clip = *clips[want.name];
        EXPECT_EQ(cameraOf[want.name], want.camera);
        EXPECT_EQ(clip["method"].string, want.method);
        if (want.start) {
            // JSON may write a start on a whole second without a fraction, so both kinds of number
            // are accepted.
            ASSERT_TRUE(clip["start"].type == JsonValue::Type::number || clip["start"].type == JsonValue::Type::integer);
            // A tenth of a second is two and a half frames at 25 a second, narrow enough to tell a
            // logged start of 300.2 from 300.0. The clip placed by its sound, the one placed row
            // with a note, is held to a millisecond.
            EXPECT_NEAR(clip["start"].number - dayStart, *want.start, want.note ? 0.001 : 0.1);
            // Only a clip placed by its sound says how.
            if (want.note)
                EXPECT_EQ(clip["note"].string.rfind(want.note, 0), 0u) << clip["note"].string;
            else
                EXPECT_TRUE(clip["note"].isNull());
        } else {
            EXPECT_TRUE(clip["start"].isNull());
            EXPECT_EQ(clip["note"].string, want.note);
        }
    }

    // Index 0 is CAM A and index 2 GIMBAL, by the session order checked above.
    EXPECT_TRUE(plans[0]["warnings"].array.empty());
    ASSERT_EQ(plans[2]["warnings"].array.size(), 1u);
    EXPECT_EQ(plans[2]["warnings"][0].string, "1 logged recording has no matching file.");
}

TEST(DemoShoot, PlanTextShowsTimeOfDayLengthsLabelsAndCounts) {
    // Cameras by id and in another order than the session's; relative folders from the shoot's folder.
    Outcome run = tallyhive({"plan", "Phone 2.tallyhive", "Phone 1.tallyhive", "--camera", "SOUND=SOUND", "--camera",
                         "DE30D000-0000-4000-8000-00000000000b=CAM B"},
                        demoShoot());
    ASSERT_EQ(run.status, 0) << run.err;
    // The second phone's log now sets the session, and it learnt of CAM B only from the first.
    EXPECT_EQ(run.out,
              "SOUND\n"
              "  260307_001.WAV  09:04:40:00  02:10  TIMECODE\n"
              "  260307_002.WAV  09:14:30:00  02:30  TIMECODE\n"
              "  260307_003.WAV  09:39:40:00  02:00  TIMECODE\n"
              "  3 OF 3 CLIPS PLACED\n"
              "\n"
              "CAM B\n"
              "  B001.MOV  09:05:00:05  00:45  LOGGED\n"
              "  B002.MOV  09:15:00:07  01:30  LOGGED\n"
              "  B003.MOV  09:25:00:06  00:30  TIMECODE + LOG\n"
              "  B004.MOV  09:40:00:05  01:15  LOGGED\n"
              "  B005.MOV  --:--:--:--  00:12  No timecode found in this file.\n"
              "  4 OF 5 CLIPS PLACED\n");
    // The first phone's older name for CAM C does not win.
    EXPECT_NE(run.err.find("GIMBAL is already in this session. This log had nothing new for it. Kept the name "
                           "GIMBAL, which is newer than CAM C."),
              std::string::npos)
        << run.err;
}

TEST(DemoShoot, ExportPutsEveryPlacedClipWhereThePlanPutIt) {
    // The plan is made from the same logs and cards as the export, so any difference between the
    // two comes from writing the sequence.
    Outcome plan = tallyhive(std::vector<std::string>{"plan", "--json"} + demoLogs() + demoCameras());
    ASSERT_EQ(plan.status, 0) << plan.err;
    const fs::path out = freshFolder("export") / "sequence.xml";
    Outcome run = tallyhive(std::vector<std::string>{"export"} + demoLogs() + demoCameras() + std::vector<std::string>{"-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote " + out.string() + ": 16 OF 18 CLIPS PLACED."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 clips were not placed"), std::string::npos) << run.out;

    std::string error;
    std::optional<testing_xml::Element> root = testing_xml::parse(readFile(out), &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->name, "xmeml");
    const testing_xml::Element* sequence = root->child("sequence");
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->childText("name"), "DEMO SHOOT SYNC MAP");

    // Frame 0 is the session start (no clip starts earlier), at 25 frames a second.
    std::map<std::string, std::vector<long>> itemStarts;
    // One clip gives several items, one for the picture and one per sound channel, so the starts
    // are collected in a list by name. A CAM A clip with four channels gives five.
    for (const testing_xml::Element* item : sequence->descendants("clipitem"))
        itemStarts[*item->childText("name")].push_back(std::stol(*item->childText("start")));
    // The loop's range refers to a member of the temporary that json() returns, which keeps the
    // whole value alive until the loop ends.
    for (const JsonValue& camera : json(plan).array) {
        for (const JsonValue& clip : camera["clips"].array) {
            SCOPED_TRACE(clip["name"].string);
            if (clip["start"].isNull()) {
                // A clip the plan could not place must be absent from the sequence, not put at
                // frame 0.
                EXPECT_FALSE(itemStarts.count(clip["name"].string));
                continue;
            }
            ASSERT_TRUE(itemStarts.count(clip["name"].string));
            // For B001.MOV, 300.2 seconds times 25 is frame 7505. Rounding is needed because the
            // difference of two large doubles may fall just below the whole frame.
            long frame = std::lround((clip["start"].number - dayStart) * 25);
            // Picture and sound items of a clip must share the start, or they would be out of step
            // in the editor.
            for (long start : itemStarts[clip["name"].string]) EXPECT_EQ(start, frame);
        }
    }
    // Video and audio items of every placed clip: 10 movies with their channels, 5 stereo sound
    // files and the lavalier's mono one.
    EXPECT_EQ(sequence->descendants("clipitem").size(), 3u * 5 + 4u * 3 + 3u * 3 + 5u * 2 + 1u);
    std::vector<const testing_xml::Element*> markers = sequence->descendants("marker");
    // One marker from the first phone and the two the second one added.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0]->childText("name"), "SCENE 1 / TAKE 1");
    // Frame 7375 at 25 a second is 295 seconds, or 09:04:55.
    EXPECT_EQ(markers[0]->childText("in"), "7375");
}

TEST(DemoShoot, TheLavalierIsPlacedByItsSoundUnlessSoundIsLeftOut) {
    // SOUND has to be among the cameras: LAV_0001.WAV has no time of its own and gets one by
    // matching a recording there.
    const std::vector<std::string> words{"plan", "Phone 1.tallyhive", "Phone 2.tallyhive", "--camera", "SOUND=SOUND",
                                         "--camera", "LAV=LAV"};
    Outcome heard = tallyhive(words, demoShoot());
    ASSERT_EQ(heard.status, 0) << heard.err;
    // 260307_002.WAV starts at 09:14:30:00 and the lavalier's file one second into it, hence
    // 09:14:31:00.
    EXPECT_NE(heard.out.find("LAV\n"
                             "  LAV_0001.WAV  09:14:31:00  00:03  AUDIO. Its sound matches 260307_002.WAV (SOUND): "
                             "onsets correlate 0."),
              std::string::npos)
        << heard.out;
    EXPECT_NE(heard.out.find("over 3 seconds.\n  1 OF 1 CLIP PLACED\n"), std::string::npos) << heard.out;

    // The same words with sound matching turned off. The clip then falls back to the reason it has
    // no timecode, which shows that sound alone placed it above.
    Outcome deaf = tallyhive(words + std::vector<std::string>{"--no-audio"}, demoShoot());
    ASSERT_EQ(deaf.status, 0) << deaf.err;
    EXPECT_NE(deaf.out.find("LAV\n"
                            "  LAV_0001.WAV  --:--:--:--  00:03  No timecode found in this file.\n"
                            "  0 OF 1 CLIP PLACED\n"),
              std::string::npos)
        << deaf.out;
}

TEST(DemoShoot, ChartSvgIsAPictureOfTheLanesAndRendersHeadless) {
    const fs::path svg = freshFolder("chart") / "chart.svg";
    Outcome run = tallyhive(std::vector<std::string>{"plan"} + demoLogs() + demoCameras() + std::vector<std::string>{"--svg", svg.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    std::optional<testing_xml::Element> root = testing_xml::parse(readFile(svg), &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->name, "svg");
    std::vector<std::string> texts;
    for (const testing_xml::Element* text : root->descendants("text")) texts.push_back(text->text);
    // Text in document order: the lanes in session order, the two ends of the time axis, then the
    // label on the clip placed by its sound. Reordering the drawing code changes this list even if
    // the picture looks the same.
    EXPECT_EQ(texts, (std::vector<std::string>{"CAM A", "CAM B", "GIMBAL", "SOUND", "LAV", "BOOM", "09:00:00:00", "09:56:00:00",
                                               "AUDIO"}));

    const fs::path png = svg.parent_path() / "chart.png";
    // A second program has to accept the chart, which catches a file that parses as XML but cannot
    // be drawn. The quotes keep paths with spaces in one piece.
    Outcome render = shell("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'");
    ASSERT_EQ(render.status, 0) << render.err;
    // A PNG file begins with a byte that is not text, followed by these three letters.
    EXPECT_EQ(readFile(png).substr(1, 3), "PNG");
}

TEST(DemoShoot, ProbeJsonHoldsWhatEachReaderFound) {
    Outcome run = tallyhive({"probe", "--json", "CAM A", "CAM B", "CAM C", "SOUND"}, demoShoot());
    ASSERT_EQ(run.status, 0) << run.err;
    JsonValue clips = json(run);
    // Three clips from CAM A, five from CAM B, four from CAM C and three from SOUND.
    ASSERT_EQ(clips.array.size(), 15u);
    const std::vector<std::string> keys{"path", "url", "name", "duration", "frames", "rate", "startTC", "startTCSeconds",
                                        "created", "model", "serial", "width", "height", "audioChannels",
                                        "slowMotion", "audioOnly", "sampleRate", "startTCSource", "ltc", "soundNote",
                                        "recorder", "variableFrames", "setFiles"};
    std::map<std::string, const JsonValue*> byName;
    for (const JsonValue& clip : clips.array) {
        // The keys are the same whichever reader handled the file; what a reader did not find is
        // null or an empty value, not a missing key.
        EXPECT_EQ(clip.keys(), keys);
        byName[clip["name"].string] = &clip;
    }
    // The folders were given relative to the shoot, yet the path comes out absolute.
    EXPECT_EQ(clips[0]["path"].string, (demoShoot() / "CAM A/PRIVATE/M4ROOT/CLIP/C0001.MP4").string());

    const JsonValue& sony = *byName["C0001.MP4"];  // from its sidecar
    EXPECT_EQ(sony["model"].string, "ILME-FX6V");
    EXPECT_EQ(sony["serial"].string, "0012345");
    EXPECT_EQ(sony["width"].integer, 3840);
    EXPECT_EQ(sony["audioChannels"].integer, 4);
    // 1250 frames at 25 a second make 50 seconds.
    EXPECT_EQ(sony["frames"].integer, 1250);
    // The timecode as recorded. It lies 3.48 seconds after the 09:04:50:00 where the plan puts the
    // clip, so the probe reports the camera's own clock, uncorrected.
    EXPECT_EQ(sony["startTC"].string, "09:04:53:12");
    EXPECT_FALSE(sony["rate"]["ntsc"].boolean);
    EXPECT_EQ(sony["rate"]["timebase"].integer, 25);
    EXPECT_TRUE(byName["C0102.MP4"]->operator[]("slowMotion").boolean);

    const JsonValue& movie = *byName["B004.MOV"];  // from its container
    EXPECT_DOUBLE_EQ(movie["duration"].number, 75.0);
    EXPECT_EQ(movie["startTC"].string, "09:39:47:10");
    // The container stores its creation time in whole seconds, so 2387.4 seconds after the session
    // start becomes 2387. The timecode above keeps the fraction: 09:39:47:10 is the same moment,
    // with 10 of 25 frames for the 0.4.
    EXPECT_DOUBLE_EQ(movie["created"].number, std::floor(dayStart + 2400 - 12.6));
    // A model that is not known is an empty string, while a timecode that is not found is null.
    EXPECT_EQ(movie["model"].string, "");
    EXPECT_TRUE(byName["B005.MOV"]->operator[]("startTC").isNull());

    const JsonValue& wav = *byName["260307_001.WAV"];  // from its header
    EXPECT_TRUE(wav["audioOnly"].boolean);
    // A sound file has no frames, so rate and frame timecode are null and the frame count is 0.
    // Its start is given in seconds alone.
    EXPECT_TRUE(wav["rate"].isNull());
    EXPECT_TRUE(wav["startTC"].isNull());
    EXPECT_EQ(wav["frames"].integer, 0);
    // The recorder's clock reads 0.8 seconds more than the 280 at which the plan places the file.
    EXPECT_NEAR(wav["startTCSeconds"].number, 9 * 3600 + 280.8, 1e-6);
    EXPECT_DOUBLE_EQ(wav["duration"].number, 130.0);
    EXPECT_EQ(wav["sampleRate"].integer, 48000);
}

TEST(DemoShoot, ProbeSaysWhereEachStartTimecodeCameFrom) {
    Outcome run = tallyhive({"probe", "--json", "CAM A/PRIVATE/M4ROOT/CLIP/C0001.MP4", "CAM B/B001.MOV", "CAM B/B005.MOV",
                             "SOUND/260307_001.WAV", "BOOM"},
                            demoShoot());
    ASSERT_EQ(run.status, 0) << run.err;
    JsonValue clips = json(run);
    // Four files named one by one and the two in the BOOM folder.
    ASSERT_EQ(clips.array.size(), 6u);
    std::map<std::string, const JsonValue*> byName;
    for (const JsonValue& clip : clips.array) byName[clip["name"].string] = &clip;
    EXPECT_EQ((*byName["C0001.MP4"])["startTCSource"].string, "sidecar");
    EXPECT_EQ((*byName["B001.MOV"])["startTCSource"].string, "container");
    // B005.MOV has no timecode from anywhere, so there is no source to name.
    EXPECT_TRUE((*byName["B005.MOV"])["startTCSource"].isNull());
    EXPECT_TRUE((*byName["B005.MOV"])["ltc"].isNull());
    EXPECT_EQ((*byName["260307_001.WAV"])["startTCSource"].string, "bwf");

    // The boom recorder's LTC box runs 1.96 s behind local time; F6_0001 starts 600 s after 09:00.
    const JsonValue& boom = *byName["F6_0001.WAV"];
    EXPECT_EQ(boom["startTCSource"].string, "ltc");
    EXPECT_EQ(boom["ltc"]["channel"].integer, 2);
    // 600 seconds less 1.96 is 598.04, which is 09:09:58 and 0.04 seconds, one frame at 25 a
    // second.
    EXPECT_EQ(boom["ltc"]["startTC"].string, "09:09:58:01");
    EXPECT_EQ(boom["ltc"]["rate"]["timebase"].integer, 25);
    EXPECT_FALSE(boom["ltc"]["rate"]["ntsc"].boolean);
    // The same start in seconds since midnight, where the frame timecode above counts in steps of
    // 0.04.
    EXPECT_NEAR(boom["startTCSeconds"].number, 9 * 3600 + 600 - 1.96, 0.001);
    EXPECT_EQ(boom["startTC"].string, "09:09:58:01") << "the start it is placed by";

    Outcome table = tallyhive({"probe", "BOOM"}, demoShoot());
    ASSERT_EQ(table.status, 0) << table.err;
    // The table names the channel as well, so a reader can tell this timecode from one in a
    // header.
    EXPECT_NE(table.out.find("09:09:58:01  LTC ch 2"), std::string::npos) << table.out;
}

TEST(DemoShoot, PlanTextSaysAClipWasPlacedByItsLtc) {
    Outcome run = tallyhive(std::vector<std::string>{"plan"} + demoLogs() + demoCameras());
    ASSERT_EQ(run.status, 0) << run.err;
    // The plan shows 09:10:00:00 although the LTC reads 09:09:58:01: the 1.96 seconds the box runs
    // behind are corrected before the clip is placed.
    EXPECT_NE(run.out.find("F6_0001.WAV  09:10:00:00  00:40  TIMECODE from LTC ch 2"), std::string::npos) << run.out;
}

TEST(DemoShoot, ProbeReadsOneFileAsTheScanDoesAndPrintsATable) {
    Outcome run = tallyhive({"probe", "CAM A/PRIVATE/M4ROOT/CLIP/C0002.MP4", "SOUND/260307_002.WAV"}, demoShoot());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    // Splits the output at its line breaks. Stepping past the end relies on the last line ending
    // with one too.
    for (size_t at = 0; at < run.out.size();) {
        size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end + 1;
    }
    // The heading and one line for each of the two files.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("NAME ")) << lines[0];
    for (const char* column : {"LENGTH", "RATE", "START", "CREATED", "MODEL / SERIAL", "SIZE", "CHANNELS", "AUDIO ONLY"})
        EXPECT_NE(lines[0].find(column), std::string::npos) << column;
    // The sidecar, not the container, tells the model: the file was read as a scan reads it.
    EXPECT_NE(lines[1].find("ILME-FX6V 0012345"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("120.00 s"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("48000 Hz"), std::string::npos) << lines[2];
    // Shown in hundredths of a second, not frames, because a sound file has no frame rate.
    EXPECT_NE(lines[2].find("09:14:30.80"), std::string::npos) << lines[2];
    // Sound only, and no slate: the demo's recorder writes none.
    EXPECT_TRUE(lines[2].ends_with("yes         -      -     -     -")) << lines[2];
}

TEST(DemoShoot, MergeSaysWhichPhonesFinalLogTheLaptopDidNotGet) {
    // The desk's copy as a host saves it when it stopped waiting for one phone's final log.
    SessionDoc saved = SessionDoc::decode(readFile(demoLogs()[0]));
    // Added to a decoded copy that is saved elsewhere, so the shared demo log stays as the other
    // tests expect it.
    saved.missingLogs.push_back(MissingLog{"ANNA", "1A2B", true, saved.startedAt + 600});
    const fs::path folder = freshFolder("merge missing");
    writeFile(folder / "desk.tallyhive", saved.encoded());
    Outcome run = tallyhive({"merge", (folder / "desk.tallyhive").string(), demoLogs()[1], "-o", (folder / "all.tallyhive").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("The laptop that saved this log did not get the final log of ANNA, so it may miss what that "
                           "phone logged last. Combine it with ANNA's own log (DOWNLOAD LOG on the phone page) if you have not."),
              std::string::npos)
        << run.err;
    // Merging in the second phone's log does not remove the record of the missing one.
    EXPECT_EQ(SessionDoc::decode(readFile(folder / "all.tallyhive")).missingLogs, saved.missingLogs) << "kept as it happened";
}

TEST(DemoShoot, MergeWritesTheCombinedLogToAFileAFolderOrStandardOutput) {
    // The expected result is built here with the same merge the program should do, in the same
    // order: the first log is the base and the second is added to it.
    SessionDoc expected = SessionDoc::decode(readFile(demoLogs()[0]));
    expected.merge(SessionDoc::decode(readFile(demoLogs()[1])));

    const fs::path folder = freshFolder("merge");
    Outcome toFile = tallyhive(std::vector<std::string>{"merge"} + demoLogs() + std::vector<std::string>{"-o", (folder / "all.tallyhive").string()});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(SessionDoc::decode(readFile(folder / "all.tallyhive")), expected);
    // Compares bytes as well as content, so the same session has to be encoded in the same way
    // each time.
    EXPECT_EQ(readFile(folder / "all.tallyhive"), expected.encoded());
    EXPECT_NE(toFile.err.find("Renamed to GIMBAL, the newer name."), std::string::npos);
    // With a file as output the summary goes to standard output and the notes on what was merged
    // to standard error.
    EXPECT_EQ(toFile.out, "Combined 2 logs of \u201CDEMO SHOOT\u201D into " + (folder / "all.tallyhive").string() + ".\n");

    // Given a folder, the program names the file after the session.
    Outcome toFolder = tallyhive(std::vector<std::string>{"merge"} + demoLogs() + std::vector<std::string>{"--output", folder.string()});
    ASSERT_EQ(toFolder.status, 0) << toFolder.err;
    EXPECT_EQ(readFile(folder / "DEMO SHOOT.tallyhive"), expected.encoded());

    // With "-" the log itself takes standard output, so the summary has to move to standard error.
    // Otherwise it would end up inside the log.
    Outcome toStdout = tallyhive(std::vector<std::string>{"merge", "-o", "-"} + demoLogs());
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected.encoded());
    EXPECT_NE(toStdout.err.find("Combined 2 logs"), std::string::npos);
}

TEST(DemoShoot, ExportToStandardOutputKeepsMessagesOnStandardError) {
    Outcome run = tallyhive(std::vector<std::string>{"export", "-o", "-"} + demoLogs() + demoCameras());
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard output must begin with the XML declaration, since a message before it would make
    // the document invalid.
    EXPECT_TRUE(run.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>")) << run.out.substr(0, 80);
    EXPECT_TRUE(testing_xml::parse(run.out));
    // There is no file to name here, so the message speaks of the sync map instead.
    EXPECT_NE(run.err.find("Wrote the sync map: 16 OF 18 CLIPS PLACED."), std::string::npos) << run.err;
}

TEST(DemoShoot, LinkIsTheSessionsJoinLinkToThePageTheDeskServes) {
    Outcome run = tallyhive({"link", demoLogs()[0], "--host", "192.168.1.20:8443"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Drops the line break at the end, which is not part of the link.
    const std::optional<SessionLink> read = SessionLink::read(run.out.substr(0, run.out.size() - 1));
    ASSERT_TRUE(read && read->secret) << run.out;
    // The secret is taken from the printed link itself. Building the link again from the log and
    // that secret then checks the rest of it.
    const SessionLink session(SessionDoc::decode(readFile(demoLogs()[0])), read->secret);
    EXPECT_EQ(run.out, session.url("https://192.168.1.20:8443") + "\n") << "the link alone, for a script";
    EXPECT_EQ(run.err, "Phones join \u201CDEMO SHOOT\u201D with this link, to the page Tallyhive Desk serves at "
                       "https://192.168.1.20:8443 while it hosts the session:\n");
}

TEST(DemoShoot, RefusesAFolderThatIsNotEmptyOrNoFolder) {
    // The demo shoot's own folder serves as the one that is not empty; the program must refuse it
    // before writing, since other tests still read it.
    Outcome run = tallyhive({"demo", demoShoot().string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "The folder " + demoShoot().string() + " is not empty; give a new folder for the demo shoot.\n");

    const fs::path file = freshFolder("demo on a file") / "taken";
    // A plain file stands where the folder should go, so creating the folder fails and the
    // system's own reason appears in the message.
    writeFile(file, "");
    run = tallyhive({"demo", file.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Could not write the demo shoot to " + file.string() + ": Not a directory.\n");
    EXPECT_EQ(readFile(file), "");
}

TEST(DemoShoot, ShowsScanProgressOnATerminalOnly) {
    // script(1) gives the program a terminal; what it prints comes back on our standard output.
    std::string plan = std::string(TALLYHIVE_CLI) + " plan";
    for (const std::string& word : demoLogs()) plan += " '" + word + "'";
    // The JSON is thrown away, which leaves the progress on standard error as what reaches the
    // terminal. The paths are in single quotes because the whole command is put in double quotes
    // for script below.
    plan += " --camera 'CAM B=" + (demoShoot() / "CAM B").string() + "' --json >/dev/null";
    // The -e option passes on the exit status of the program; without it the check below would see
    // that of script.
    Outcome run = shell("script -qec \"" + plan + "\" /dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\rCAM B: 0 of 5 files read"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\rCAM B: 5 of 5 files read"), std::string::npos) << run.out;
    // "CAM B: 5 of 5 files read" has 24 characters, so 24 spaces cover it and the return puts the
    // cursor back at the start of the line.
    EXPECT_TRUE(run.out.ends_with(std::string(24, ' ') + "\r")) << "wiped at the end";
}

TEST(DemoShoot, IsSmallOnDisk) {
    // The sound files are sparse but for a few seconds of sound and the boom recorder's first second
    // of LTC, and the movies share one stored frame.
    Outcome run = shell("du -sk '" + demoShoot().string() + "' | cut -f1");
    ASSERT_EQ(run.status, 0);
    // du counts the blocks in use, not the file lengths, so the holes in sparse files cost nothing
    // here. Writing those files out in full would break the limit of 2.5 MiB.
    EXPECT_LT(std::stoul(run.out), 2560u) << "KiB on disk";
}

}  // namespace
}  // namespace tallyhive::testing
