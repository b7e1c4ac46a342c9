#include "export/premiere_xml.h"
#include "export/xml_writer.h"

#include <gtest/gtest.h>

#include "syncmap/plan.h"
#include "time/rounding.h"
#include "xml_dom.h"
#include "xmeml_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tallyhive::PremiereXML {
namespace {

using testing_xml::Element;
using namespace xmeml_check;

// This is 80000 s into the UTC day, which at 25 frames a second is frame 2000000, the start
// timecode that the first tests expect.
constexpr double T = 1700000000.0;  // 22:13:20 UTC, a whole second
const FrameRate k25{25, false};

// The zone is 0, so start timecodes read as UTC unless a test sets another zone or passes one to
// exportSequence.
SessionDoc session(std::string name, FrameRate fps = k25) {
    SessionDoc doc;
    doc.name = std::move(name);
    doc.fps = fps;
    doc.startedAt = T;
    doc.zone = 0;
    return doc;
}

// Frames are counted at the file's own rate, not the sequence's: 10 s at 25 gives 250, and at 30
// NTSC 299.7 is rounded to 300. The start timecode is 10:00:00:00 without drop frame, which is
// frame 900000 at 25.
ClipFile video(std::string url, double duration, FrameRate rate = k25, int64_t channels = 2) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = duration;
    file.frames = roundHalfAway(duration * rate.fps());
    file.rate = rate;
    file.startTC = Timecode{10, 0, 0, 0, false};
    file.audioChannels = channels;
    return file;
}

// A sound file has no frames of its own, so frames stays 0 and its start timecode is given in
// seconds: 36000 s is 10:00:00:00. Its length in the XML has to come from the duration, 10 s
// giving 250 at a 25 fps sequence.
ClipFile wav(std::string url, double duration, int64_t channels = 2) {
    ClipFile file;
    file.url = std::move(url);
    file.duration = duration;
    file.frames = 0;
    file.audioOnly = true;
    file.audioChannels = channels;
    file.startTCSeconds = 36000.0;
    return file;
}

// Places each file at T plus its number of seconds, without running the planner. Clips stay in the
// order given, which lets a test pass them out of time order.
CameraPlan planOf(std::string cameraName, std::vector<std::pair<ClipFile, double>> clips) {
    CameraPlan plan{Camera::create(std::move(cameraName), Camera::Link::bluetooth), {}};
    for (auto& [file, start] : clips) plan.clips.push_back({file, T + start, PlacedClip::Method::timecode, std::nullopt});
    return plan;
}

// The rate element of a 25 fps sequence or file, spliced into the expected strings wherever a rate
// is due.
const std::string kRate25 = "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>";

