// `tallyhive export` for each editor: --format or the extension of -o picks the writer, and the demo
// shoot's MLT project plays in melt with every picture clip where the project puts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "export/mlt_reader.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// Runs the export command on the demo shoot and judges the result from outside, by exit status,
// the files left in a folder and the text on both output streams. One table drives the checks on
// how the format is chosen; each row supplies options and what the written file and the printed
// hint must contain. Separate tests cover standard output and refused format names. The last test
// reads the exported MLT project back, has melt render a frame from each picture clip, and
// compares the centre pixel with the colour of the camera that should be on top.
struct FormatRow {
    const char* why;
    Words options;  // "OUT" stands for the test's folder
    const char* written;  // the file name, in the test's folder
    const char* root;     // what the file starts with
    // Looked for on standard output with a line break after it, so the text must run to the end of
    // its line.
    const char* hint;
};

// Between them the rows fix the precedence: --format first, then the extension in either case,
// then xmeml when neither decides.
const FormatRow kRows[] = {
    {"the extension picks MLT", {"-o", "OUT/shoot.mlt"}, "shoot.mlt", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mlt ",
     "In Shotcut: File > Open File, then choose this file."},
    {"the extension picks Kdenlive's project", {"-o", "OUT/shoot.kdenlive"}, "shoot.kdenlive",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"DEMO SHOOT SYNC MAP\" "
     "producer=\"main_bin\">",
     "In Kdenlive: File > Open, then choose this file."},
    {"the extension picks FCPXML", {"-o", "OUT/shoot.fcpxml"}, "shoot.fcpxml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">",
     "In Final Cut Pro: File > Import > XML, then choose this file (DaVinci Resolve: File > Import > Timeline)."},
    {"the extension picks Avid Log Exchange", {"-o", "OUT/shoot.ale"}, "shoot.ale", "Heading\nFIELD_DELIM\tTABS\n",
     "In Media Composer: link the clips into a bin, then File > Import this file into it and group by Auxiliary TC1."},
    {"in any letter case", {"-o", "OUT/shoot.OTIO"}, "shoot.OTIO", "{\"OTIO_SCHEMA\":\"Timeline.1\"",
     "In DaVinci Resolve: File > Import > Timeline, then choose this file."},
    {"an unknown extension is xmeml", {"-o", "OUT/shoot.seq"}, "shoot.seq",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>", "In Premiere Pro: File > Import, then choose this file."},
    {"--format wins over the extension", {"--format", "mlt", "-o", "OUT/shoot.xml"}, "shoot.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mlt ", "In Shotcut: File > Open File, then choose this file."},
    {"a folder gets the format's proposed name", {"--format=otio", "-o", "OUT"}, "DEMO SHOOT SYNC MAP.otio",
     "{\"OTIO_SCHEMA\":\"Timeline.1\"", "In DaVinci Resolve: File > Import > Timeline, then choose this file."},
    {"a folder without --format is xmeml", {"-o", "OUT"}, "DEMO SHOOT SYNC MAP.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>", "In Premiere Pro: File > Import, then choose this file."},
};

TEST(EditorExport, TheFormatIsTheOneAskedFor) {
    for (const FormatRow& row : kRows) {
        SCOPED_TRACE(row.why);
        // The listing below must hold exactly one name, so each row needs a folder without the
        // previous row's file.
        const fs::path folder = freshFolder("formats");
        Words options;
        // Only a leading OUT is replaced: "OUT/shoot.mlt" becomes the folder's path plus
        // "/shoot.mlt", while "-o" passes through unchanged.
        for (const std::string& word : row.options)
            options.push_back(word.starts_with("OUT") ? folder.string() + word.substr(3) : word);
        Outcome run = tallyhive(Words{"export"} + demoLogs() + demoCameras() + options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(listing(folder), std::vector<std::string>{row.written});
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a file that begins with the root and npos otherwise.
        EXPECT_EQ(readFile(folder / row.written).rfind(row.root, 0), 0u) << readFile(folder / row.written).substr(0, 80);
        EXPECT_NE(run.out.find(std::string(row.hint) + "\n"), std::string::npos) << run.out;
    }
}

// With "-o -" the timeline itself fills standard output and has to parse as JSON, so the import
// hint is expected on standard error instead.
TEST(EditorExport, StandardOutputTakesTheNamedFormat) {
    Outcome run = tallyhive(Words{"export"} + demoLogs() + demoCameras() + Words{"--format", "otio", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::optional<JsonValue> timeline = parseJson(run.out);
    ASSERT_TRUE(timeline) << run.out.substr(0, 200);
    EXPECT_EQ((*timeline)["OTIO_SCHEMA"].string, "Timeline.1");
    EXPECT_NE(run.err.find("In DaVinci Resolve"), std::string::npos) << run.err;
}

TEST(EditorExport, AnUnknownFormatIsAUsageError) {
    const fs::path folder = freshFolder("bad format");
    // Format names are case-sensitive, unlike extensions, and an empty name is refused too. The
    // output name ends in .mlt, so falling back to the extension would succeed and fail this test.
    for (const char* format : {"premiere", "MLT", ""}) {
        Outcome run = tallyhive(Words{"export"} + demoLogs() + demoCameras() +
                                Words{"--format", format, "-o", (folder / "x.mlt").string()});
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_NE(run.err.find("--format takes xmeml, fcpxml, otio, ale, kdenlive or mlt"), std::string::npos) << run.err;
        EXPECT_TRUE(listing(folder).empty());
    }
}

// The demo's cameras each have a colour of their own.
const std::map<std::string, std::array<int, 3>> kCameraColours{
    {"CAM A", {200, 120, 40}}, {"CAM B", {40, 90, 160}}, {"GIMBAL", {60, 150, 90}}};

TEST(EditorExport, MeltPlaysTheDemoWithEveryClipInPlace) {
    const fs::path folder = freshFolder("demo in melt");
    const fs::path project = folder / "demo.mlt";
    Outcome run = tallyhive(Words{"export"} + demoLogs() + demoCameras() + Words{"-o", project.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string error;
    std::optional<testing_mlt::Project> read = testing_mlt::read(readFile(project), &error);
    ASSERT_TRUE(read) << error;

    size_t pictures = 0;
    for (size_t t = 0; t < read->tracks.size(); ++t) {
        // In MLT, hide="audio" mutes a track but keeps its picture, so this skips the tracks that
        // show nothing.
        if (read->tracks[t].hide != "audio") continue;
        for (const testing_mlt::Entry& entry : read->tracks[t].entries) {
            ++pictures;
            // A frame inside the clip, shown from the topmost picture track that has a clip there.
            const int64_t frame = entry.start + entry.length / 3;
            // Later tracks lie over earlier ones, so the last match wins. A clip covers its start
            // but not its end: one at 100 with length 50 is sampled at frame 116 and covers 100 to
            // 149.
            std::string top;
            for (const testing_mlt::Track& track : read->tracks)
                for (const testing_mlt::Entry& e : track.entries)
                    if (track.hide == "audio" && e.start <= frame && frame < e.start + e.length) top = track.name;
            const fs::path image = folder / ("frame " + std::to_string(frame) + ".ppm");
            // melt 7.12 now and then finishes its work and then never exits: a run that has not ended
            // within a generous deadline is stopped and tried again.
            Outcome melt;
            // The status 124 is how timeout reports a passed deadline; other failures are not
            // retried and reach the assertion below. Equal in and out points render a single
            // frame.
            for (int attempt = 0; attempt < 3 && (attempt == 0 || melt.status == 124); ++attempt)
                melt = shell("timeout -k 10 120 melt -quiet '" + project.string() + "' in=" + std::to_string(frame) +
                             " out=" + std::to_string(frame) + " -consumer 'avformat:" + image.string() +
                             "' vcodec=ppm width=64 height=36 an=1 real_time=0");
            ASSERT_EQ(melt.status, 0) << melt.err;
            const std::string ppm = readFile(image);
            ASSERT_GT(ppm.size(), 3u * 64 * 36);
            // Counting back from the end makes the header's length irrelevant. The pixels take
            // 6912 bytes, and column 32 of row 18 starts 3552 bytes into them.
            const size_t centre = ppm.size() - 3 * 64 * 36 + (18 * 64 + 32) * 3;
            // A track name without a listed colour, or no match at all, makes at() throw.
            const std::array<int, 3> want = kCameraColours.at(top);
            // The cast matters where char is signed, since 200 would read as -56. A tolerance of
            // 24 still separates the cameras: CAM B and GIMBAL are only 20 apart in red but 60
            // apart in green.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(static_cast<uint8_t>(ppm[centre + k]), want[k], 24)
                    << entry.resource << " at frame " << frame << " should show " << top;
        }
    }
    // Every placed clip with a picture: 13 placed, 3 of them sound files.
    EXPECT_EQ(pictures, 10u);
}

}  // namespace
}  // namespace tallyhive::testing
