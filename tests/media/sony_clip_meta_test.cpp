/*
 * Feeds hand-built camera sidecar XML to SonyClipMeta and checks the clip fields that come back,
 * or that nothing comes back when the frame count, the rate or the XML itself is unusable. Several
 * tables of rows go through sidecar(), which keeps a valid document around the part a row changes,
 * so a failing row points at that part and prints its why. The tests on entities write their own
 * documents, because they need a DOCTYPE. Parser is compared with the one-shot read to show that
 * reuse carries no state over, and the last two tests call the timecode and file name helpers
 * without any document.
 */
#include "media/sony_clip_meta.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "support/printers.h"

#include <string>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// A sidecar as the cameras write it, with the parts each test changes passed in.
std::string sidecar(std::string_view videoFrame = R"(<VideoFrame videoCodec="AVC_3840_2160_HP@L51" captureFps="25p" formatFps="25p"/>)",
                    std::string_view ltc = R"(<LtcChangeTable tcFps="25" halfStep="false"><LtcChange frameCount="0" value="00304110" status="increment"/><LtcChange frameCount="1499" value="24314110" status="end"/></LtcChangeTable>)",
                    std::string_view rest = R"(<Device manufacturer="Sony" modelName="ILCE-7SM3" serialNo="3456789"/>)",
                    std::string_view duration = R"(<Duration value="1500"/>)") {
    // The root's lastUpdate is 61 seconds later than the CreationDate below, so a reader that took
    // the wrong one of the two would show up in the checks of created.
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20" lastUpdate="2024-05-12T10:16:31+02:00">)"
                      R"(<TargetMaterial umidRef="060A2B340101010501010D4313000000"/>)";
    // An empty argument drops its element altogether, which is how a test gets a document without
    // a Duration or a VideoFrame.
    xml += duration;
    xml += ltc;
    xml += R"(<CreationDate value="2024-05-12T10:15:30+02:00"/>)";
    xml += R"(<VideoFormat>)";
    xml += videoFrame;
    xml += R"(<VideoLayout pixel="3840" numOfVerticalLine="2160" aspectRatio="16:9"/></VideoFormat>)";
    xml += R"(<AudioFormat numOfChannel="4"><AudioRecPort port="DIRECT CH1" audioCodec="LPCM16" trackDst="CH1"/></AudioFormat>)";
    // This comes after the fixed elements, so a VideoLayout, AudioFormat or CreationDate passed
    // here is the second of its kind in the document. The tests use that to see what a later
    // element does to values already read.
    xml += rest;
    xml += R"(</NonRealTimeMeta>)";
    return xml;
}

// No file is needed at this path: the XML is handed over as text, and the path itself comes back
// as the clip's url.
const fs::path clip = "/card/PRIVATE/M4ROOT/CLIP/C0001.MP4";

TEST(SonyClipMeta, ReadsTheCameraSidecar) {
    auto file = SonyClipMeta::read(clip, sidecar());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->url, clip.string());
    EXPECT_EQ(file->frames, 1500);
    // 1500 frames at 25 frames a second make 60 seconds.
    EXPECT_DOUBLE_EQ(file->duration, 60.0);
    EXPECT_EQ(file->rate, (FrameRate{25, false}));
    // The value 00304110 holds its pairs in reverse order: 00 frames, 30 seconds, 41 minutes, 10
    // hours. The second LtcChange of the default table, at frame 1499, must not replace it.
    EXPECT_EQ(file->startTC, (Timecode{10, 41, 30, 0, false}));
    // The sidecar gives 10:15:30 at +02:00, so two hours are taken off to reach the seconds since
    // 1970 in UTC.
    EXPECT_EQ(file->created, 1715501730.0);  // 08:15:30 UTC
    EXPECT_EQ(file->model, "ILCE-7SM3");
    EXPECT_EQ(file->serial, "3456789");
    EXPECT_EQ(file->width, 3840);
    EXPECT_EQ(file->height, 2160);
    EXPECT_EQ(file->audioChannels, 4);
    EXPECT_FALSE(file->slowMotion);
    EXPECT_FALSE(file->audioOnly);
    // The sidecar states no sample rate, so this value comes from the reader and not from the
    // document.
    EXPECT_EQ(file->sampleRate, 48000);
    EXPECT_FALSE(file->startTCSeconds);
}