TEST(PremiereXML, DayOneAndTwoByteForByte) {
    SessionDoc doc = session("Day 1 & 2");
    std::vector<CameraPlan> plans{planOf("A", {{video("/media/crew/CARD A/A001.MP4", 10.0), 5.5}})};
    std::string text = exportSequence(doc, plans);

    const std::string links =
        "<link><linkclipref>clipitem-10</linkclipref><mediatype>video</mediatype><trackindex>1</trackindex></link>"
        "<link><linkclipref>clipitem-11</linkclipref><mediatype>audio</mediatype><trackindex>1</trackindex></link>"
        "<link><linkclipref>clipitem-12</linkclipref><mediatype>audio</mediatype><trackindex>2</trackindex></link>";
    auto head = [&](int item) {
        return "<clipitem id=\"clipitem-" + std::to_string(item) +
               "\"><name>A001.MP4</name><enabled>TRUE</enabled><duration>250</duration>" + kRate25 +
               "<start>138</start><end>388</end><in>0</in><out>250</out>";
    };
    const std::string trackEnd = "<enabled>TRUE</enabled><locked>FALSE</locked></track>\n";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE xmeml>\n"
        "<xmeml version=\"4\">\n"
        "<sequence id=\"sequence-1\">\n"
        "<name>Day 1 &amp; 2 SYNC MAP</name>\n"
        "<duration>388</duration>\n" +
        kRate25 + "\n<timecode>" + kRate25 +
        "<string>22:13:20:00</string><frame>2000000</frame><displayformat>NDF</displayformat></timecode>\n"
        "<media>\n"
        "<video>\n"
        "<format><samplecharacteristics>" +
        kRate25 +
        "<width>1920</width><height>1080</height><pixelaspectratio>square</pixelaspectratio>"
        "</samplecharacteristics></format>\n"
        "<track>\n" +
        head(10) +
        "<file id=\"file-1\"><name>A001.MP4</name><pathurl>file://localhost/media/crew/CARD%20A/A001.MP4</pathurl>" +
        kRate25 + "<duration>250</duration><timecode>" + kRate25 +
        "<string>10:00:00:00</string><frame>900000</frame><displayformat>NDF</displayformat>"
        "<reel><name>A</name></reel></timecode>"
        "<media><video><samplecharacteristics>" +
        kRate25 +
        "<width>1920</width><height>1080</height></samplecharacteristics></video>"
        "<audio><samplecharacteristics><depth>16</depth><samplerate>48000</samplerate></samplecharacteristics>"
        "<channelcount>2</channelcount></audio></media></file>" +
        links + "</clipitem>\n" + trackEnd +
        "</video>\n"
        "<audio>\n"
        "<numOutputChannels>2</numOutputChannels>\n"
        "<format><samplecharacteristics><depth>16</depth><samplerate>48000</samplerate></samplecharacteristics>"
        "</format>\n"
        "<track>\n" +
        head(11) +
        "<file id=\"file-1\"/><sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>" +
        links + "</clipitem>\n" + trackEnd + "<track>\n" + head(12) +
        "<file id=\"file-1\"/><sourcetrack><mediatype>audio</mediatype><trackindex>2</trackindex></sourcetrack>" +
        links + "</clipitem>\n" + trackEnd +
        "</audio>\n"
        "</media>\n"
        "</sequence>\n"
        "</xmeml>\n";
    EXPECT_EQ(text, expected);
    verified(text, doc, plans);
}

TEST(PremiereXML, NothingPlacedGivesAnEmptySequenceAtTheSessionStart) {
    SessionDoc doc = session("Empty");
    // A clip without a start time, with the method unplaced. It must leave no trace in the output.
    CameraPlan unplaced{Camera::create("A", Camera::Link::bluetooth),
                        {{video("/card/A001.MP4", 10), std::nullopt, PlacedClip::Method::unplaced, "why"}}};
    // No cameras at all and a camera with nothing placed must give the same bytes: a duration of 1
    // instead of 0, and both format blocks with no tracks.
    for (const std::vector<CameraPlan>& plans : {std::vector<CameraPlan>{}, std::vector<CameraPlan>{unplaced}}) {
        std::string text = exportSequence(doc, plans);
        EXPECT_EQ(text,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"
                  "<sequence id=\"sequence-1\">\n<name>Empty SYNC MAP</name>\n<duration>1</duration>\n" +
                      kRate25 + "\n<timecode>" + kRate25 +
                      "<string>22:13:20:00</string><frame>2000000</frame><displayformat>NDF</displayformat>"
                      "</timecode>\n<media>\n<video>\n<format><samplecharacteristics>" +
                      kRate25 +
                      "<width>1920</width><height>1080</height><pixelaspectratio>square</pixelaspectratio>"
                      "</samplecharacteristics></format>\n</video>\n<audio>\n<numOutputChannels>2</numOutputChannels>"
                      "\n<format><samplecharacteristics><depth>16</depth><samplerate>48000</samplerate>"
                      "</samplecharacteristics></format>\n</audio>\n</media>\n</sequence>\n</xmeml>\n");
        verified(text, doc, plans);
    }
}

