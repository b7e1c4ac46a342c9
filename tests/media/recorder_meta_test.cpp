/*
 * Builds WAV files and metadata texts in memory, reads them back and compares the result with
 * slates written out by hand. The table test passes whole files through BWFMeta::read, which
 * merges the bext description with the iXML chunk. A second test lets ffmpeg write the file first
 * and then appends an iXML chunk to it. The remaining tests skip the WAV container and hand text
 * straight to BextDescription or IXmlMeta, for odd speed texts, rejected documents, size limits
 * and character encodings.
 */
#include "media/bext_description.h"
#include "media/bwf_meta.h"
#include "media/ixml_meta.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "support/printers.h"

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// The first value is the nominal whole rate and the flag applies the 1000/1001 slowdown, so {24,
// true} stands for 24000/1001, about 23.976, and {30, true} for about 29.97. Drop frame is not
// part of the rate; RecorderMeta holds it separately.
const FrameRate k23976{24, true};
const FrameRate k25{25, false};
const FrameRate k2997{30, true};
const FrameRate k24{24, false};

// A bext body with a description in its first 256 bytes and a time reference.
std::string bextWith(std::string_view description, uint64_t timeReference) {
    // The resizes place the fields by offset. Padding to 338 puts the eight-byte time reference
    // where the bext layout has it, and the final resize fills up to the fixed 602 bytes. Without
    // the cut at 256, a longer description would run into the fields behind it.
    std::string body(description.substr(0, 256));
    body.resize(338, '\0');
    body += le64(timeReference);
    body.resize(602, '\0');
    return body;
}

// Block align is channels times three bytes for the default 24 bits: 2 x 3 = 6 here and 8 x 3 = 24
// below. It must match the value given to secondOf, or the duration is no longer one second.
const std::string stereoFmt = chunk("fmt ", fmtBody(2, 48000, 6));
const std::string eightFmt = chunk("fmt ", fmtBody(8, 48000, 24));

// A second of sound at a sample rate (48 kHz unless said) for a block align.
std::string secondOf(uint16_t blockAlign, uint32_t rate = 48000) {
    // One second is rate times block align bytes, for example 48000 x 6 = 288000 for stereo. The
    // rate is widened first so that the product is computed as size_t.
    return chunk("data", std::string(size_t{rate} * blockAlign, '\0'));
}

// What the recorders of a set write, each in its own layout of chunks, text and padding.
struct Layout {
    // Shown in failure messages to tell which row of the table broke.
    const char* recorder;
    std::string bytes;
    RecorderMeta expected;
    // Seconds since midnight, or empty when the file is expected to give no start time.
    std::optional<double> startTCSeconds;
};

// Sets the four slate fields most rows share; the other fields keep their defaults, so a row
// assigns just those its file also fills. Equality covers the whole struct, so a field the reader
// fills unexpectedly fails the row too.
RecorderMeta meta(std::string scene, std::string take, std::string tape, bool circled) {
    RecorderMeta m;
    m.scene = std::move(scene);
    m.take = std::move(take);
    m.tape = std::move(tape);
    m.circled = circled;
    return m;
}