// The rate comes from formatFps when that is a known text, otherwise from tcFps as a whole number
// above zero, and without either there is no clip at all. Slow motion is decided apart from the
// rate: captureFps must be there and differ from formatFps as text, so even 25P against 25p
// counts.
TEST(SonyClipMeta, RateAndMotion) {
    struct Row {
        const char* why;
        std::string videoFrame;
        std::string ltc;
        std::optional<FrameRate> rate;  // absent: the read is absent
        bool slowMotion = false;
    };
    const std::string tc25 = R"(<LtcChangeTable tcFps="25"/>)";
    // An empty videoFrame removes the element, leaving tcFps as the sole source of a rate. Where
    // both sources are given, as in the 59.94i row, the expected 60 NTSC differs from the 30 of
    // tcFps, which shows that formatFps goes first.
    const Row rows[] = {
        {"capture rate differs: slow motion", R"(<VideoFrame captureFps="100p" formatFps="25p"/>)", tc25,
         FrameRate{25, false}, true},
        {"no capture rate: not slow motion", R"(<VideoFrame formatFps="25p"/>)", tc25, FrameRate{25, false}, false},
        {"capture rate compared as text", R"(<VideoFrame captureFps="25P" formatFps="25p"/>)", tc25,
         FrameRate{25, false}, true},
        {"59.94i is 60 NTSC", R"(<VideoFrame formatFps="59.94i"/>)", R"(<LtcChangeTable tcFps="30"/>)",
         FrameRate{60, true}},
        {"unknown format rate falls back to tcFps", R"(<VideoFrame formatFps="47.952p"/>)",
         R"(<LtcChangeTable tcFps="30"/>)", FrameRate{30, false}},
        {"no format rate falls back to tcFps", "", R"(<LtcChangeTable tcFps="24"/>)", FrameRate{24, false}},
        {"no format rate and no tcFps", R"(<VideoFrame formatFps="47.952p"/>)", R"(<LtcChangeTable/>)", std::nullopt},
        {"tcFps 0", "", R"(<LtcChangeTable tcFps="0"/>)", std::nullopt},
        {"tcFps with a fraction is no number", "", R"(<LtcChangeTable tcFps="29.97"/>)", std::nullopt},
        {"tcFps with a sign is a number", "", R"(<LtcChangeTable tcFps="+30"/>)", FrameRate{30, false}},
        {"tcFps with a space is no number", "", R"(<LtcChangeTable tcFps=" 30"/>)", std::nullopt},
        {"element names are case-sensitive", R"(<videoframe formatFps="50p"/>)", R"(<LtcChangeTable tcFps="25"/>)",
         FrameRate{25, false}},
        {"a later VideoFrame overwrites", R"(<VideoFrame formatFps="50p"/><VideoFrame formatFps="24p"/>)", tc25,
         FrameRate{24, false}},
    };
    for (const Row& row : rows) {
        auto file = SonyClipMeta::read(clip, sidecar(row.videoFrame, row.ltc));
        if (!row.rate) {
            EXPECT_FALSE(file) << row.why;
            continue;
        }
        ASSERT_TRUE(file) << row.why;
        EXPECT_EQ(file->rate, row.rate) << row.why;
        // The frame count stays at 1500 in every row, so the duration follows the chosen rate: 60
        // seconds at 25, but 62.5 at 24.
        EXPECT_DOUBLE_EQ(file->duration, 1500 / row.rate->fps()) << row.why;
        EXPECT_EQ(file->slowMotion, row.slowMotion) << row.why;
    }
}