TEST(PremiereXML, OverlapsOfUpToTwoFramesShareATrack) {
    struct Row {
        double secondStart;  // seconds after the first clip, which is 4 s (100 frames) long
        size_t videoTracks;
        int64_t secondFrame;
        const char* why;
    };
    // The first clip ends at frame 100. A start of 3.92 s is frame 98, so the second clip moves to
    // 100 and shares the track; 3.88 s is frame 97, three frames early, so it keeps its place on a
    // new track.
    const Row rows[] = {
        {4.00, 1, 100, "back to back"},
        {3.96, 1, 100, "1 frame of overlap: moved 1 frame later"},
        {3.92, 1, 100, "2 frames: moved 2 frames later"},
        {3.88, 2, 97, "3 frames: a second track"},
        {10.0, 1, 250, "a gap"},
    };
    for (const Row& row : rows) {
        SessionDoc doc = session("Lanes");
        std::vector<CameraPlan> plans{
            planOf("A", {{video("/card/A002.MP4", 4.0), row.secondStart}, {video("/card/A001.MP4", 4.0), 0.0}})};
        std::string text = exportSequence(doc, plans);
        Element root = verified(text, doc, plans);
        // Checked before use, as a missing sequence or media element would otherwise be a null
        // dereference in the lines below.
        const Element* media = root.child("sequence") ? root.child("sequence")->child("media") : nullptr;
        ASSERT_TRUE(media) << row.why;
        auto tracks = media->child("video")->childrenNamed("track");
        EXPECT_EQ(tracks.size(), row.videoTracks) << row.why;
        // Each file has two channels, so each video lane brings two audio tracks.
        EXPECT_EQ(media->child("audio")->childrenNamed("track").size(), 2 * row.videoTracks) << row.why;
        // The later clip is the last item of the last track in either case: after the first clip
        // on a shared track, or alone on the second.
        const Element* second = tracks.back()->childrenNamed("clipitem").back();
        EXPECT_EQ(second->childText("name"), "A002.MP4") << "clips are sorted by start: " << row.why;
        EXPECT_EQ(number(*second, "start"), row.secondFrame) << row.why;
        EXPECT_EQ(number(*second, "end"), row.secondFrame + 100) << row.why;
    }
}

TEST(PremiereXML, OverlappingCamerasKeepTheirOwnTracks) {
    SessionDoc doc = session("Two cameras");
    // A runs from 0 to 10 s and B from 2 to 12 s. C has no clips and must add no tracks.
    std::vector<CameraPlan> plans{planOf("A", {{video("/card/A/A001.MP4", 10), 0}}),
                                  planOf("B", {{video("/card/B/B001.MP4", 10, k25, 1), 2}}),
                                  planOf("C", {})};
    std::string text = exportSequence(doc, plans);
    Element root = verified(text, doc, plans);
    const Element* media = root.child("sequence")->child("media");
    auto video = media->child("video")->childrenNamed("track");
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0]->childrenNamed("clipitem")[0]->attribute("id"), "clipitem-10");
    // Item numbers go up by ten for each clip and carry on across cameras, so B's only clip is 20
    // and its one audio channel is 21.
    EXPECT_EQ(video[1]->childrenNamed("clipitem")[0]->attribute("id"), "clipitem-20");
    auto audio = media->child("audio")->childrenNamed("track");
    ASSERT_EQ(audio.size(), 3u) << "two channels of A, then one of B";
    EXPECT_EQ(audio[2]->childrenNamed("clipitem")[0]->attribute("id"), "clipitem-21");
}

TEST(PremiereXML, SameFileTwiceIsWrittenOnceAndThenReferred) {
    SessionDoc doc = session("Shared");
    // Both cameras hold a copy of the same ClipFile, with the same url, and it must come out under
    // one file id.
    ClipFile shared = video("/card/A001.MP4", 10);
    std::vector<CameraPlan> plans{planOf("A", {{shared, 0}}), planOf("B", {{shared, 1}})};
    std::string text = exportSequence(doc, plans);
    Element root = verified(text, doc, plans);
    size_t definitions = 0;
    // A file element with children is a definition; one without children is just a reference to an
    // id defined earlier.
    for (const Element* file : root.descendants("file")) definitions += file->children.empty() ? 0 : 1;
    EXPECT_EQ(definitions, 1u);
    EXPECT_NE(text.find("<clipitem id=\"clipitem-20\"><name>A001.MP4</name>"), std::string::npos);
    // A link straight after the file reference marks the video item, as an audio item has a
    // sourcetrack element in between.
    EXPECT_NE(text.find("<out>250</out><file id=\"file-1\"/><link><linkclipref>clipitem-20</linkclipref>"),
              std::string::npos)
        << "the second camera's video item refers to the first number";
}

