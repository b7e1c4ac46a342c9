// The MLT, OpenTimelineIO, Kdenlive and FCPXML writers on small hand-made plans: text that no file
// format likes still gives documents real parsers read, every placed clip is written whatever placed
// it, tracks and rates of their own land where they belong, and the format follows the name asked
// for or the file's extension.

#include <gtest/gtest.h>

#include "ale_reader.h"
#include "colour_shoot.h"
#include "export/ale.h"
#include "export/fcpxml.h"
#include "export/kdenlive_project.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "export/sequence_format.h"
#include "export/sequence_layout.h"
#include "fcpxml_reader.h"
#include "kdenlive_reader.h"
#include "mlt_reader.h"
#include "otio_reader.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"
#include "session/json_writer.h"
#include "xmeml_check.h"

#include <simdjson.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace tallyhive {
namespace {

namespace fs = std::filesystem;

// That is 80000 seconds into its UTC day, the number that the start timecodes expected below are
// worked out from.
constexpr double T = 1700000000.0;  // 22:13:20 UTC, a whole second

// With zone 0 the local time of day is UTC, and the session starts on T, so at the default 25 fps
// an event at T + 3 belongs on frame 75.
SessionDoc session(std::string name, FrameRate fps = FrameRate::pal) {
    SessionDoc doc;
    doc.name = std::move(name);
    doc.fps = fps;
    doc.startedAt = T;
    doc.zone = 0;
    return doc;
}

// `frames` counts in the file's own rate, rounded: 4 s at 25 fps are 100 frames, 2 s at 29.97 are
// 59.94 and so 60. The timecode is the same for each movie unless a test replaces it. The channel
// count stays at the default of ClipFile, which the sound checks below expect to be two.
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

// Each pair is a file and its start in seconds after T, not a time since the epoch. Nothing is
// matched here: `method` is just recorded on the clips, and a clip's place need not agree with its
// own timecode. A movie placed at 0.5 still carries 22:13:25, which is T + 5.
CameraPlan planOf(std::string camera, std::vector<std::pair<ClipFile, double>> clips,
                  PlacedClip::Method method = PlacedClip::Method::timecode) {
    CameraPlan plan{Camera::create(std::move(camera), Camera::Link::bluetooth), {}};
    for (auto& [file, start] : clips) plan.clips.push_back({file, T + start, method, std::nullopt});
    return plan;
}

// Binary mode keeps the bytes as the exporter gave them. The stream is a temporary, so it is
// flushed and closed when the statement ends, before an outside parser opens the file.
void save(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// A name as an XML reader gives it back from an attribute: bytes XML cannot carry as U+FFFD, and
// tabs and line ends as spaces, as XML's attribute-value normalisation has them.
std::string attributeReadBack(std::string_view text) {
    // The replacement has to follow `readBack`, as it works on the characters an XML reader would
    // deliver and not on the raw bytes.
    std::string shown = PremiereXML::xmeml_check::readBack(text);
    for (char& c : shown)
        if (c == '\t' || c == '\n') c = ' ';
    return shown;
}

// A text as a JSON reader gives it back from JsonWriter's string carried as XML text.
std::string jsonReadBack(std::string_view text) {
    // The steps follow the way of the text through the document: escaped as a JSON string, that
    // JSON carried as XML text, and the result parsed as JSON again.
    std::string json;
    JsonWriter(json).string(text);
    simdjson::dom::parser parser;
    std::string_view back;
    // simdjson reads a little past the end of its input, hence the padded copy. A parse error and
    // a value that is no string both end up here, and the returned words then fail the caller's
    // comparison in a readable way.
    if (parser.parse(simdjson::padded_string(PremiereXML::xmeml_check::readBack(json))).get(back) != simdjson::SUCCESS)
        return "not JSON";
    // `back` points into memory the parser owns, so the text has to be copied before the parser
    // goes out of scope.
    return std::string(back);
}

// `text` is a std::string and not a pointer to a literal so that a row can hold a NUL byte in its
// middle. `why` names the row in the trace of a failure.
struct Awkward {
    const char* why;
    std::string text;
};

// The NUL is appended as a single char: written inside the literal, it would end the text there,
// because a std::string built from a literal stops at the first NUL.
const Awkward kAwkward[] = {
    {"markup", "Take <1> & \"2\" 'three'"},
    {"a JSON escape and slashes", "C:\\cards\\A / B \"quoted\""},
    {"control characters", std::string("bell\x07 escape\x1B[31m tab\t line\nbreak\r") + '\0' + "nul"},
    {"broken UTF-8", "caf\xE9 \xC3 \xF0\x9F\x98 \xED\xA0\x80 \xEF\xBF\xBE end"},
    {"non-ASCII", "Kamera Ö · 撮影 🎬"},
};

// Each row's text serves as session name, camera name, marker label, folder and file name at once,
// so one pass puts it wherever these writers place a name. An outside parser first shows that the
// document is well-formed, then the test's own reader shows that the content survived.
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
        // xmllint ends with 0 for well-formed XML. Its messages are discarded, so a failure shows
        // just the exit status; a missing xmllint fails here as well, as the shell then reports a
        // status of its own.
        EXPECT_EQ(testing::runCommand("xmllint --noout " + testing::shellWord((folder / "awkward.mlt").string()) +
                                      " 2>/dev/null"),
                  0);
        std::string error;
        std::optional<testing_mlt::Project> project = testing_mlt::read(mlt, &error);
        ASSERT_TRUE(project) << error;
        ASSERT_EQ(project->markers.size(), 1u);
        // The marker lies 3 s after the start of the session, 3 x 25 = 75 frames.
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

        // XML carries no control character and no broken UTF-8: those come back as U+FFFD.
        const std::string shown = PremiereXML::xmeml_check::readBack(row.text);
        const std::string kdenlive = KdenliveProject::exportProject(doc, plans);
        save(folder / "awkward.kdenlive", kdenlive);
        EXPECT_EQ(testing::runCommand("xmllint --noout " + testing::shellWord((folder / "awkward.kdenlive").string()) +
                                      " 2>/dev/null"),
                  0);
        std::optional<testing_kdenlive::Project> kdenliveProject = testing_kdenlive::read(kdenlive, &error);
        ASSERT_TRUE(kdenliveProject) << error;
        ASSERT_EQ(kdenliveProject->guides.size(), 1u);
        EXPECT_EQ(kdenliveProject->guides[0].frame, 75);
        EXPECT_EQ(kdenliveProject->guides[0].comment, jsonReadBack(row.text)) << "a guide is JSON in the document";
        // The one movie counts twice, once on its sound track and once on its picture track. The
        // sound track comes first in the list, so `tracks[0]` below is the sound of this camera.
        ASSERT_EQ(kdenliveProject->clipCount(), 2u);
        EXPECT_EQ(kdenliveProject->tracks[0].name, shown);
        EXPECT_EQ(kdenliveProject->tracks[0].clips[0].resource, PremiereXML::xmeml_check::readBack(path));

        const std::string fcpxml = Fcpxml::exportDocument(doc, plans);
        save(folder / "awkward.fcpxml", fcpxml);
        EXPECT_EQ(testing::runCommand("xmllint --noout " + testing::shellWord((folder / "awkward.fcpxml").string()) +
                                      " 2>/dev/null"),
                  0);
        std::optional<testing_fcpxml::Document> document = testing_fcpxml::read(fcpxml, &error);
        ASSERT_TRUE(document) << error;
        ASSERT_EQ(document->clips.size(), 1u);
        EXPECT_EQ(document->clips[0].path, path) << "the URL keeps the path's every byte";
        EXPECT_EQ(document->clips[0].start, 38);
        // FCPXML holds these names in attributes, so the tabs and line ends that the track name
        // from Kdenlive keeps come back as spaces here. The role below puts its "video." before
        // the same text.
        EXPECT_EQ(document->clips[0].angle, attributeReadBack(row.text));
        EXPECT_EQ(document->clips[0].videoRole, "video." + attributeReadBack(row.text));
        ASSERT_EQ(document->markers.size(), 1u);
        EXPECT_EQ(document->markers[0].frame, 75);
        EXPECT_EQ(document->markers[0].value, attributeReadBack(row.text));
    }
}