// Each block makes one row. Expected values are spelled out rather than derived from the input
// text, so a change to a file's text needs the matching change in its expected metadata.
std::vector<Layout> layouts() {
    std::vector<Layout> rows;
    {
        // A Sound Devices 8-track poly file: the description repeats what the iXML says, iXML first.
        const std::string description =
            "sSPEED=023.976-ND\r\nsTAKE=3\r\nsUBITS=$00000000\r\nsSWVER=7.50\r\nsPROJECT=NIGHTFALL\r\nsSCENE="
            "12A\r\n"
            "sFILENAME=12A_T03.WAV\r\nsTAPE=DAY01\r\nsTRK1=MixL\r\nsTRK2=MixR\r\nsTRK3=BOOM\r\nsTRK4="
            "LAV1\r\n";
        std::string tracks;
        const char* names[] = {"MixL", "MixR", "BOOM", "LAV1", "LAV2", "LAV3", "PLANT", "LTC"};
        // Indexes in the XML count from 1, hence i + 1. Tracks 1 and 2 carry the function MIX and
        // the rest an empty one; neither shows up in the expected metadata.
        for (int i = 0; i < 8; ++i)
            tracks += "<TRACK><CHANNEL_INDEX>" + std::to_string(i + 1) +
                      "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + std::to_string(i + 1) +
                      "</INTERLEAVE_INDEX><NAME>" + names[i] + "</NAME><FUNCTION>" + (i < 2 ? "MIX" : "") +
                      "</FUNCTION></TRACK>";
        // Contains decoys at other depths: the NOTE inside SPEED must not replace the top-level
        // NOTE, and the nested BEXT copy of the description must not disturb the scene.
        const std::string ixml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
            "<PROJECT>NIGHTFALL</PROJECT><SCENE>12A</SCENE><TAPE>DAY01</TAPE><TAKE>3</TAKE><CIRCLED>TRUE</"
            "CIRCLED>"
            "<FILE_UID>SDVD0B2C9A4E1F7A8B</FILE_UID><NOTE>plane at the end</NOTE>"
            "<SPEED><NOTE>camera overcranked</NOTE><MASTER_SPEED>24000/1001</MASTER_SPEED>"
            "<CURRENT_SPEED>24000/1001</CURRENT_SPEED><TIMECODE_RATE>24000/1001</TIMECODE_RATE>"
            "<TIMECODE_FLAG>NDF</TIMECODE_FLAG><FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE>"
            "<AUDIO_BIT_DEPTH>24</AUDIO_BIT_DEPTH><DIGITIZER_SAMPLE_RATE>48000</DIGITIZER_SAMPLE_RATE>"
            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1728000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
            "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED>"
            "<TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>" +
            tracks +
            "</TRACK_LIST><HISTORY><ORIGINAL_FILENAME>12A_T03.WAV</ORIGINAL_FILENAME></HISTORY>"
            "<BEXT><BWF_DESCRIPTION>sSCENE=12A</BWF_DESCRIPTION></BEXT><USER>Sound Devices "
            "888</USER></BWFXML>";
        RecorderMeta m = meta("12A", "3", "DAY01", true);
        m.project = "NIGHTFALL";
        m.note = "plane at the end";
        m.timecodeRate = k23976;
        m.timestampRate = 48000;
        // The stamp fits in the low word, so the high word is 0. 1728000000 samples / 48000 Hz =
        // 36000 seconds, which is 10:00:00.
        m.timestamp = 1728000000;
        m.trackNames = {"MixL", "MixR", "BOOM", "LAV1", "LAV2", "LAV3", "PLANT", "LTC"};
        m.fileUid = "SDVD0B2C9A4E1F7A8B";
        // Padded with spaces for later edits, before the audio.
        rows.push_back({"Sound Devices",
                        wavHeader() + eightFmt + chunk("bext", bextWith(description, 1728000000)) +
                            chunk("iXML", ixml + std::string(1024, ' ')) + secondOf(24),
                        m, 36000.0});
    }
    {
        // A Zoom F8: its own letter in the description, a whole-number rate, a track list naming only
        // some channels, the iXML after the audio, padded with NULs.
        const std::string description =
            "zSPEED=25.000ND\r\nzTAKE=007\r\nzUBITS=00000000\r\nzSCENE=S14\r\nzTAPE=ROLL "
            "2\r\nzCIRCLED=FALSE\r\n"
            "zTRK1=Boom\r\nzTRK2=Lav\r\n";
        // The empty PROJECT element must read like an absent one, since the expected project stays
        // at its default.
        const std::string ixml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><IXML_VERSION>2.0</IXML_VERSION><PROJECT/>"
            "<SCENE>S14</SCENE><TAKE>007</TAKE><TAPE>ROLL 2</TAPE><CIRCLED>FALSE</CIRCLED>"
            "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>"
            "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
            "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK><TRACK><CHANNEL_INDEX>2</"
            "CHANNEL_INDEX>"
            "<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME></NAME></TRACK></TRACK_LIST></BWFXML>";
        // Takes are text, not numbers: "007" has to keep its leading zeros.
        RecorderMeta m = meta("S14", "007", "ROLL 2", false);
        m.timecodeRate = k25;
        // The iXML leaves the second name empty; the description names it.
        m.trackNames = {"Boom", "Lav"};
        rows.push_back({"Zoom",
                        wavHeader() + stereoFmt + chunk("bext", bextWith(description, 48000 * 3600)) +
                            secondOf(6) + chunk("iXML", ixml + std::string(301, '\0')),
                        m, 3600.0});
    }
    {
        // A Tascam writing the slate into the description only, at 29.97 drop frame.
        const std::string description =
            "tSPEED=029.970-DF\r\ntSCENE=4\r\ntTAKE=12\r\ntTAPE=T0415\r\ntNOTE=wild line\r\n"
            "tCIRCLED=TRUE\r\n";
        RecorderMeta m = meta("4", "12", "T0415", true);
        m.note = "wild line";
        m.timecodeRate = k2997;
        m.dropFrame = true;
        // The time reference 480000 at 48000 Hz gives 10 seconds. With no iXML chunk in this file,
        // the "-DF" suffix in the description is the sole source of the drop-frame flag.
        rows.push_back({"Tascam",
                        wavHeader() + stereoFmt + chunk("bext", bextWith(description, 480000)) + secondOf(6),
                        m, 10.0});
    }
    {
        // An Aaton-style mono file of a split set: iXML only, in UTF-16 with its byte order mark, CRLF
        // line ends, no bext at all, so that the time stamp comes from the speed block.
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<BWFXML>\r\n  <SCENE>88</SCENE>\r\n  "
            "<TAKE>1</TAKE>\r\n"
            "  <TAPE>250502</TAPE>\r\n  <SPEED>\r\n    <TIMECODE_RATE>24/1</TIMECODE_RATE>\r\n"
            "    <TIMECODE_FLAG>NDF</TIMECODE_FLAG>\r\n"
            "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\r\n"
            "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\r\n"
            "    <TIMESTAMP_SAMPLE_RATE>96000</TIMESTAMP_SAMPLE_RATE>\r\n  </SPEED>\r\n"
            "  <FILE_SET><TOTAL_FILES>4</TOTAL_FILES><FAMILY_UID>AATON-88-1</FAMILY_UID>"
            "<FILE_SET_INDEX>C</FILE_SET_INDEX></FILE_SET>\r\n"
            "  <TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX>"
            "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>LAV 2</NAME></TRACK></TRACK_LIST>\r\n</BWFXML>\r\n";
        std::string wide = "\xFF\xFE";
        // Widens ASCII to little-endian UTF-16 by adding a zero byte after each character,
        // matching the FF FE mark. The braces matter: std::string(c, '\0') would instead make a
        // run of c NULs. A non-ASCII character in the text would come out wrong.
        for (char c : text) wide += std::string{c, '\0'};
        RecorderMeta m = meta("88", "1", "250502", false);
        m.timecodeRate = k24;
        m.timestampRate = 96000;
        // High word 1 and low word 0 combine to 2^32 samples, which at 96000 Hz is about 44739.24
        // seconds, or 12:25:39. The 64-bit one is needed because shifting a 32-bit int by 32 is
        // undefined.
        m.timestamp = uint64_t{1} << 32;
        // The name goes into the first slot because its interleave index is 1, although its
        // channel index is 3.
        m.trackNames = {"LAV 2"};
        m.family = "AATON-88-1";
        m.familyFiles = 4;
        // The set index is a letter in the file, and C is read as the third.
        m.familyIndex = 3;
        rows.push_back({"Aaton-style",
                        wavHeader() + chunk("fmt ", fmtBody(1, 96000, 3)) + secondOf(3, 96000) +
                            chunk("iXML", wide + std::string(6, '\0')),
                        m, 4294967296.0 / 96000});
    }
    {
        // A recorder whose file is pulled down: written at 48048 Hz, its time stamp counted at 48000.
        const std::string ixml =
            "<BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE><TIMECODE_FLAG>DF</TIMECODE_FLAG>"
            "<FILE_SAMPLE_RATE>48048</FILE_SAMPLE_RATE><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>"
            "</SPEED></BWFXML>";
        // The bext reference is 48000 x 60 = 2880000 samples. Divided by the stamp's own rate of
        // 48000 that is 60 seconds; dividing by the file's 48048 would give about 59.94. The iXML
        // comes before bext here, so the reader cannot depend on chunk order.
        RecorderMeta m;
        m.timecodeRate = k2997;
        m.dropFrame = true;
        m.timestampRate = 48000;
        rows.push_back({"a pulled-down file",
                        wavHeader() + chunk("fmt ", fmtBody(2, 48048, 6)) + chunk("iXML", ixml) +
                            chunk("bext", bextWith("", 48000 * 60)) + secondOf(6, 48048),
                        m, 60.0});
    }
    {
        // A description in prose and no iXML: nothing is made of it.
        rows.push_back({"a description in prose",
                        wavHeader() + stereoFmt + chunk("bext", bextWith("Interview, take 2 = best", 48000)) +
                            secondOf(6),
                        RecorderMeta{}, 1.0});
    }
    {
        // An iXML that is not well-formed gives way to the description.
        RecorderMeta m = meta("9", "2", "", false);
        // The missing BWFXML end tag discards the whole iXML, so scene 9 wins over 7. A time
        // reference of 0 is expected to give no start time, not midnight. The description also
        // ends its lines with a bare LF.
        rows.push_back({"broken iXML",
                        wavHeader() + stereoFmt + chunk("bext", bextWith("sSCENE=9\nsTAKE=2\n", 0)) +
                            chunk("iXML", "<BWFXML><SCENE>7</SCENE>") + secondOf(6),
                        m, std::nullopt});
    }
    return rows;
}