TEST(SonyClipMeta, StartTimecodeFromTheFirstChangeAtFrameZero) {
    struct Row {
        const char* why;
        std::string ltc;
        // Absent here means a clip without a start timecode. Unlike a missing rate, that does not
        // make the read fail.
        std::optional<Timecode> startTC;
    };
    // The first change that has both frameCount 0 and a value settles the matter, even if its
    // value cannot be decoded: 0030411G leaves the timecode absent although a good one follows. A
    // change without a value settles nothing, so the search goes on. The value is decoded without
    // regard to the video rate, as the drop-frame row with 25p video shows.
    const Row rows[] = {
        {"a change at frame 120 before it is ignored",
         R"(<LtcChangeTable tcFps="30"><LtcChange frameCount="120" value="00000001"/><LtcChange frameCount="0" value="55141020"/></LtcChangeTable>)",
         Timecode{20, 10, 14, 15, true}},
        {"the first one at frame 0 wins",
         R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="00304110"/><LtcChange frameCount="0" value="00000000"/></LtcChangeTable>)",
         Timecode{10, 41, 30, 0, false}},
        {"frameCount must be exactly 0", R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="00" value="00304110"/></LtcChangeTable>)",
         std::nullopt},
        {"one at frame 0 without value leaves room for the next",
         R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0"/><LtcChange frameCount="0" value="00304110"/></LtcChangeTable>)",
         Timecode{10, 41, 30, 0, false}},
        {"a bad value leaves the timecode absent",
         R"(<LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="0030411G"/><LtcChange frameCount="0" value="00304110"/></LtcChangeTable>)",
         std::nullopt},
        {"no change table", R"(<LtcChangeTable tcFps="25"/>)", std::nullopt},
    };
    for (const Row& row : rows) {
        auto file = SonyClipMeta::read(clip, sidecar(R"(<VideoFrame formatFps="25p"/>)", row.ltc));
        ASSERT_TRUE(file) << row.why;
        EXPECT_EQ(file->startTC, row.startTC) << row.why;
    }
}

// Each row's extra elements follow a complete set of good ones (3840 by 2160, 4 channels, a valid
// date). A later element replaces the earlier result even when it is itself unusable: the reader
// then falls back to its default or to no value, and does not keep what it had.
TEST(SonyClipMeta, DeviceLayoutAudioAndDate) {
    struct Row {
        const char* why;
        std::string rest;
        std::string serial;
        int64_t width, height, channels;
        std::optional<double> created = 1715501730.0;
    };
    const std::string device = R"(<Device modelName="PXW-FX9" serialNo="4294967295"/>)";
    // In the second row the added layout has no pixel, so the result is 1920 by 1080 and neither
    // the 3840 read before nor the 2160 it names. With pixel present the height is taken as well,
    // and a missing height becomes 0. Likewise a channel count of x gives 2, not the earlier 4.
    const Row rows[] = {
        {"the placeholder serial becomes empty", device, "", 3840, 2160, 4},
        {"no layout keeps 1920 by 1080",
         device + R"(<VideoLayout numOfVerticalLine="2160"/>)", "", 1920, 1080, 4},
        {"a layout with width takes its height even when 0", device + R"(<VideoLayout pixel="1280"/>)", "", 1280, 0, 4},
        {"no channels keeps 2", device + R"(<AudioFormat numOfChannel="x"/>)", "", 3840, 2160, 2},
        {"a later date overwrites", device + R"(<CreationDate value="2024-05-12T08:15:31Z"/>)", "", 3840, 2160, 4,
         1715501731.0},
        {"a date with a fraction is no date", device + R"(<CreationDate value="2024-05-12T08:15:31.5Z"/>)", "", 3840,
         2160, 4, std::nullopt},
        {"a date without offset is no date", device + R"(<CreationDate value="2024-05-12T08:15:31"/>)", "", 3840,
         2160, 4, std::nullopt},
        {"a missing date is absent", device + R"(<CreationDate/>)", "", 3840, 2160, 4, std::nullopt},
    };
    for (const Row& row : rows) {
        auto file = SonyClipMeta::read(clip, sidecar(R"(<VideoFrame formatFps="25p"/>)", R"(<LtcChangeTable tcFps="25"/>)", row.rest));
        ASSERT_TRUE(file) << row.why;
        EXPECT_EQ(file->model, "PXW-FX9") << row.why;
        EXPECT_EQ(file->serial, row.serial) << row.why;
        EXPECT_EQ(file->width, row.width) << row.why;
        EXPECT_EQ(file->height, row.height) << row.why;
        EXPECT_EQ(file->audioChannels, row.channels) << row.why;
        // Both sides are optional, so a row expecting no date fails if the valid date from the
        // fixed part survives.
        EXPECT_EQ(file->created, row.created) << row.why;
    }
}