TEST(PremiereXML, SoundFilesGoOnAudioTracksOnly) {
    SessionDoc doc = session("Sound");
    std::vector<CameraPlan> plans{planOf("Recorder", {{wav("/media/sound/S001.WAV", 10.0), 0}})};
    std::string text = exportSequence(doc, plans);
    Element root = verified(text, doc, plans);
    const Element* media = root.child("sequence")->child("media");
    EXPECT_TRUE(media->child("video")->childrenNamed("track").empty());
    EXPECT_EQ(media->child("audio")->childrenNamed("track").size(), 2u);
    EXPECT_EQ(text.find("<mediatype>video</mediatype>"), std::string::npos) << "no video link";
    const std::string element =
        "<file id=\"file-1\"><name>S001.WAV</name><pathurl>file://localhost/media/sound/S001.WAV</pathurl>" + kRate25 +
        "<duration>250</duration><timecode>" + kRate25 +
        "<string>10:00:00:00</string><frame>900000</frame><displayformat>NDF</displayformat>"
        "<reel><name>Recorder</name></reel></timecode><media>"
        "<audio><samplecharacteristics><depth>24</depth><samplerate>48000</samplerate></samplecharacteristics>"
        "<channelcount>2</channelcount></audio></media></file>";
    const std::string item11 = "<clipitem id=\"clipitem-11\"><name>S001.WAV</name><enabled>TRUE</enabled>"
                               "<duration>250</duration>" +
                               kRate25 + "<start>0</start><end>250</end><in>0</in><out>250</out>" + element +
                               "<sourcetrack>";
    EXPECT_NE(text.find(item11), std::string::npos) << text;
    EXPECT_NE(text.find("<out>250</out><file id=\"file-1\"/><sourcetrack><mediatype>audio</mediatype><trackindex>2"),
              std::string::npos);
    EXPECT_NE(text.find("<width>1920</width><height>1080</height><pixelaspectratio>"), std::string::npos)
        << "no picture: the default size";
}

TEST(PremiereXML, AudioChannelsPerLane) {
    SessionDoc doc = session("Channels");
    // Twelve channels are cut to 8 tracks. The Mixed clips do not overlap and share a lane, which
    // takes 4 tracks for the larger of 1 and 4. A file with 0 channels still gets 1, making 13 in
    // all.
    std::vector<CameraPlan> plans{
        planOf("Twelve", {{video("/card/T/T001.MP4", 10, k25, 12), 0}}),
        planOf("Mixed", {{video("/card/M/M001.MP4", 10, k25, 1), 0}, {video("/card/M/M002.MP4", 10, k25, 4), 20}}),
        planOf("Silent", {{video("/card/S/S001.MP4", 10, k25, 0), 0}}),
    };
    std::string text = exportSequence(doc, plans);
    Element root = verified(text, doc, plans);
    auto audio = root.child("sequence")->child("media")->child("audio")->childrenNamed("track");
    ASSERT_EQ(audio.size(), 8u + 4u + 1u) << "8 at most; the lane's largest count; at least 1";
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(audio[k]->childrenNamed("clipitem").size(), 1u);
    EXPECT_EQ(audio[8]->childrenNamed("clipitem").size(), 2u) << "both clips on channel 1";
    // Tracks 9 to 11 are channels 2 to 4 of the Mixed lane. M001 has one channel, so only M002
    // appears on them.
    for (size_t k = 9; k < 12; ++k) {
        auto clipItems = audio[k]->childrenNamed("clipitem");
        ASSERT_EQ(clipItems.size(), 1u);
        EXPECT_EQ(clipItems[0]->childText("name"), "M002.MP4");
    }
    // The silent file is the fourth clip counted over the cameras, hence 40 for its picture and 41
    // for its audio.
    EXPECT_EQ(audio[12]->childrenNamed("clipitem")[0]->attribute("id"), "clipitem-41");
    EXPECT_NE(text.find("<channelcount>12</channelcount>"), std::string::npos) << "the file keeps its own count";
}

