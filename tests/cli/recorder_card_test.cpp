// A sound recorder's card as the tallyhive program reads it: what the recorder wrote of each take
// (ffmpeg writes the bext description, the iXML chunk is added after the audio as a recorder
// finishing a file writes it) in probe, plan and the roll of another day warned.

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// 14 November 2023, 22:13:20 UTC; the session runs in UTC.
constexpr double started = 1700000000;

// Packs v with the least significant byte first, the order RIFF uses for its chunk sizes, whatever
// the byte order of the machine: 300 (0x012C) becomes 2C 01 00 00.
std::string le32(uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

struct Take {
    const char* name;
    // Goes to the shell inside single quotes, so it may hold line breaks but no single quote of
    // its own.
    const char* description;
    const char* ixml;  // appended as a chunk; none when null
    // Seconds since midnight at which the take begins: 80010 is 22 * 3600 + 13 * 60 + 30, so
    // 22:13:30. It is 64 bits wide because the sample count made from it, 80010 * 48000 =
    // 3840480000, does not fit a signed 32-bit integer.
    int64_t secondOfDay;
};

// Members are initialised in the order they are declared, so folder has to stay above log and
// card, which are built from it.
struct RecorderCard {
    fs::path folder = freshFolder("recorder card");
    fs::path log = folder / "Day.tallyhive";
    fs::path card = folder / "SOUND";

    RecorderCard() {
        fs::create_directories(card);
        const Take takes[] = {
            {"T01.WAV",
             "sSPEED=025.000-ND\r\nsSCENE=12A\r\nsTAKE=3\r\nsTAPE=DAY01\r\nsTRK1=BOOM\r\nsTRK2=LAV\r\n",
             "<BWFXML><SCENE>12A</SCENE><TAKE>3</TAKE><CIRCLED>TRUE</CIRCLED><NOTE>keeper</NOTE>"
             "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED></BWFXML>",
             80010},
            {"T02.WAV", "sSPEED=025.000-ND\r\nsSCENE=12A\r\nsTAKE=4\r\nsTAPE=DAY01\r\n", nullptr, 80030},
            // The card also holds a take of yesterday's roll, at a time of day this session also had.
            {"T03.WAV", "sSPEED=025.000-ND\r\nsSCENE=40\r\nsTAKE=1\r\nsTAPE=DAY00\r\n", nullptr, 80050},
        };
        for (const Take& take : takes) {
            const fs::path file = card / take.name;
            // The bext time reference counts samples since midnight, hence the product with 48000.
            // That factor has to match the rate given to anullsrc, or the start timecodes would
            // move.
            Outcome run = shell(
                "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i anullsrc=r=48000:cl=stereo "
                "-t 3 -c:a pcm_s24le -write_bext 1 -metadata time_reference=" +
                std::to_string(take.secondOfDay * 48000) + " -metadata 'description=" + take.description +
                "' '" + file.string() + "'");
            if (run.status != 0) throw std::runtime_error("ffmpeg: " + run.err);
            // Only T01 goes on to get an iXML chunk; T02 and T03 show what is read from the
            // description alone.
            if (!take.ixml) continue;
            std::string bytes = readFile(file);
            std::string body = take.ixml;
            bytes += "iXML" + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? "\0" : "");
            // Bytes 4 to 7 of a RIFF file hold its size less the first eight bytes. ffmpeg wrote
            // them for the shorter file, so they are set again once the chunk is on the end; a
            // reader that goes by the old size would stop before it.
            bytes.replace(4, 4, le32(static_cast<uint32_t>(bytes.size() - 8)));
            writeFile(file, bytes);
        }
        SessionDoc doc = SessionDoc::create("DAY", FrameRate::pal, started);
        doc.zone = 0;
        Camera sound = Camera::create("SOUND", Camera::Link::scan);
        sound.kind = Camera::Kind::recorder;
        doc.cameras = {sound};
        // The scan ties 22:13:30:00 to ten seconds after the start, which is 22:13:30 UTC, so the
        // recorder's clock and the session's agree and T01 begins at that very moment.
        doc.events = {SyncEvent::create(SyncEvent::Kind::tcScan, started + 10, sound.id, "22:13:30:00")};
        writeFile(log, doc.encoded());
    }
};