// The method tells how a clip came by its place, and must not decide whether it is exported. The
// start of 0.5 s is 12.5 frames at 25 fps and has to round up to 13 in each of the four formats,
// so that the clip lies on the same frame whichever editor opens it.
TEST(EditorFormats, EveryPlacedClipIsWrittenWhateverPlacedIt) {
    for (PlacedClip::Method method : {PlacedClip::Method::timecode, PlacedClip::Method::logged,
                                      PlacedClip::Method::learned, PlacedClip::Method::audio}) {
        SCOPED_TRACE(std::string(PlacedClip::label(method)));
        SessionDoc doc = session("ANY");
        std::vector<CameraPlan> plans{planOf("A", {{movie("/m/A001.MOV", 2), 0.5}}, method)};
        std::string error;
        auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, plans), 25, &error);
        ASSERT_TRUE(timeline) << error;
        // One movie gives a picture track and a sound track.
        ASSERT_EQ(timeline->tracks.size(), 2u);
        ASSERT_EQ(timeline->tracks[0].clips.size(), 1u);
        EXPECT_EQ(timeline->tracks[0].clips[0].start, 13);
        auto project = testing_mlt::read(MltXml::exportProject(doc, plans), &error);
        ASSERT_TRUE(project) << error;
        ASSERT_EQ(project->tracks.size(), 3u);  // the background, a picture and a sound track
        ASSERT_EQ(project->tracks[1].entries.size(), 1u);
        EXPECT_EQ(project->tracks[1].entries[0].start, 13);
        auto kdenlive = testing_kdenlive::read(KdenliveProject::exportProject(doc, plans), &error);
        ASSERT_TRUE(kdenlive) << error;
        ASSERT_EQ(kdenlive->clipCount(), 2u);
        // `tracks[1]` is the picture track, after the sound track. The count above does not tell
        // which track holds the clips, and `at` throws on an empty one instead of reading past its
        // end.
        EXPECT_EQ(kdenlive->tracks[1].clips.at(0).start, 13);
        auto document = testing_fcpxml::read(Fcpxml::exportDocument(doc, plans), &error);
        ASSERT_TRUE(document) << error;
        ASSERT_EQ(document->clips.size(), 1u);
        EXPECT_EQ(document->clips[0].start, 13);
    }
}