TEST(RecorderMeta, ReadsTheCommonRecordersLayouts) {
    for (const Layout& row : layouts()) {
        const fs::path file = freshFolder("recorders") / "take.wav";
        writeFile(file, row.bytes);
        auto clip = BWFMeta::read(file);
        // Stops the test at the first unreadable file, because the checks below dereference the
        // result.
        ASSERT_TRUE(clip) << row.recorder;
        EXPECT_EQ(clip->recorder, row.expected) << row.recorder;
        EXPECT_EQ(clip->startTCSeconds, row.startTCSeconds) << row.recorder;
        EXPECT_DOUBLE_EQ(clip->duration, 1.0) << row.recorder;
    }
}

TEST(RecorderMeta, FfmpegsBextDescriptionAndAnIxmlChunkAddedAfterIt) {
    // ffmpeg writes the description into bext; the iXML chunk is added after its audio, as a
    // recorder that finishes the file writes it, and the RIFF size grown to match.
    const fs::path folder = freshFolder("ffmpeg-bext");
    const fs::path written = folder / "written.wav";
    // ffmpeg must be on PATH; runTool gives its exit status, so anything but 0 ends the test here.
    // The time reference of 172800000 samples at 48000 Hz is 3600 seconds.
    ASSERT_EQ(runTool({"ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "anullsrc=r=48000:cl=stereo",
                       "-t",
                       "2",
                       "-c:a",
                       "pcm_s24le",
                       "-write_bext",
                       "1",
                       "-metadata",
                       "time_reference=172800000",
                       "-metadata",
                       "description=sSPEED=025.000-ND\r\nsSCENE=31B\r\nsTAKE=4\r\nsTAPE=DAY03\r\nsTRK1="
                       "BOOM\r\nsTRK2=LAV\r\n",
                       written.string()}),
              0);
    // Read once before the iXML is added, to pin down what the description gives by itself.
    auto plain = BWFMeta::read(written);
    ASSERT_TRUE(plain);
    RecorderMeta fromDescription = meta("31B", "4", "DAY03", false);
    fromDescription.timecodeRate = k25;
    fromDescription.trackNames = {"BOOM", "LAV"};
    EXPECT_EQ(plain->recorder, fromDescription);

    std::string bytes = readFile(written);
    bytes += chunk("iXML",
                   "<?xml version=\"1.0\"?><BWFXML><SCENE>31B</SCENE><TAKE>5</TAKE><CIRCLED>TRUE</CIRCLED>"
                   "<TRACK_LIST><TRACK><NAME>BOOM 416</NAME></TRACK></TRACK_LIST></BWFXML>");
    // The RIFF size leaves out the eight bytes of id and size, and sits at offset 4. It has to be
    // computed after the chunk is appended, or it would still end before the iXML.
    const std::string riffSize = le32(static_cast<uint32_t>(bytes.size() - 8));
    bytes.replace(4, 4, riffSize);
    const fs::path grown = folder / "grown.wav";
    writeFile(grown, bytes);
    auto clip = BWFMeta::read(grown);
    ASSERT_TRUE(clip);
    RecorderMeta both = meta("31B", "5", "DAY03", true);
    both.timecodeRate = k25;
    // The single iXML track has no interleave index and so takes the first slot; the second name
    // still comes from sTRK2.
    both.trackNames = {"BOOM 416", "LAV"};
    EXPECT_EQ(clip->recorder, both)
        << "the iXML's take and first track name win, the description fills the rest";
    EXPECT_EQ(clip->startTCSeconds, 3600.0);
    EXPECT_NEAR(clip->duration, 2.0, 1e-9);
}

