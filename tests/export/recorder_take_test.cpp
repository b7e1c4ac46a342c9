// What a sound recorder wrote of a take (scene, take, roll, circled, note, track names, its timecode
// rate) in each writer's own place for it, on the colour shoot.

#include <gtest/gtest.h>

#include <simdjson.h>

#include "colour_shoot.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "mlt_reader.h"
#include "otio_reader.h"
#include "support/scratch_folder.h"
#include "xmeml_check.h"
#include "xml_dom.h"

#include <map>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

const ShootCase kShoot{"at_25", {25, false}};

RecorderMeta circledTake() {
    RecorderMeta take;
    take.project = "COLOUR";
    take.scene = "12A";
    take.take = "3";
    take.tape = "DAY01";
    take.circled = true;
    take.note = "plane <overhead> & dog";
    take.trackNames = {"BOOM"};
    take.timecodeRate = FrameRate{30, true};
    take.dropFrame = true;
    return take;
}

// The colour shoot with its first sound file's recorder saying `take`; the file's path through `path`.
std::vector<CameraPlan> withTake(const RecorderMeta& take, std::string& path) {
    std::vector<CameraPlan> plans = colourShoot(kShoot).plans;
    for (CameraPlan& plan : plans)
        for (PlacedClip& clip : plan.clips)
            if (clip.file.audioOnly && clip.start && path.empty()) {
                clip.file.recorder = take;
                path = clip.file.url;
            }
    return plans;
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

TEST(RecorderTake, XmemlLogsTheTakeAndNamesTheRollOnTheRecordersTimecode) {
    std::string path;
    const std::vector<CameraPlan> plans = withTake(circledTake(), path);
    ASSERT_FALSE(path.empty()) << "the colour shoot has a placed sound file";
    const std::string text = PremiereXML::exportSequence(colourShoot(kShoot).doc, plans);
    const testing_xml::Element root =
        PremiereXML::xmeml_check::verified(text, colourShoot(kShoot).doc, plans);

    int logged = 0;
    for (const testing_xml::Element* item : root.descendants("clipitem")) {
        const testing_xml::Element* log = item->child("logginginfo");
        if (item->childText("name") != fileName(path)) {
            EXPECT_FALSE(log) << "only the take the recorder described is logged";
            continue;
        }
        ASSERT_TRUE(log);
        ++logged;
        EXPECT_EQ(log->childText("scene"), "12A");
        EXPECT_EQ(log->childText("shottake"), "3");
        EXPECT_EQ(log->childText("description"), "plane <overhead> & dog");
        EXPECT_EQ(log->childText("good"), "TRUE");
        EXPECT_EQ(log->childText("lognote"), "Tape DAY01");
    }
    EXPECT_EQ(logged, 1) << "a mono sound file has one clip item";

    bool described = false;
    for (const testing_xml::Element* file : root.descendants("file")) {
        if (file->childText("name") != fileName(path)) continue;
        const testing_xml::Element* timecode = file->child("timecode");
        ASSERT_TRUE(timecode);
        described = true;
        // The reel is the lane's name, which multicam tools group by; the roll is in the logging info.
        std::string lane;
        for (const CameraPlan& plan : plans)
            for (const PlacedClip& clip : plan.clips)
                if (clip.file.url == path) lane = plan.camera.name;
        ASSERT_TRUE(timecode->child("reel"));
        EXPECT_EQ(timecode->child("reel")->childText("name"), lane);
        EXPECT_EQ(timecode->childText("displayformat"), "DF") << "the recorder's rate, not the sequence's";
        EXPECT_EQ(timecode->child("rate")->childText("timebase"), "30");
        EXPECT_EQ(timecode->child("rate")->childText("ntsc"), "TRUE");
        ClipFile sound;
        for (const CameraPlan& plan : plans)
            for (const PlacedClip& clip : plan.clips)
                if (clip.file.url == path) sound = clip.file;
        ASSERT_TRUE(sound.recorderTimecode());
        EXPECT_EQ(timecode->childText("string"), sound.recorderTimecode()->string());
    }
    EXPECT_TRUE(described);
}

TEST(RecorderTake, OtioKeepsTheTakeInTheClipsMetadata) {
    std::string path;
    const std::vector<CameraPlan> plans = withTake(circledTake(), path);
    const std::string text = OtioJson::exportTimeline(colourShoot(kShoot).doc, plans);
    std::string error;
    ASSERT_TRUE(testing_otio::read(text, colourShoot(kShoot).doc.fps.fps(), &error)) << error;

    simdjson::dom::parser parser;
    simdjson::dom::element timeline = parser.parse(text);
    int found = 0;
    for (simdjson::dom::element track : timeline["tracks"]["children"].get_array())
        for (simdjson::dom::element item : track["children"].get_array()) {
            if (std::string_view(item["OTIO_SCHEMA"].get_string().value()) != "Clip.2") continue;
            simdjson::dom::object metadata = item["metadata"].get_object();
            if (std::string_view(item["name"].get_string().value()) != fileName(path)) {
                EXPECT_TRUE(metadata["tallyhive"].error()) << "only the take the recorder described";
                continue;
            }
            ++found;
            simdjson::dom::element take = metadata["tallyhive"];
            EXPECT_EQ(std::string_view(take["scene"].get_string().value()), "12A");
            EXPECT_EQ(std::string_view(take["take"].get_string().value()), "3");
            EXPECT_EQ(std::string_view(take["tape"].get_string().value()), "DAY01");
            EXPECT_TRUE(take["circled"].get_bool().value());
            EXPECT_EQ(std::string_view(take["note"].get_string().value()), "plane <overhead> & dog");
            EXPECT_EQ(std::string_view(take["tracks"].at(0).get_string().value()), "BOOM");
        }
    EXPECT_EQ(found, 1);
}

TEST(RecorderTake, MltKeepsTheTakeOnTheSoundFilesProducer) {
    std::string path;
    const std::vector<CameraPlan> plans = withTake(circledTake(), path);
    const std::string text = MltXml::exportProject(colourShoot(kShoot).doc, plans);
    std::string error;
    ASSERT_TRUE(testing_mlt::read(text, &error)) << error;
    std::optional<testing_xml::Element> root = testing_xml::parse(text);
    ASSERT_TRUE(root);
    std::map<std::string, std::string> properties;
    for (const testing_xml::Element* producer : root->descendants("producer")) {
        std::map<std::string, std::string> these;
        for (const testing_xml::Element* property : producer->childrenNamed("property"))
            these[property->attribute("name").value_or("")] = property->text;
        if (these["resource"] == path)
            properties = these;
        else
            EXPECT_FALSE(these.count("tallyhive:scene") || these.count("shotcut:comment"))
                << these["resource"];
    }
    ASSERT_FALSE(properties.empty());
    EXPECT_EQ(properties["tallyhive:project"], "COLOUR");
    EXPECT_EQ(properties["tallyhive:scene"], "12A");
    EXPECT_EQ(properties["tallyhive:take"], "3");
    EXPECT_EQ(properties["tallyhive:tape"], "DAY01");
    EXPECT_EQ(properties["tallyhive:circled"], "1");
    EXPECT_EQ(properties["tallyhive:note"], "plane <overhead> & dog");
    EXPECT_EQ(properties["tallyhive:tracks"], "BOOM");
    // Shotcut shows a producer's comment in the clip's properties.
    EXPECT_EQ(properties["shotcut:comment"], "SC 12A / TK 3 / CIRCLED / TAPE DAY01: plane <overhead> & dog");
}

// A recorder's file set of three mono files, and a plain file after it on the same card.
struct SetShoot {
    SessionDoc doc;
    std::vector<CameraPlan> plans;

    SetShoot() {
        doc.name = "SPLIT";
        doc.fps = FrameRate{25, false};
        doc.startedAt = 1700000000.0;
        doc.zone = 0;
        ClipFile set{"/card/SOUND/T01_1.WAV", 10, 0};
        set.audioOnly = true;
        set.audioChannels = 3;
        set.startTCSeconds = 36000;
        set.setFiles = {"/card/SOUND/T01_1.WAV", "/card/SOUND/T01_2.WAV", "/card/SOUND/T01_3.WAV"};
        set.recorder.trackNames = {"BOOM", "LAV1", ""};
        ClipFile plain{"/card/SOUND/T02.WAV", 5, 0};
        plain.audioOnly = true;
        plain.audioChannels = 2;
        CameraPlan sound{Camera::create("SOUND", Camera::Link::scan),
                         {{set, doc.startedAt + 2, PlacedClip::Method::timecode, std::nullopt},
                          {plain, doc.startedAt + 20, PlacedClip::Method::timecode, std::nullopt}}};
        plans = {sound};
    }
};

TEST(RecorderTake, AFileSetIsOneClipWhoseChannelsAreItsFiles) {
    const SetShoot shoot;
    // xmeml: one clip item per channel on the lane's mono tracks, each of its own file.
    const std::string xmeml = PremiereXML::exportSequence(shoot.doc, shoot.plans);
    PremiereXML::xmeml_check::verified(xmeml, shoot.doc, shoot.plans);

    // OpenTimelineIO and MLT: the first file on the lane's sound track, each other one on a track
    // named by the recorder's name for its channel.
    std::string error;
    std::optional<testing_otio::Timeline> timeline =
        testing_otio::read(OtioJson::exportTimeline(shoot.doc, shoot.plans), 25, &error);
    ASSERT_TRUE(timeline) << error;
    std::vector<std::pair<std::string, std::vector<std::string>>> tracks;
    for (const testing_otio::Track& track : timeline->tracks) {
        std::vector<std::string> files;
        for (const testing_otio::Clip& clip : track.clips) files.push_back(fileName(clip.path));
        tracks.emplace_back(track.name, files);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"SOUND", {"T01_1.WAV", "T02.WAV"}}, {"SOUND LAV1", {"T01_2.WAV"}}, {"SOUND ch 3", {"T01_3.WAV"}}};
    EXPECT_EQ(tracks, expected);

    std::optional<testing_mlt::Project> project = testing_mlt::read(MltXml::exportProject(shoot.doc, shoot.plans), &error);
    ASSERT_TRUE(project) << error;
    tracks.clear();
    for (const testing_mlt::Track& track : project->tracks) {
        if (track.name.empty()) continue;  // the background
        std::vector<std::string> files;
        for (const testing_mlt::Entry& entry : track.entries) files.push_back(fileName(entry.resource));
        tracks.emplace_back(track.name, files);
    }
    EXPECT_EQ(tracks, expected);
    EXPECT_EQ(project->producers, 4u) << "one producer per file";
    for (const testing_mlt::Track& track : project->tracks)
        for (const testing_mlt::Entry& entry : track.entries)
            if (fileName(entry.resource).rfind("T01_", 0) == 0) {
                EXPECT_EQ(entry.start, 50) << "every file of the set where the set is";
                EXPECT_EQ(entry.length, 250);
            }
}

}  // namespace
}  // namespace tallyhive::testing