TEST(EditorFormats, TracksOfOneCameraAndRatesOfTheirOwn) {
    // Two overlapping clips of one camera open a second track; a 50 fps clip on a 25 fps sequence keeps
    // its own rate for its media and the sequence's on the timeline; a sound file goes on sound only.
    SessionDoc doc = session("MIXED");
    // 3 s at 50 fps are 150 frames of media but 75 frames of the 25 fps timeline; the checks below
    // tell the two apart.
    ClipFile fast = movie("/m/FAST.MP4", 3, {50, false});
    // A sound file here has no rate, no frame count and no timecode, just a duration and a start
    // in seconds. Its numbers therefore have to come out in the sequence's rate: 6 s x 25 = 150
    // frames.
    ClipFile sound;
    sound.url = "/m/SOUND.WAV";
    sound.duration = 6;
    sound.audioOnly = true;
    sound.startTCSeconds = 80000;
    // In seconds after T, A1.MOV runs from 0 to 4, FAST.MP4 from 2 to 5 and SOUND.WAV from 1 to 7.
    // The first two overlap from 2 to 4, which is what opens the track "A 2".
    std::vector<CameraPlan> plans{planOf("A", {{movie("/m/A1.MOV", 4), 0}, {fast, 2}}), planOf("REC", {{sound, 1}})};
    std::string error;
    auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, plans), 25, &error);
    ASSERT_TRUE(timeline) << error;
    std::vector<std::string> kinds;
    for (const auto& track : timeline->tracks) kinds.push_back(track.name + " " + track.kind);
    // The picture tracks come first and then the sound tracks, each group in the order of the
    // plans; REC has no picture and so no video track.
    EXPECT_EQ(kinds, (std::vector<std::string>{"A Video", "A 2 Video", "A Audio", "A 2 Audio", "REC Audio"}));
    const testing_otio::Clip& second = timeline->tracks[1].clips.at(0);
    EXPECT_EQ(second.start, 50);
    EXPECT_EQ(second.length, 75);
    EXPECT_EQ(second.mediaRate, 50);
    // The start of the media is its own timecode 22:13:25 counted at 50 frames a second, 80005 x
    // 50 = 4000250, whereas the start and length above are in timeline frames.
    EXPECT_EQ(second.mediaStart, (22 * 3600 + 13 * 60 + 25) * 50.0);
    EXPECT_EQ(second.availableFrames, 150);
    EXPECT_EQ(timeline->globalStart, (22 * 3600 + 13 * 60 + 20) * 25.0);

    auto project = testing_mlt::read(MltXml::exportProject(doc, plans), &error);
    ASSERT_TRUE(project) << error;
    std::vector<std::string> tracks;
    for (const auto& track : project->tracks) tracks.push_back(track.name + "/" + track.hide);
    // `hide` names the part of a track that is switched off, so "audio" marks a picture track and
    // "video" a sound track. The first entry is the background, which has neither a name nor
    // anything hidden.
    EXPECT_EQ(tracks, (std::vector<std::string>{"/", "A/audio", "A 2/audio", "A/video", "A 2/video", "REC/video"}));
    EXPECT_EQ(project->tracks[2].entries.at(0).start, 50);
    EXPECT_EQ(project->tracks[5].entries.at(0).start, 25);
    EXPECT_EQ(project->tracks[5].entries.at(0).length, 150);
    // MLT's out point is the last frame itself and not the one after it: SOUND.WAV starts at 25
    // and lasts 150 frames, so the project ends on 25 + 150 - 1 = 174.
    EXPECT_EQ(project->out, 174);
    // One for each file, although both movies are entered on a picture track and a sound track.
    EXPECT_EQ(project->producers, 3u);
    // The numbers are indexes into the track list above: the pictures on 1 and 2 are composited,
    // the sounds on 3, 4 and 5 are mixed. The background at 0 has no transition of its own.
    std::vector<std::pair<std::string, int64_t>> transitions{
        {"composite", 1}, {"composite", 2}, {"mix", 3}, {"mix", 4}, {"mix", 5}};
    EXPECT_EQ(project->transitions, transitions);

    // Kdenlive: the sound tracks below, the first nearest the pictures; each picture with its sound.
    auto kdenlive = testing_kdenlive::read(KdenliveProject::exportProject(doc, plans), &error);
    ASSERT_TRUE(kdenlive) << error;
    std::vector<std::string> kdenliveTracks;
    for (const auto& track : kdenlive->tracks) kdenliveTracks.push_back(track.name + (track.audio ? " A" : " V"));
    EXPECT_EQ(kdenliveTracks, (std::vector<std::string>{"REC A", "A 2 A", "A A", "A V", "A 2 V"}));
    // `tracks[1]` is "A 2 A", the sound of FAST.MP4, which has to start and end with its picture.
    EXPECT_EQ(kdenlive->tracks[1].clips.at(0).start, 50);
    EXPECT_EQ(kdenlive->tracks[1].clips.at(0).length, 75);
    EXPECT_EQ(kdenlive->tracks[0].clips.at(0).start, 25);
    EXPECT_EQ(kdenlive->tracks[0].clips.at(0).length, 150);
    // Each leaf is a track index and a start frame. A1.MOV has its picture on track 3 and its
    // sound on 2, both at frame 0; FAST.MP4 has them on 4 and 1, both at frame 50. SOUND.WAV has
    // no partner and so no group.
    EXPECT_EQ(kdenlive->groups, (std::vector<std::vector<std::string>>{{"3:0", "2:0"}, {"4:50", "1:50"}}));

    // FCPXML: a lane a track, pictures above; the fast clip's media in its own frames.
    auto document = testing_fcpxml::read(Fcpxml::exportDocument(doc, plans), &error);
    ASSERT_TRUE(document) << error;
    std::vector<std::pair<std::string, int64_t>> lanes;
    for (const auto& clip : document->clips) lanes.push_back({clip.name, clip.lane});
    // A movie is one clip here, holding picture and sound together, so three files give three
    // clips where the formats above needed five. The sound file lies below the pictures on a
    // negative lane.
    EXPECT_EQ(lanes, (std::vector<std::pair<std::string, int64_t>>{{"A1.MOV", 1}, {"FAST.MP4", 2}, {"SOUND.WAV", -1}}));
    const testing_fcpxml::Clip& fastClip = document->clips.at(1);
    EXPECT_EQ(fastClip.start, 50);
    EXPECT_EQ(fastClip.length, 75);
    // A frame of the fast clip's media lasts 1/50 s, though its start and length just above count
    // the sequence's 1/25 s frames.
    EXPECT_EQ(fastClip.frameNumerator, 1);
    EXPECT_EQ(fastClip.frameDenominator, 50);
    EXPECT_EQ(fastClip.mediaStart, (22 * 3600 + 13 * 60 + 25) * 50);
    const testing_fcpxml::Clip& soundClip = document->clips.at(2);
    EXPECT_FALSE(soundClip.hasVideo);
    EXPECT_EQ(soundClip.videoRole, "");
    EXPECT_EQ(soundClip.audioRole, "dialogue.REC");
    EXPECT_EQ(soundClip.mediaStart, 80000 * 25) << "a sound file's start at the sequence's rate";
    EXPECT_EQ(document->startFrame, (22 * 3600 + 13 * 60 + 20) * 25);
}