// Made on the first call and shared by the tests, which only read it. If the constructor throws,
// the static stays unmade and the next call tries again.
const RecorderCard& recorderCard() {
    static const RecorderCard made;
    return made;
}

// The line of `text` that starts with `name`.
std::string lineOf(const std::string& text, const std::string& name) {
    // A match anywhere in the line counts, and the first such line is returned without its
    // newline. On a last line with no newline, end is npos and substr takes what is left.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.find(name) != std::string::npos) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

TEST(RecorderCard, ProbeShowsTheTakeAndTheTimecodeAtTheRecordersRate) {
    Outcome run = tallyhive({"probe", recorderCard().card.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string header = lineOf(run.out, "NAME");
    for (const char* column : {"SCENE", "TAKE", "TAPE", "TRACKS"})
        EXPECT_NE(header.find(column), std::string::npos) << column << "\n" << run.out;
    // The spaces around the cells are part of the match, so that a value counts only as a column
    // of its own and not as a piece of a longer one.
    const std::string first = lineOf(run.out, "T01.WAV");
    // 80010 s into the day at 25 frames a second, as the speed block counts it.
    for (const char* cell :
         {"  22:13:30:00  ", "  BWF  ", "  12A  ", "  3 circled  ", "  DAY01  ", "  BOOM,LAV"})
        EXPECT_NE(first.find(cell), std::string::npos) << cell << "\n" << run.out;

    Outcome json = tallyhive({"probe", "--json", recorderCard().card.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::string error;
    std::optional<JsonValue> clips = parseJson(json.out, &error);
    ASSERT_TRUE(clips) << error;
    const JsonValue& take = (*clips)[0]["recorder"];
    EXPECT_EQ(take["scene"].string, "12A");
    EXPECT_EQ(take["take"].string, "3") << "the iXML's, the description agreeing";
    EXPECT_EQ(take["tape"].string, "DAY01") << "from the description, where the iXML says nothing";
    EXPECT_EQ(take["note"].string, "keeper");
    EXPECT_TRUE(take["circled"].boolean);
    EXPECT_EQ(take["timecodeRate"]["timebase"].integer, 25);
    EXPECT_FALSE(take["dropFrame"].boolean);
    // An assertion that stops the test, since the next line indexes the second name.
    ASSERT_EQ(take["trackNames"].array.size(), 2u);
    EXPECT_EQ(take["trackNames"][1].string, "LAV");
    EXPECT_EQ((*clips)[0]["startTC"].string, "22:13:30:00");
    // T02 has no iXML, and its description says nothing of circling.
    EXPECT_FALSE((*clips)[1]["recorder"]["circled"].boolean);
}

TEST(RecorderCard, PlanShowsTheSlateAndWarnsOfTheRollOfAnotherDay) {
    Outcome run =
        tallyhive({"plan", recorderCard().log.string(), "--camera", "SOUND=" + recorderCard().card.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find("! T03.WAV is on tape DAY00, the rest of this card on DAY01: a roll of another day?"),
        std::string::npos)
        << run.out;
    EXPECT_NE(lineOf(run.out, "T01.WAV").find("  SC 12A / TK 3 / CIRCLED / TAPE DAY01  TIMECODE"),
              std::string::npos)
        << run.out;
    // T02 is not circled, so its slate goes straight from the take to the tape.
    EXPECT_NE(lineOf(run.out, "T02.WAV").find("  SC 12A / TK 4 / TAPE DAY01  "), std::string::npos)
        << run.out;

    Outcome json = tallyhive(
        {"plan", "--json", recorderCard().log.string(), "--camera", "SOUND=" + recorderCard().card.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::optional<JsonValue> plans = parseJson(json.out);
    ASSERT_TRUE(plans);
    const JsonValue& clips = (*plans)[0]["clips"];
    EXPECT_TRUE(clips[0]["recorder"]["circled"].boolean);
    EXPECT_EQ(clips[2]["recorder"]["tape"].string, "DAY00");
}

}  // namespace
}  // namespace tallyhive::testing