// Drop frame counts only where the rate supports it: "25.000-DF" reads as plain 25, and
// "30000/1001" without a suffix is not drop frame. An unknown suffix, a zero fraction or an absurd
// rate such as 1000000/1 rejects the whole text.
TEST(RecorderMeta, SpeedTexts) {
    const struct {
        const char* text;
        std::optional<FrameRate> rate;
        bool dropFrame;
    } cases[] = {
        {"023.976-ND", k23976, false},
        {"029.970-DF", k2997, true},
        {"25.000ND", k25, false},
        {"30000/1001", k2997, false},
        {"24000/1001", k23976, false},
        {"25/1", k25, false},
        {"24", k24, false},
        {"25.000-DF", k25, false},
        {"fast", std::nullopt, false},
        {"0/0", std::nullopt, false},
        {"", std::nullopt, false},
        {"29.97-XX", std::nullopt, false},
        {"1000000/1", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto speed = BextDescription::speed(c.text);
        EXPECT_EQ(speed.has_value(), c.rate.has_value()) << c.text;
        // Rows expecting no rate end here, as does one whose mismatch was just reported, so
        // neither optional is dereferenced while empty.
        if (!speed || !c.rate) continue;
        EXPECT_EQ(speed->rate, *c.rate) << c.text;
        EXPECT_EQ(speed->dropFrame, c.dropFrame) << c.text;
    }
}

// Failure is total: even the document cut off after a usable scene yields nothing, not a partial
// result. The documents declaring entities are refused rather than expanded; in the first, b would
// grow to ten times ten letters.
TEST(RecorderMeta, IxmlThatIsNoRecordersDocumentReadsAsNothing) {
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"another root", "<FCPXML><SCENE>1</SCENE></FCPXML>"},
        {"not XML", "sSCENE=1"},
        {"cut off", "<BWFXML><SCENE>1</SC"},
        {"an entity of its own",
         "<!DOCTYPE BWFXML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<BWFXML><SCENE>&b;</SCENE></BWFXML>"},
        {"an external entity",
         "<!DOCTYPE BWFXML [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><BWFXML><SCENE>&x;</SCENE></BWFXML>"},
    };
    for (const auto& c : cases) EXPECT_FALSE(IXmlMeta::read(c.bytes)) << c.why;
}