// An empty plan gives the writers no clip to take a picture size, a length or a track from. They
// still have to produce documents that the readers accept, with defaults in place of those values.
TEST(EditorFormats, NothingPlacedStillGivesDocuments) {
    SessionDoc doc = session("EMPTY");
    std::string error;
    auto project = testing_mlt::read(MltXml::exportProject(doc, {}), &error);
    ASSERT_TRUE(project) << error;
    // The out point includes its own frame, so 0 stands for a project of one frame. FCPXML gives
    // the length as a count instead, hence the duration of 1 at the end of this test.
    EXPECT_EQ(project->out, 0);
    // With no clip to set the size, the width falls back to 1920; the movies of the other tests
    // would make it 1280.
    EXPECT_EQ(project->width, 1920);
    auto timeline = testing_otio::read(OtioJson::exportTimeline(doc, {}), 25, &error);
    ASSERT_TRUE(timeline) << error;
    EXPECT_TRUE(timeline->tracks.empty());
    auto kdenlive = testing_kdenlive::read(KdenliveProject::exportProject(doc, {}), &error);
    ASSERT_TRUE(kdenlive) << error;
    EXPECT_TRUE(kdenlive->tracks.empty());
    EXPECT_EQ(kdenlive->width, 1920);
    auto document = testing_fcpxml::read(Fcpxml::exportDocument(doc, {}), &error);
    ASSERT_TRUE(document) << error;
    EXPECT_TRUE(document->clips.empty());
    EXPECT_EQ(document->duration, 1);
}