TEST(PremiereXML, Markers) {
    SessionDoc doc = session("Markers");
    // With no clips, frame 0 stays at T, so a marker half a second earlier has no frame and is
    // left out.
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T - 0.5, std::nullopt, std::nullopt, "early"));
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T, std::nullopt, std::nullopt, std::nullopt));
    // 2.05 s is 51.25 frames, written as 51. The text also needs its & and quotes escaped.
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T + 2.05, std::nullopt, std::nullopt, "A & \"B\""));
    // Not a marker event, so it must add no marker element.
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, T + 3, Uuid::random()));
    std::string text = exportSequence(doc, {});
    verified(text, doc, {});
    // The match runs from the end of media to the end of the sequence, so it also shows that
    // exactly two markers are written, in order. The marker without text gets the name Marker.
    EXPECT_NE(text.find("</media>\n"
                        "<marker><name>Marker</name><comment></comment><in>0</in><out>-1</out></marker>\n"
                        "<marker><name>A &amp; &quot;B&quot;</name><comment></comment><in>51</in><out>-1</out></marker>\n"
                        "</sequence>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("early"), std::string::npos) << "before frame 0";
}

TEST(PremiereXML, OriginIsTheEarliestClipOnAWholeSecond) {
    SessionDoc doc = session("Early");
    // The earliest clip is second in the list, at 90.4 s before T. Cutting down to a whole second
    // puts frame 0 at T - 91; rounding to T - 90 would leave the clip 0.4 s before frame 0.
    std::vector<CameraPlan> plans{planOf("A", {{video("/card/A001.MP4", 10), 20}, {video("/card/A002.MP4", 10), -90.4}})};
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, T - 50, std::nullopt, std::nullopt, "m"));
    std::string text = exportSequence(doc, plans);
    verified(text, doc, plans);
    // Frame 0 is T - 91 s: 22:11:49.
    EXPECT_NE(text.find("<string>22:11:49:00</string><frame>1997725</frame>"), std::string::npos);
    // The marker lies 91 - 50 = 41 s after the origin, and 41 * 25 = 1025.
    EXPECT_NE(text.find("<in>1025</in>"), std::string::npos) << "the marker counts from the new origin";
    EXPECT_NE(text.find("<start>15</start><end>265</end>"), std::string::npos) << "cut down, not rounded: 0.6 s after the origin";
}

TEST(PremiereXML, NtscSequence) {
    SessionDoc doc = session("NTSC", FrameRate{60, true});
    ClipFile clip = video("/card/N001.MP4", 10, FrameRate{30, true});
    clip.startTC = Timecode{1, 0, 0, 0, true};
    ClipFile fifty = video("/card/F001.MP4", 10, FrameRate{50, false});
    fifty.startTC = Timecode{1, 0, 0, 0, false};
    std::vector<CameraPlan> plans{planOf("A", {{clip, 0}}), planOf("B", {{fifty, 0}})};
    std::string text = exportSequence(doc, plans);
    verified(text, doc, plans);
    const std::string r60 = "<rate><timebase>60</timebase><ntsc>TRUE</ntsc></rate>";
    const std::string r30 = "<rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>";
    // 80000 s of the day counted in 29.97 timecode frames, shown as non-drop digits.
    EXPECT_NE(text.find("<duration>599</duration>\n" + r60 + "\n<timecode>" + r30 +
                        "<string>22:12:00:02</string><frame>2397602</frame><displayformat>NDF</displayformat>"),
              std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("<timecode>" + r30 + "<string>01:00:00;00</string><frame>107892</frame>"
                        "<displayformat>DF</displayformat><reel><name>A</name></reel></timecode>"),
              std::string::npos)
        << "drop-frame start timecode of a 29.97 clip, naming its camera as the reel";
    EXPECT_NE(text.find("<timecode>" + kRate25 + "<string>01:00:00:00</string><frame>90000</frame>"), std::string::npos)
        << "a 50 fps clip counts timecode at 25";
}

