// The MLT and OpenTimelineIO writers on small hand-made plans: text that no file format likes still
// gives documents real parsers read, every placed clip is written whatever placed it, and the format
// follows the name asked for or the file's extension.

#include <gtest/gtest.h>

#include "colour_shoot.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/sequence_format.h"
#include "mlt_reader.h"
#include "otio_reader.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"

#include <fstream>

namespace tallyhive {
namespace {

namespace fs = std::filesystem;

constexpr double T = 1700000000.0;  // 22:13:20 UTC, a whole second

SessionDoc session(std::string name, FrameRate fps = FrameRate::pal) {
    SessionDoc doc;
    doc.name = std::move(name);
    doc.fps = fps;
    doc.startedAt = T;
    doc.zone = 0;
    return doc;
}

ClipFile movie(std::string url, double duration, FrameRate rate = FrameRate::pal) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = duration;
    file.frames = roundHalfAway(duration * rate.fps());
    file.rate = rate;
    file.startTC = Timecode{22, 13, 25, 0, false};
    file.width = 1280;
    file.height = 720;
    return file;
}

CameraPlan planOf(std::string camera, std::vector<std::pair<ClipFile, double>> clips,
                  PlacedClip::Method method = PlacedClip::Method::timecode) {
    CameraPlan plan{Camera::create(std::move(camera), Camera::Link::bluetooth), {}};
    for (auto& [file, start] : clips) plan.clips.push_back({file, T + start, method, std::nullopt});
    return plan;
}

void save(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

struct Awkward {
    const char* why;
    std::string text;
};

const Awkward kAwkward[] = {
    {"markup", "Take <1> & \"2\" 'three'"},
    {"a JSON escape and slashes", "C:\\cards\\A / B \"quoted\""},
    {"control characters", std::string("bell\x07 escape\x1B[31m tab\t line\nbreak\r") + '\0' + "nul"},
    {"broken UTF-8", "caf\xE9 \xC3 \xF0\x9F\x98 \xED\xA0\x80 \xEF\xBF\xBE end"},
    {"non-ASCII", "Kamera Ö · 撮影 🎬"},
};

TEST(EditorFormats, AwkwardTextStillParses) {
    const fs::path folder = testing::freshFolder("awkward");
    for (const Awkward& row : kAwkward) {
        SCOPED_TRACE(row.why);
        SessionDoc doc = session(row.text);
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T + 3, std::nullopt, std::nullopt, row.text));
        const std::string path = "/media/" + row.text + "/" + row.text + ".MOV";
        std::vector<CameraPlan> plans{planOf(row.text, {{movie(path, 4), 1.5}})};

        const std::string mlt = MltXml::exportProject(doc, plans);
        save(folder / "awkward.mlt", mlt);
        EXPECT_EQ(testing::runCommand("xmllint --noout " + testing::shellWord((folder / "awkward.mlt").string()) +
                                      " 2>/dev/null"),
                  0);
        std::string error;
        std::optional<testing_mlt::Project> project = testing_mlt::read(mlt, &error);
        ASSERT_TRUE(project) << error;
        ASSERT_EQ(project->markers.size(), 1u);
        EXPECT_EQ(project->markers[0].frame, 75);

        const std::string otio = OtioJson::exportTimeline(doc, plans);
        save(folder / "awkward.otio", otio);
        EXPECT_EQ(testing::runCommand("python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' " +
                                      testing::shellWord((folder / "awkward.otio").string())),
                  0);
        std::optional<testing_otio::Timeline> timeline = testing_otio::read(otio, 25, &error);
        ASSERT_TRUE(timeline) << error;
        ASSERT_FALSE(timeline->tracks.empty());
        ASSERT_EQ(timeline->tracks[0].clips.size(), 1u);
        // The URL keeps the path's every byte.
        EXPECT_EQ(timeline->tracks[0].clips[0].path, path);
        EXPECT_EQ(timeline->tracks[0].clips[0].start, 38);  // 37.5 rounds up
    }
}

TEST(EditorFormats, EveryPlacedClipIsWrittenWhateverPlacedIt) {
    for (PlacedClip::Method method : {PlacedClip::Method::timecode, PlacedClip::Method::logged,
                                      PlacedClip::Method::learned, PlacedClip::Method::audio}) {
        SCOPED_TRACE(std::string(PlacedClip::label(method)));
        SessionDoc doc = session("ANY");
        std::vector<CameraPlan> plans{planOf("A", {{movie("/m/A001.MOV", 2), 0.5}}, method)};
        std::string error;
        auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, plans), 25, &error);
        ASSERT_TRUE(timeline) << error;
        ASSERT_EQ(timeline->tracks.size(), 2u);
        ASSERT_EQ(timeline->tracks[0].clips.size(), 1u);
        EXPECT_EQ(timeline->tracks[0].clips[0].start, 13);
        auto project = testing_mlt::read(MltXml::exportProject(doc, plans), &error);
        ASSERT_TRUE(project) << error;
        ASSERT_EQ(project->tracks.size(), 3u);  // the background, a picture and a sound track
        ASSERT_EQ(project->tracks[1].entries.size(), 1u);
        EXPECT_EQ(project->tracks[1].entries[0].start, 13);
    }
}