// One clip of a 29.97 drop-frame camera on a 59.94 sequence, byte for byte: the times are whole
// frames as fractions in lowest terms (worked out apart, with Python's fractions), the clip's media
// from its own drop-frame timecode.
TEST(EditorFormats, FcpxmlOfOneClipByteForByte) {
    SessionDoc doc = session("Day 1 & 2", FrameRate{60, true});
    ClipFile clip = movie("/media/CARD A/A001.MOV", 2, FrameRate{30, true});
    // Drop-frame skips 108 labels in an hour, so 01:00:00:00 is frame 108000 - 108 = 107892. Times
    // 1001/30000 s that is 8999991/2500 s, the start that both the asset and its clip carry below.
    clip.startTC = Timecode{1, 0, 0, 0, true};
    std::vector<CameraPlan> plans{planOf("CAM \"A\"", {{clip, 0.5}})};
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T + 1, std::nullopt, std::nullopt, "Take 1"));
    // Frame 0 at 22:13:20 of the day: 80000 s in 29.97 timecode frames, two 59.94 frames each.
    const std::string start = "1199999801/15000s";  // 2397602 x 2 frames of 1001/60000 s
    // The words in capitals START, FULL, CLIP, LENGTH and MARK are filled in by `replaced`, so
    // that each time is written once even where the document repeats it. The asset's own start and
    // duration are spelled out, as they depend on the file and not on the sequence.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE fcpxml>\n"
        "<fcpxml version=\"1.10\">\n"
        "<resources>\n"
        "<format id=\"f1\" frameDuration=\"1001/60000s\" width=\"1280\" height=\"720\"/>\n"
        "<format id=\"f2\" frameDuration=\"1001/30000s\" width=\"1280\" height=\"720\"/>\n"
        "<asset id=\"a1\" name=\"A001.MOV\" start=\"8999991/2500s\" duration=\"1001/500s\" hasVideo=\"1\" "
        "format=\"f2\" videoSources=\"1\" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\" audioRate=\"48000\">"
        "<media-rep kind=\"original-media\" src=\"file:///media/CARD%20A/A001.MOV\"/><metadata>"
        "<md key=\"com.apple.proapps.studio.reel\" value=\"CAM &quot;A&quot;\"/>"
        "<md key=\"com.apple.proapps.studio.angle\" value=\"CAM &quot;A&quot;\"/>"
        "<md key=\"com.apple.proapps.mio.cameraName\" value=\"CAM &quot;A&quot;\"/></metadata></asset>\n"
        "</resources>\n"
        "<library>\n"
        "<event name=\"Day 1 &amp; 2\">\n"
        "<project name=\"Day 1 &amp; 2 SYNC MAP\">\n"
        "<sequence format=\"f1\" duration=\"FULL\" tcStart=\"START\" tcFormat=\"NDF\" audioLayout=\"stereo\" "
        "audioRate=\"48k\">\n"
        "<spine>\n"
        "<gap name=\"Gap\" offset=\"START\" start=\"START\" duration=\"FULL\">\n"
        "<asset-clip ref=\"a1\" lane=\"1\" offset=\"CLIP\" name=\"A001.MOV\" start=\"8999991/2500s\" "
        "duration=\"LENGTH\" tcFormat=\"DF\" videoRole=\"video.CAM &quot;A&quot;\" "
        "audioRole=\"dialogue.CAM &quot;A&quot;\"/>\n"
        "<marker start=\"MARK\" duration=\"1001/60000s\" value=\"Take 1\"/>\n"
        "</gap>\n"
        "</spine>\n"
        "</sequence>\n"
        "</project>\n"
        "</event>\n"
        "</library>\n"
        "</fcpxml>\n";
    // The clip starts 0.5 s in: frame 30 (29.97 rounded); it lasts 2 s: 120 frames; the sequence ends
    // with it, at 150; the marker is at 1 s: frame 60.
    auto replaced = [&](std::string text) {
        // Offsets inside the gap count from the sequence's start timecode, which is frame 2 x
        // 2397602 = 4795204. The clip is at 4795204 + 30 = 4795234, times 1001/60000 s =
        // 2400014617/30000 s; the marker is at 4795264, which gives 150001852/1875 s. The full
        // length is 150 x 1001/60000 = 1001/400 s.
        const std::pair<const char*, std::string> words[] = {
            {"START", start}, {"FULL", "1001/400s"}, {"LENGTH", "1001/500s"},
            {"CLIP", "2400014617/30000s"}, {"MARK", "150001852/1875s"}};
        // Each word is replaced until none is left, so a value must not contain its own word or
        // the loop would not end. The search minds the case, which leaves the attribute name
        // tcStart alone.
        for (const auto& [word, value] : words)
            for (size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, std::string_view(word).size(), value);
        return text;
    };
    // The comparison is exact, so a change to the order of attributes, the line breaks or the
    // reduction of a fraction fails here even if the document means the same.
    EXPECT_EQ(Fcpxml::exportDocument(doc, plans), replaced(expected));
}