// Feeds in oversized text, track numbers from 1000 to 500000 and 100 nested elements. A name list
// sized by the largest index would reach half a million entries, so the cap of 64 must hold on the
// index as well as on the number of tracks.
TEST(RecorderMeta, BoundsWhatADocumentCanMakeItKeep) {
    std::string tracks;
    for (int i = 1; i <= 500; ++i)
        tracks += "<TRACK><INTERLEAVE_INDEX>" + std::to_string(i * 1000) +
                  "</INTERLEAVE_INDEX><NAME>T</NAME></TRACK>";
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<D>";
    for (int i = 0; i < 100; ++i) deep += "</D>";
    auto meta =
        IXmlMeta::read("<BWFXML><SCENE>" + std::string(100000, 'S') + "</SCENE><TRACK_LIST>" + tracks +
                       "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>TWO</NAME></TRACK></TRACK_LIST>" +
                       deep + "<TAKE>1</TAKE></BWFXML>");
    // The limits are upper bounds, so the exact cut is left open. The take stands after the deep
    // nesting, and finding it intact shows that reading goes on past what was dropped.
    ASSERT_TRUE(meta);
    EXPECT_LE(meta->scene.size(), 4096u);
    EXPECT_LE(meta->trackNames.size(), 64u);
    EXPECT_EQ(meta->take, "1");
}

TEST(RecorderMeta, DescriptionsInAnotherCodePageStayReadable) {
    // The byte E8 followed by "n" is not valid UTF-8, so the scene is taken as a single-byte code
    // page and becomes C3 A8. The note is already valid UTF-8 and must stay unchanged, so the
    // choice is made per value: converting the whole text would garble the note.
    RecorderMeta read = BextDescription::read("sSCENE=Sc\xE8ne 5\r\nsNOTE=caf\xC3\xA9\r\n");
    EXPECT_EQ(read.scene, "Sc\xC3\xA8ne 5");
    EXPECT_EQ(read.note, "caf\xC3\xA9");
}

}  // namespace
}  // namespace tallyhive
