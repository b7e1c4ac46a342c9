// The command line's own pieces, tested in the process: option parsing, shell quoting, the progress
// line.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/arguments.h"
#include "cli/camera_choice.h"
#include "cli/caseless.h"
#include "cli/command_error.h"
#include "session/counted.h"
#include "cli/output_file.h"
#include "cli/page_host.h"
#include "cli/plan_output.h"
#include "cli/progress_line.h"
#include "cli/shell_quote.h"
#include "cli/text_table.h"
#include "cli/text_width.h"
#include "cli/visible_text.h"

namespace tallyhive {
namespace {

// Calls the helpers of the command line directly and compares what they return with literal text,
// with no program started. Most tests walk a table of rows and print the row's text or reason when
// a comparison fails, so a new case is a new row. The option table declared here is shared by the
// two Arguments tests, and its mix of repeatable, valued and plain options is what their cases
// rely on. The width, table and camera list tests build on one another: a column lines up only if
// the width of its text is counted right.
constexpr OptionSpec specs[] = {{.name = "camera", .takesValue = true, .repeatable = true},
                                {.name = "output", .shortName = 'o', .takesValue = true},
                                {.name = "json"}};

TEST(Arguments, SplitsOptionsValuesAndWords) {
    // The words cover the ways to give a value: in the next word, after an equals sign, and joined
    // to a short name as in -oout.xml. A lone "-" is a plain word. The "--" ends the options and
    // is dropped, so the --json and -o behind it become plain words, and -o needs no value there.
    const std::vector<std::string> words{"a.tallyhive", "--camera", "A=x", "--camera=B=y", "-oout.xml", "--json",
                                         "-",           "--",       "--json", "-o"};
    Arguments args = Arguments::parse("plan", words, specs);
    EXPECT_EQ(args.positionals, (std::vector<std::string>{"a.tallyhive", "-", "--json", "-o"}));
    EXPECT_EQ(args.values("camera"), (std::vector<std::string>{"A=x", "B=y"}));
    EXPECT_EQ(args.value("output"), "out.xml");
    EXPECT_TRUE(args.has("json"));
    // An option that takes a value takes the next word even if it starts with a dash, so "-o -"
    // can mean standard output.
    EXPECT_FALSE(Arguments::parse("plan", std::vector<std::string>{"-o", "-"}, specs).has("json"));
    EXPECT_EQ(Arguments::parse("plan", std::vector<std::string>{"-o", "-"}, specs).value("output"), "-");
}

TEST(Arguments, RefusesWhatNoCommandTakes) {
    // The message starts are compared, so a row may leave out the help hint. --jsonx shows that a
    // longer word is not taken for --json, and the last row that -o and --output count as one
    // option, named by its long form. Giving --camera twice is accepted in the test above because
    // its spec is repeatable.
    struct Row {
        std::vector<std::string> words;
        std::string message;
    } rows[]{
        {{"--frob"}, "tallyhive plan: unknown option --frob.\nRun 'tallyhive plan --help' to see how to use it."},
        {{"--frob=1"}, "tallyhive plan: unknown option --frob."},
        {{"-x"}, "tallyhive plan: unknown option -x."},
        {{"--jsonx"}, "tallyhive plan: unknown option --jsonx."},
        {{"--json=1"}, "tallyhive plan: --json takes no value."},
        {{"--camera"}, "tallyhive plan: --camera needs a value."},
        {{"-o", "a", "--output", "b"}, "tallyhive plan: --output is given more than once."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.front());
        try {
            Arguments::parse("plan", row.words, specs);
            // Reached only when parse returns instead of throwing; the loop then goes on to the
            // next row.
            ADD_FAILURE() << "accepted";
        } catch (const CommandError& error) {
            EXPECT_EQ(error.status(), CommandError::usageStatus);
            EXPECT_TRUE(std::string(error.what()).starts_with(row.message)) << error.what();
        }
    }
}

TEST(ShellQuoted, GivesOneWordBackToTheShell) {
    EXPECT_EQ(shellQuoted("/cards/A001/C0001.MP4"), "/cards/A001/C0001.MP4");
    EXPECT_EQ(shellQuoted("CAM A=/cards/CAM A"), "'CAM A=/cards/CAM A'");
    // Nothing can be escaped inside single quotes, so the quote is closed, a backslashed quote
    // added and the quoting opened again.
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    // Without the quotes an empty word would vanish from the command line and shift the words
    // after it.
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("$HOME;rm"), "'$HOME;rm'");
}

TEST(ShellQuoted, WritesControlCharactersAsEscapes) {
    // The b after the newline is itself a hex digit; the escape takes at most two digits, so it
    // stays a letter. Inside this form of quoting a single quote and a backslash need a backslash
    // of their own, as the next case shows.
    EXPECT_EQ(shellQuoted("a\nb"), "$'a\\x0Ab'");
    EXPECT_EQ(shellQuoted("\x1B[31m it's \\"), "$'\\x1B[31m it\\'s \\\\'");
}

TEST(VisibleText, ShowsControlsAndStrayBytesAndKeepsTheRest) {
    struct Row {
        std::string text, shown, why;
    } rows[]{
        {"CAM A/C0001.MP4", "CAM A/C0001.MP4", "plain text stays"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xF0\x9F\x8E\xAC", "accents and emoji stay"},
        {"\x1B[31mred", "\\x1B[31mred", "an escape sequence cannot colour the terminal"},
        {"two\nlines\tand\rback", "two\\nlines\\tand\\rback", "line breaks cannot break a table"},
        {"\x7F", "\\x7F", "DEL"},
        {"\xC2\x9B" "2J", "\\u009B2J", "C1 controls start terminal commands too"},
        {"caf\xE9", "caf\\xE9", "a byte that is not UTF-8"},
        {"\xE2\x82", "\\xE2\\x82", "a sequence cut short"},
        {"\xC0\xAF", "\\xC0\\xAF", "an overlong form"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "a surrogate"},
    };
    for (const Row& row : rows) EXPECT_EQ(visible(row.text), row.shown) << row.why;
    // visibleLines keeps the line breaks that visible would escape, for text meant to span lines.
    EXPECT_EQ(visibleLines("one\ntwo\x1B"), "one\ntwo\\x1B");
}

TEST(OutputFile, ProposesAFileNameFromTheSessionName) {
    EXPECT_EQ(OutputFile::fileName("SHOOT 12 MAY", " SYNC MAP.xml"), "SHOOT 12 MAY SYNC MAP.xml");
    // A slash would turn the first part of the name into a folder.
    EXPECT_EQ(OutputFile::fileName("DAY 1/2", ".tallyhive"), "DAY 1-2.tallyhive");
    EXPECT_EQ(OutputFile::fileName("", ".tallyhive"), "Untitled.tallyhive");
    EXPECT_EQ(OutputFile::fileName("A\nB", ".tallyhive"), "A-B.tallyhive");
}

TEST(Counted, TheNounAgreesWithTheCountItFollows) {
    struct Row {
        std::string said;
        std::string wanted;
    } rows[]{
        {counted(0, "log"), "0 logs"},
        {counted(1, "log"), "1 log"},
        {counted(1, "clip was", "clips were"), "1 clip was"},
        {counted(2, "clip was", "clips were"), "2 clips were"},
        {countedOf(0, 1, "log"), "0 of 1 log"},       // the whole is one log
        {countedOf(1, 1, "clip"), "1 of 1 clip"},
        {countedOf(1, 12, "clip"), "1 of 12 clips"},  // one of many is still of clips
        {countedOf(0, 0, "log"), "0 of 0 logs"},
        {PlanOutput::placedCount(1, 1), "1 OF 1 CLIP PLACED"},
        {PlanOutput::placedCount(0, 1), "0 OF 1 CLIP PLACED"},
        {PlanOutput::placedCount(1, 4), "1 OF 4 CLIPS PLACED"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.said, row.wanted);
}

TEST(TextWidth, CountsTheColumnsATerminalGivesTheText) {
    struct Row {
        const char* text;
        size_t columns;
        const char* why;
    } rows[]{
        {"CAM A", 5, "ASCII"},
        {"C\u00C1M \u00DC", 5, "precomposed accents take one column each"},
        {"CA\u0301M", 3, "a combining accent takes none"},
        {"\u00C9QUIPE", 6, "an accented capital"},
        {"\u6444\u5F71\u673A", 6, "Chinese characters take two"},
        {"\U0001F3A5", 2, "an emoji takes two"},
        {"A\xFF" "B", 3, "a byte that is not UTF-8 counts one"},
        {"", 0, "nothing"},
    };
    for (const Row& row : rows) EXPECT_EQ(displayWidth(row.text), row.columns) << row.why;
}

TEST(Caseless, FoldsLettersOfAnyScriptAndKeepsStrayBytes) {
    struct Row {
        const char* text;
        const char* folded;
    } rows[]{
        {"CAM A", "cam a"},
        {"CAM\u00C9RA \u00DC", "cam\u00E9ra \u00FC"},  // É, Ü
        {"\u0394\u0416 7", "\u03B4\u0436 7"},          // Greek and Cyrillic capitals
        {"\u6444\u5F71\u673A", "\u6444\u5F71\u673A"},  // no case at all
        {"B\xFF" "C", "b\xFF" "c"},
    };
    for (const Row& row : rows) EXPECT_EQ(caseless(row.text), row.folded) << row.text;
}

TEST(TextTable, LinesUpColumnsByWhatTheTerminalShows) {
    TextTable table("  ");
    table.add({"\u6444\u5F71\u673A", "x"});
    table.add({"CA\u0301M", "y"});
    table.add({"\u00C9QUIPE", "z"});
    // The first column is six columns wide. The combining accent's name takes three, so three
    // spaces of padding and the gap of two put five before the y. Counting bytes or code points
    // would give another number.
    EXPECT_EQ(table.text(), "  \u6444\u5F71\u673A  x\n  CA\u0301M     y\n  \u00C9QUIPE  z\n");
}

TEST(CameraChoice, TheActiveCameraListLinesUpAccentedAndChineseNames) {
    SessionDoc doc;
    doc.name = "F\u00CATE";
    const char* names[]{"CAM A", "C\u00C1M \u00DC", "\u00C9QUIPE", "\u6444\u5F71\u673A", "CA\u0301M"};
    for (size_t i = 0; i < std::size(names); ++i) {
        Camera camera;
        // The index fills the last digit of the id, so this works for up to ten names; an eleventh
        // would make the id too long to parse.
        camera.id = *Uuid::parse("DE30D000-0000-4000-8000-00000000000" + std::to_string(i));
        camera.name = names[i];
        doc.cameras.push_back(camera);
    }
    EXPECT_EQ(CameraChoice::activeCameras(doc),
              "Active cameras of \"F\u00CATE\" (name, then id):\n"
              "  CAM A    DE30D000-0000-4000-8000-000000000000\n"
              "  C\u00C1M \u00DC    DE30D000-0000-4000-8000-000000000001\n"
              "  \u00C9QUIPE   DE30D000-0000-4000-8000-000000000002\n"
              "  \u6444\u5F71\u673A   DE30D000-0000-4000-8000-000000000003\n"
              "  CA\u0301M      DE30D000-0000-4000-8000-000000000004");
}

TEST(PageHost, TakesAnAddressWithOrWithoutAPort) {
    struct Row {
        const char* text;
        std::optional<std::string> address;  // absent: refused
        std::optional<uint16_t> port;
    } rows[]{
        {"192.168.1.20", "192.168.1.20", std::nullopt},
        {"192.168.1.20:9443", "192.168.1.20", 9443},
        {"laptop.local:8443", "laptop.local", 8443},
        {"[fd00::5]:8443", "fd00::5", 8443},
        {"[fd00::5]", "fd00::5", std::nullopt},
        {"fd00::5", "fd00::5", std::nullopt},  // a bare IPv6 address: no port
        {"", std::nullopt, std::nullopt},
        {":8443", std::nullopt, std::nullopt},
        {"laptop:0", std::nullopt, std::nullopt},
        {"laptop:65536", std::nullopt, std::nullopt},
        {"laptop:84x3", std::nullopt, std::nullopt},
        {"laptop:", std::nullopt, std::nullopt},
        {"https://laptop", std::nullopt, std::nullopt},
        {"ana@laptop", std::nullopt, std::nullopt},
        {"two words", std::nullopt, std::nullopt},
        {"laptop/app", std::nullopt, std::nullopt},
        {"[fd00::5", std::nullopt, std::nullopt},
        {"[laptop]:8443", std::nullopt, std::nullopt},
        {"[fd00::5]x", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<PageHost> host = PageHost::parse(row.text);
        // Stops the test on a mismatch, before either optional is read. Refused rows then leave
        // the loop at the next line.
        ASSERT_EQ(host.has_value(), row.address.has_value()) << row.text;
        if (!host) continue;
        EXPECT_EQ(host->address, *row.address) << row.text;
        // Compares the optionals, so a missing port has to stay missing and not turn into a
        // default.
        EXPECT_EQ(host->port, row.port) << row.text;
    }
}

TEST(ProgressLine, RewritesOneLineInPlaceAndWipesIt) {
    // Must outlive the inner block: the line writes to it once more when destroyed, and the text
    // is compared after that.
    std::ostringstream err;
    {
        ProgressLine line(err, true);
        line.show("CAM A: 0 of 12 files read");
        line.show("CAM A: 12 of 12 files read");
        // This text has 20 characters and the one before 26, so six spaces cover the leftover, and
        // the text is written again to bring the cursor back to its end.
        line.show("B: 1 of 2 files read");
        // Wipes 20 columns, not 26, since the padding has already covered the longer text.
        line.clear();
        line.show("SOUND: 1 of 3 files read");
    }  // going away wipes it too
    EXPECT_EQ(err.str(),
              "\rCAM A: 0 of 12 files read"
              "\rCAM A: 12 of 12 files read"
              "\rB: 1 of 2 files read      \rB: 1 of 2 files read"
              "\r                    \r"
              "\rSOUND: 1 of 3 files read"
              "\r                        \r");
}

TEST(ProgressLine, SaysNothingOffATerminal) {
    std::ostringstream err;
    ProgressLine line(err, false);
    line.show("CAM A: 1 of 2 files read");
    line.clear();
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tallyhive