// A file marked as soundless must not be given sound in the formats that would then refer to a
// stream it lacks. The layout is checked by itself first, then Kdenlive, FCPXML and ALE, and last
// the three formats whose output must not depend on the mark.
TEST(EditorFormats, AMovieWithoutASoundTrackIsWrittenWithoutSound) {
    SessionDoc doc = session("Quiet");
    ClipFile quiet = movie("/card/A/QUIET.MP4", 2);
    quiet.soundless = true;
    ClipFile heard = movie("/card/A/HEARD.MP4", 2);
    ClipFile alone = movie("/card/B/ALONE.MOV", 3);
    alone.soundless = true;
    ClipFile wav = movie("/card/S/T01.WAV", 4);
    wav.audioOnly = true;
    wav.soundless = true;  // not a movie box reader's word: a sound file has sound
    // A: a silent movie and one with sound on one lane; B: only a silent movie; S: a sound file.
    std::vector<CameraPlan> plans{planOf("A", {{quiet, 0}, {heard, 3}}), planOf("B", {{alone, 1}}), planOf("S", {{wav, 0}})};

    const SequenceLayout layout = layoutSequence(doc, plans);
    // T01.WAV is marked soundless in the plan and is still expected to have sound, because
    // `audioOnly` outweighs the mark.
    const std::pair<const char*, bool> soundOf[] = {{"QUIET.MP4", false}, {"HEARD.MP4", true}, {"ALONE.MOV", false}, {"T01.WAV", true}};
    for (const auto& [name, sound] : soundOf)
        for (const SequenceLayout::File& f : layout.files)
            if (layout.fileName(f) == name) {
                EXPECT_EQ(f.soundless, !sound) << name;
            }
    // QUIET.MP4 ends at 2 s and HEARD.MP4 starts at 3 s, so they share one track. The track has
    // sound as soon as one of its clips does, while the silent clip on it stays without.
    EXPECT_TRUE(layout.cameras[0].tracks[0].sound);
    EXPECT_FALSE(layout.cameras[0].tracks[0].items[0].sound);
    EXPECT_FALSE(layout.cameras[1].tracks[0].sound) << "a lane of silent movies";
    EXPECT_TRUE(layout.cameras[2].tracks[0].sound);

    // Kdenlive: no audio entry, group leaf or audio track for sound the file lacks.
    std::string error;
    std::optional<testing_kdenlive::Project> kdenlive = testing_kdenlive::read(KdenliveProject::exportProject(doc, plans), &error);
    ASSERT_TRUE(kdenlive) << error;
    std::vector<std::string> audioTracks, heardOn;
    for (const testing_kdenlive::Track& track : kdenlive->tracks) {
        if (!track.audio) continue;
        audioTracks.push_back(track.name);
        for (const testing_kdenlive::Clip& c : track.clips) heardOn.push_back(fs::path(c.resource).filename().string());
    }
    // Camera B has nothing but a silent movie and therefore no audio track at all. The others are
    // listed from the bottom up, which puts S before A.
    EXPECT_EQ(audioTracks, (std::vector<std::string>{"S", "A"}));
    // Sorted so that the comparison does not hang on the order of the tracks, which would give
    // T01.WAV first.
    std::sort(heardOn.begin(), heardOn.end());
    EXPECT_EQ(heardOn, (std::vector<std::string>{"HEARD.MP4", "T01.WAV"}));
    EXPECT_EQ(kdenlive->groups.size(), 1u) << "only the movie with sound has a picture and sound to group";
    // Three pictures, the sound of HEARD.MP4 and the sound file make five; two silent movies with
    // sound entries would have made seven.
    EXPECT_EQ(kdenlive->clipCount(), 5u);

    // FCPXML: the asset says it has no audio, and its clip has no audio role.
    const std::string fcpxml = Fcpxml::exportDocument(doc, plans);
    std::optional<testing_fcpxml::Document> fcp = testing_fcpxml::read(fcpxml, &error);
    ASSERT_TRUE(fcp) << error;
    ASSERT_EQ(fcp->clips.size(), 4u);
    for (const testing_fcpxml::Clip& c : fcp->clips) {
        const bool sound = c.name == "HEARD.MP4" || c.name == "T01.WAV";
        EXPECT_EQ(c.hasAudio, sound) << c.name;
        EXPECT_EQ(c.audioRole.empty(), !sound) << c.name;
        // Two is the channel count the files have by default. A silent movie has to report none,
        // although its ClipFile still holds that default.
        EXPECT_EQ(c.audioChannels, sound ? 2 : 0) << c.name;
    }
    for (const char* name : {"QUIET.MP4", "ALONE.MOV"}) {
        // The first match is the asset, because the resources are written before the spine, where
        // the asset-clip repeats the name. The tag is cut at its closing bracket so that the
        // searches below cannot find an attribute of a later element.
        const size_t asset = fcpxml.find(std::string("name=\"") + name + "\"");
        ASSERT_NE(asset, std::string::npos);
        const std::string tag = fcpxml.substr(asset, fcpxml.find('>', asset) - asset);
        EXPECT_NE(tag.find("hasAudio=\"0\""), std::string::npos) << tag;
        // The counts have to be left out altogether: a zero written for them would fail here too.
        EXPECT_EQ(tag.find("audioSources"), std::string::npos) << tag;
        EXPECT_EQ(tag.find("audioChannels"), std::string::npos) << tag;
    }

    // ALE: a picture track only.
    std::optional<testing_ale::Bin> bin = testing_ale::read(Ale::exportBin(doc, plans), &error);
    ASSERT_TRUE(bin) << error;
    std::map<std::string, std::string> tracks;
    for (const auto& row : bin->rows) tracks[row.at("Name")] = row.at("Tracks");
    // Two channels give A1A2. The silent movies keep the V alone, and the sound file has its
    // tracks without a V.
    EXPECT_EQ(tracks, (std::map<std::string, std::string>{
                          {"QUIET.MP4", "V"}, {"HEARD.MP4", "VA1A2"}, {"ALONE.MOV", "V"}, {"T01.WAV", "A1A2"}}));

    // No importer of xmeml, OpenTimelineIO or MLT is known to trip over a silent movie's sound:
    // their documents stay as they were.
    std::vector<CameraPlan> heardPlans = plans;
    // The copy differs from `plans` in the mark alone, so equal documents show that these three
    // writers do not act on it.
    for (CameraPlan& plan : heardPlans)
        for (PlacedClip& clip : plan.clips) clip.file.soundless = false;
    EXPECT_EQ(PremiereXML::exportSequence(doc, plans), PremiereXML::exportSequence(doc, heardPlans));
    EXPECT_EQ(OtioJson::exportTimeline(doc, plans), OtioJson::exportTimeline(doc, heardPlans));
    EXPECT_EQ(MltXml::exportProject(doc, plans), MltXml::exportProject(doc, heardPlans));
}