TEST(SonyClipMeta, DocumentsThatYieldNothing) {
    const std::string tc = R"(<LtcChangeTable tcFps="25"/>)";
    const std::string frame = R"(<VideoFrame formatFps="25p"/>)";
    struct Row {
        const char* why;
        std::string xml;
    };
    // The first four rows keep a usable rate, so the duration alone must cause the refusal. The
    // text cut at 300 characters already holds a whole Duration and a tcFps, and the one with two
    // roots starts with a complete sidecar. Values gathered before an XML error must therefore be
    // thrown away.
    const Row rows[] = {
        {"zero duration", sidecar(frame, tc, "", R"(<Duration value="0"/>)")},
        {"negative duration", sidecar(frame, tc, "", R"(<Duration value="-5"/>)")},
        {"duration beyond 64 bits", sidecar(frame, tc, "", R"(<Duration value="99999999999999999999"/>)")},
        {"no duration", sidecar(frame, tc, "", "")},
        {"not well-formed", sidecar().substr(0, 300)},
        {"two roots", sidecar() + "<Extra/>"},
        {"empty", ""},
        {"not XML", "Duration value=1500"},
        {"an undefined entity", R"(<NonRealTimeMeta><Duration value="&nope;"/></NonRealTimeMeta>)"},
    };
    for (const Row& row : rows) EXPECT_FALSE(SonyClipMeta::read(clip, row.xml)) << row.why;
}