TEST(EditorFormats, TracksOfOneCameraAndRatesOfTheirOwn) {
    // Two overlapping clips of one camera open a second track; a 50 fps clip on a 25 fps sequence keeps
    // its own rate for its media and the sequence's on the timeline; a sound file goes on sound only.
    SessionDoc doc = session("MIXED");
    ClipFile fast = movie("/m/FAST.MP4", 3, {50, false});
    ClipFile sound;
    sound.url = "/m/SOUND.WAV";
    sound.duration = 6;
    sound.audioOnly = true;
    sound.startTCSeconds = 80000;
    std::vector<CameraPlan> plans{planOf("A", {{movie("/m/A1.MOV", 4), 0}, {fast, 2}}), planOf("REC", {{sound, 1}})};
    std::string error;
    auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, plans), 25, &error);
    ASSERT_TRUE(timeline) << error;
    std::vector<std::string> kinds;
    for (const auto& track : timeline->tracks) kinds.push_back(track.name + " " + track.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"A Video", "A 2 Video", "A Audio", "A 2 Audio", "REC Audio"}));
    const testing_otio::Clip& second = timeline->tracks[1].clips.at(0);
    EXPECT_EQ(second.start, 50);
    EXPECT_EQ(second.length, 75);
    EXPECT_EQ(second.mediaRate, 50);
    EXPECT_EQ(second.mediaStart, (22 * 3600 + 13 * 60 + 25) * 50.0);
    EXPECT_EQ(second.availableFrames, 150);
    EXPECT_EQ(timeline->globalStart, (22 * 3600 + 13 * 60 + 20) * 25.0);

    auto project = testing_mlt::read(MltXml::exportProject(doc, plans), &error);
    ASSERT_TRUE(project) << error;
    std::vector<std::string> tracks;
    for (const auto& track : project->tracks) tracks.push_back(track.name + "/" + track.hide);
    EXPECT_EQ(tracks, (std::vector<std::string>{"/", "A/audio", "A 2/audio", "A/video", "A 2/video", "REC/video"}));
    EXPECT_EQ(project->tracks[2].entries.at(0).start, 50);
    EXPECT_EQ(project->tracks[5].entries.at(0).start, 25);
    EXPECT_EQ(project->tracks[5].entries.at(0).length, 150);
    EXPECT_EQ(project->out, 174);
    EXPECT_EQ(project->producers, 3u);
    std::vector<std::pair<std::string, int64_t>> transitions{
        {"composite", 1}, {"composite", 2}, {"mix", 3}, {"mix", 4}, {"mix", 5}};
    EXPECT_EQ(project->transitions, transitions);
}

TEST(EditorFormats, NothingPlacedStillGivesDocuments) {
    SessionDoc doc = session("EMPTY");
    std::string error;
    auto project = testing_mlt::read(MltXml::exportProject(doc, {}), &error);
    ASSERT_TRUE(project) << error;
    EXPECT_EQ(project->out, 0);
    EXPECT_EQ(project->width, 1920);
    auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, {}), 25, &error);
    ASSERT_TRUE(timeline) << error;
    EXPECT_TRUE(timeline->tracks.empty());
}

TEST(EditorFormats, TheFormatFollowsItsNameOrTheFilesExtension) {
    struct Row {
        const char* file;
        std::optional<SequenceFormat> format;
    };
    const Row rows[] = {
        {"demo.mlt", SequenceFormat::mlt},          {"DEMO.OTIO", SequenceFormat::otio},
        {"cut.Kdenlive", SequenceFormat::kdenlive},
        {"a/b.c/SYNC MAP.xml", SequenceFormat::xmeml}, {"take.mlt.bak", std::nullopt},
        {"dir.otio/plain", std::nullopt},           {".mlt", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(formatOfFile(row.file), row.format) << row.file;
    for (SequenceFormat format : kSequenceFormats) {
        EXPECT_EQ(formatNamed(formatName(format)), format);
        EXPECT_EQ(formatOfFile("x." + std::string(formatExtension(format))), format);
    }
    EXPECT_EQ(formatNamed("XMEML"), std::nullopt);
    EXPECT_EQ(formatNamed("premiere"), std::nullopt);
}

}  // namespace
}  // namespace tallyhive