// A format can be asked for by name or found from the output file, and the two ways follow
// different rules about capitals.
TEST(EditorFormats, TheFormatFollowsItsNameOrTheFilesExtension) {
    struct Row {
        const char* file;
        std::optional<SequenceFormat> format;
    };
    // The case of an extension does not matter, and the last extension is the one that counts, so
    // "take.mlt.bak" has no format. A dot in a folder's name is no extension, and neither is the
    // leading dot of ".mlt", where nothing stands before it.
    const Row rows[] = {
        {"demo.mlt", SequenceFormat::mlt},          {"DEMO.OTIO", SequenceFormat::otio},
        {"cut.Kdenlive", SequenceFormat::kdenlive}, {"cut.FCPXML", SequenceFormat::fcpxml},
        {"bin.ale", SequenceFormat::ale},
        {"a/b.c/SYNC MAP.xml", SequenceFormat::xmeml}, {"take.mlt.bak", std::nullopt},
        {"dir.otio/plain", std::nullopt},           {".mlt", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(formatOfFile(row.file), row.format) << row.file;
    // Going through the list of formats means that one added to it is tested here without a new
    // row: its name has to lead back to it, and so does its extension, which is given without the
    // dot.
    for (SequenceFormat format : kSequenceFormats) {
        EXPECT_EQ(formatNamed(formatName(format)), format);
        EXPECT_EQ(formatOfFile("x." + std::string(formatExtension(format))), format);
    }
    // Names are not matched as loosely as extensions: capitals, which pass in "DEMO.OTIO", are
    // refused here, and the name of an editor is no name of a format.
    EXPECT_EQ(formatNamed("XMEML"), std::nullopt);
    EXPECT_EQ(formatNamed("premiere"), std::nullopt);
}

}  // namespace
}  // namespace tallyhive