TEST(SonyClipMeta, NoExternalEntityIsLoaded) {
    fs::path secret = scratch() / "secret.txt";
    writeFile(secret, "1500");
    // The reference sits in element text because XML forbids external entities in attribute
    // values, where it would be an error for another reason. The file holds 1500 while the
    // document says 1, so the two cannot be confused in the frame count.
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE NonRealTimeMeta [<!ENTITY e SYSTEM \"file://" + secret.string() +
                      "\">]><NonRealTimeMeta><Duration value=\"1\"/><Note>&e;</Note>"
                      "<VideoFrame formatFps=\"25p\"/></NonRealTimeMeta>";
    auto file = SonyClipMeta::read(clip, xml);
    // The entity is left unexpanded; the document is otherwise fine.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frames, 1);
}

TEST(SonyClipMeta, EntityExpansionBombIsRefused) {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char prev = 'a';
    // Each of the ten entities b to k refers ten times to the one before it, so k stands for 10 to
    // the 10th copies of a. The document stays small while its expansion would fill memory.
    for (char e = 'b'; e <= 'k'; ++e, ++prev) {
        xml += "<!ENTITY ";
        xml += e;
        xml += " \"";
        for (int i = 0; i < 10; ++i) xml += std::string("&") + prev + ";";
        xml += "\">";
    }
    // The reference is in an attribute the reader uses, and the duration and rate are otherwise
    // good, so the refusal can only come from the expansion.
    xml += "]><NonRealTimeMeta><Duration value=\"1500\"/><VideoFrame formatFps=\"25p\" captureFps=\"&k;\"/></NonRealTimeMeta>";
    EXPECT_FALSE(SonyClipMeta::read(clip, xml));
}

TEST(SonyClipMeta, OneParserForManySidecarsAnswersAsFreshOnes) {
    // A scan keeps one parser; what a document leaves behind, even a broken one, must not reach the next.
    const std::string documents[] = {
        sidecar(),
        "<NonRealTimeMeta><Duration value=\"250\">",
        "",
        sidecar(R"(<VideoFrame captureFps="100p" formatFps="25p"/>)"),
        R"(<!DOCTYPE a [<!ENTITY e "x">]><NonRealTimeMeta><Duration value="10"/><VideoFrame formatFps="25p"/></NonRealTimeMeta>)",
        sidecar(R"(<VideoFrame formatFps="59.94i"/>)", R"(<LtcChangeTable tcFps="30"/>)", ""),
        sidecar() + "<trailing/>",
        sidecar(),
    };
    SonyClipMeta::Parser parser;
    // The order matters: the unclosed document with 250 frames, the empty one and the one with a
    // second root are each followed by a good one, which must show none of their values.
    for (const std::string& xml : documents) EXPECT_EQ(parser.read(clip.string(), xml), SonyClipMeta::read(clip, xml)) << xml;
    // The comparison above would also hold if both ways returned nothing, so one good and one
    // broken document are checked outright.
    EXPECT_TRUE(parser.read(clip.string(), documents[0]));
    EXPECT_FALSE(parser.read(clip.string(), documents[6])) << "a second root element is not well-formed";
}

TEST(SonyClipMeta, TimecodeText) {
    struct Row {
        const char* text;
        std::optional<Timecode> tc;
    };
    // Pairs stand for frames, seconds, minutes and hours. In 55141020 the frame byte 55 has bit 6
    // set, which means drop-frame; its tens keep two bits, so 5 becomes 1 and the frame is 15.
    // Digits may be of either case, but there must be exactly eight, with no sign or space.
    const Row rows[] = {
        {"00304110", Timecode{10, 41, 30, 0, false}},
        {"55141020", Timecode{20, 10, 14, 15, true}},
        {"5514102a", Timecode{30, 10, 14, 15, true}},      // hours units of 10: no range check
        {"FFFFFFFF", Timecode{45, 85, 85, 45, true}},      // tens masked, units up to 15
        {"808080C0", Timecode{0, 0, 0, 0, false}},         // bits 6-7, 15, 23 and 31 are ignored
        {"4000003f", Timecode{45, 0, 0, 0, true}},
        {"0030411", std::nullopt},
        {"0030411G", std::nullopt},
        {"003041100", std::nullopt},
        {"+0304110", std::nullopt},
        {" 0304110", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(SonyClipMeta::timecode(row.text), row.tc) << row.text;
}

TEST(SonyClipMeta, SidecarNamesBesideTheClip) {
    struct Row {
        const char* clip;
        std::array<std::string, 2> candidates;
    };
    // The arrays are compared in order, so the name ending in XML must come before the one ending
    // in xml.
    const Row rows[] = {
        {"/card/C0001.MP4", {"/card/C0001M01.XML", "/card/C0001M01.xml"}},
        {"/card/c0002.mp4", {"/card/c0002M01.XML", "/card/c0002M01.xml"}},  // the base keeps its case
        {"/card/a.b.mov", {"/card/a.bM01.XML", "/card/a.bM01.xml"}},        // only the last extension goes
        {"/card.d/NOEXT", {"/card.d/NOEXTM01.XML", "/card.d/NOEXTM01.xml"}}, // a folder's dot is no extension
        {"/card/.mov", {"/card/.movM01.XML", "/card/.movM01.xml"}},          // a leading dot starts no extension
    };
    for (const Row& row : rows) EXPECT_EQ(SonyClipMeta::sidecarCandidates(row.clip), row.candidates) << row.clip;
}

}  // namespace
}  // namespace tallyhive