TEST(PremiereXML, NamesAreEscapedAndAlwaysWellFormed) {
    // The literal is split because a hex escape takes every hex digit that follows, and the e of
    // ene would join it.
    SessionDoc doc = session("<Sc\x01" "ene> 'one'");
    std::vector<CameraPlan> plans{planOf("A", {{video("/card/say \"cut\" & <go>\x02\xFF.MP4", 10), 0}})};
    std::string text = exportSequence(doc, plans);
    verified(text, doc, plans);
    // XML 1.0 cannot hold the control character 01 even when escaped, so the replacement character
    // EF BF BD stands in its place. Single quotes stay as they are.
    EXPECT_NE(text.find("<name>&lt;Sc\xEF\xBF\xBD" "ene&gt; 'one' SYNC MAP</name>"), std::string::npos);
    // The control byte and the byte that is not UTF-8 are each replaced, giving two replacement
    // characters in a row.
    EXPECT_NE(text.find("<name>say &quot;cut&quot; &amp; &lt;go&gt;\xEF\xBF\xBD\xEF\xBF\xBD.MP4</name>"),
              std::string::npos);
    // Here the same two bytes survive as %02 and %FF, so the file can still be found although its
    // shown name has changed.
    EXPECT_NE(text.find("<pathurl>file://localhost/card/say%20%22cut%22%20%26%20%3Cgo%3E%02%FF.MP4</pathurl>"),
              std::string::npos)
        << "the location keeps every byte";
}

TEST(PremiereXML, TheGivenZoneOverridesTheSessionsZone) {
    SessionDoc doc = session("Zone");
    // Two hours ahead of UTC the start passes midnight: 80000 + 7200 - 86400 = 800 s, which is
    // 00:13:20 and frame 20000.
    doc.zone = 7200;
    std::vector<CameraPlan> plans{planOf("A", {{video("/card/A001.MP4", 10), 0}})};
    std::string own = exportSequence(doc, plans);
    verified(own, doc, plans);
    EXPECT_NE(own.find("<string>00:13:20:00</string><frame>20000</frame>"), std::string::npos);
    // The zone passed in replaces the session's 7200 and is not added to it: 80000 - 3600 = 76400
    // s, which is 21:13:20 and frame 1910000.
    std::string given = exportSequence(doc, plans, TimeZone::fixed(-3600));
    verified(given, doc, plans);
    EXPECT_NE(given.find("<string>21:13:20:00</string><frame>1910000</frame>"), std::string::npos);
}

TEST(PremiereXML, AbsurdTimesStillGiveADocument) {
    SessionDoc doc = session("Far");
    // Times and lengths near 1e300 are far beyond what a 64-bit frame count can hold.
    ClipFile huge = video("/card/H001.MP4", 1e300);
    std::vector<CameraPlan> plans{planOf("A", {{huge, 1e300}, {video("/card/H002.MP4", 10), 0}, {huge, 1e300}}),
                                  planOf("B", {{video("/card/H003.MP4", 10), -1e300}})};
    // A start that is not a number compares false with everything, so it tests sorting and placing
    // as well as conversion to frames.
    plans[0].clips.push_back({video("/card/H004.MP4", 10), std::nan(""), PlacedClip::Method::timecode, std::nullopt});
    std::string error;
    // Only well-formedness is asked for here; no position or duration is checked.
    EXPECT_TRUE(testing_xml::parse(exportSequence(doc, plans), &error)) << error;
}

// Plans made by planning, for three cameras and a sound recorder, come out where they were placed.
TEST(PremiereXML, ExportsWhatPlanningPlaced) {
    SessionDoc doc = session("Shoot day");
    Camera scanned = Camera::create("A", Camera::Link::scan);
    Camera logged = Camera::create("B", Camera::Link::bluetooth);
    Camera recorder = Camera::create("Sound", Camera::Link::scan);
    // Set before doc.cameras is filled, as the list takes copies.
    recorder.kind = Camera::Kind::recorder;
    doc.cameras = {scanned, logged, recorder};
    // Adds an event at a time given in seconds after T, tied to its camera by id.
    auto add = [&](SyncEvent::Kind kind, double at, const Camera& camera, std::optional<std::string> text = {}) {
        doc.events.push_back(SyncEvent::create(kind, T + at, camera.id, std::move(text)));
    };
    // Timecode 10:00:01:00 seen at T + 1 puts 10:00:00:00, or 36000 s, at T. The A and sound files
    // below take their start timecodes from that.
    add(SyncEvent::Kind::tcScan, 1, scanned, "10:00:01:00");
    add(SyncEvent::Kind::tcScan, 1, recorder, "10:00:01:00");
    std::vector<ClipFile> aFiles, bFiles, soundFiles;
    for (int k = 0; k < 20; ++k) {
        // Clips start 60.37 s apart, so most starts do not fall on a whole frame.
        double at = 60.0 * k + 0.37 * k;
        add(SyncEvent::Kind::recStart, at, logged);
        // B has no scan. Each of its files has a pair of events instead, and runs 0.3 s longer
        // than the logged recording.
        add(SyncEvent::Kind::recStop, at + 30 + k, logged);
        // A's clips grow from 45 s to 64 s. From k = 16, at 61 s, a clip runs past the start of
        // the next one by more than two frames.
        ClipFile a = video("/shoot/A/A" + std::to_string(100 + k) + ".MP4", 45 + k);
        a.startTC = Timecode::fromSeconds(36000 + at, k25, false);
        a.created = T + at;
        aFiles.push_back(a);
        // B's longest clip is 49.3 s, well under the 60.37 s between starts, so it never overlaps
        // itself.
        ClipFile b = video("/shoot/B/B" + std::to_string(100 + k) + ".MOV", 30 + k + 0.3, FrameRate{50, false}, 4);
        b.startTC = Timecode::fromSeconds(50000 + at, FrameRate{50, false}, false);
        b.created = T + at;
        bFiles.push_back(b);
        // The channel count cycles through 1, 2 and 3, and the sound starts one second before A's
        // clip, so the first one begins at T - 1.
        ClipFile s = wav("/shoot/Sound/S" + std::to_string(100 + k) + ".WAV", 50 + k, k % 3 + 1);
        s.startTCSeconds = 36000 + at - 1;
        s.created = T + at - 1;
        soundFiles.push_back(s);
    }
    // The scans at T + 1 were added before the first recStart at T, so the order of adding is not
    // the order in time.
    std::sort(doc.events.begin(), doc.events.end(), [](const SyncEvent& x, const SyncEvent& y) { return x.at < y.at; });
    std::vector<CameraPlan> plans{SyncMap::plan(scanned, aFiles, doc), SyncMap::plan(logged, bFiles, doc),
                                  SyncMap::plan(recorder, soundFiles, doc)};
    // Stops here if a clip was left unplaced, since the export would then lack it and the track
    // counts would mean little.
    for (const CameraPlan& plan : plans) ASSERT_EQ(plan.placed().size(), 20u) << plan.camera.name;
    std::string text = exportSequence(doc, plans);
    Element root = verified(text, doc, plans);
    auto videoTracks = root.child("sequence")->child("media")->child("video")->childrenNamed("track");
    // The recorder adds no video tracks, which leaves two lanes for A and one for B.
    EXPECT_EQ(videoTracks.size(), 2u + 1u) << "A overlaps itself and needs a second lane; B does not";
}

}  // namespace
}  // namespace tallyhive::PremiereXML
