// Every command explains every option it takes, with an example, however help is asked for.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cli_runner.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

struct CommandHelp {
    // Kept as a plain C string, so it has to be put into a std::string before the tests can join
    // other text to it with +.
    const char* command;
    std::vector<std::string> options;  // each must be explained
};

// The table is the list both the per-command test and the overview test walk. A new command or
// option is checked only once it has a row or an entry here, spelled exactly as the help prints
// it.
const std::vector<CommandHelp>& commands() {
    static const std::vector<CommandHelp> table{
        {"merge", {"-o, --output OUT", "-h, --help"}},
        {"probe", {"--json", "-h, --help"}},
        {"plan", {"--camera CAM=FOLDER", "--json", "--svg FILE", "-h, --help"}},
        {"export", {"--camera CAM=FOLDER", "-o, --output OUT.xml", "--format F", "--svg FILE", "-h, --help"}},
        {"link", {"-h, --help"}},
        {"demo", {"-h, --help"}},
    };
    return table;
}

TEST(Help, EveryCommandExplainsItsOptionsWithAnExample) {
    for (const CommandHelp& help : commands()) {
        SCOPED_TRACE(help.command);
        Outcome run = tallyhive({help.command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with(std::string("Usage: tallyhive ") + help.command)) << run.out;
        EXPECT_NE(run.out.find("\nExample"), std::string::npos);
        // The blank after the command makes sure that the example goes on with arguments or
        // options and is not the bare command.
        EXPECT_NE(run.out.find(std::string("\n  tallyhive ") + help.command + " "), std::string::npos) << "an example line";
        // The two blanks in front tie the match to an indented entry in the option list, so a
        // mention of the option within a sentence, after a single blank, does not count.
        for (const std::string& option : help.options) EXPECT_NE(run.out.find("  " + option), std::string::npos) << option;
        // Walks the text line by line: end is the next line feed and at moves to the character
        // after it. The length, at most 110 bytes, leaves out the line feed, and text after the
        // last line feed is not measured.
        for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 110u) << run.out.substr(at, end - at);
    }
}

TEST(Help, IsFoundWhereverItIsAskedFor) {
    const std::string plan = tallyhive({"plan", "--help"}).out;
    // Each list must give the same text as "plan --help": help asked for after other words, before
    // the command, as a command of its own, and behind an option the program does not know, which
    // must not turn the request into a usage error.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"plan", "a.tallyhive", "--camera", "X=Y", "-h"}, {"--help", "plan"}, {"help", "plan"}, {"plan", "--frob", "--help"}}) {
        Outcome run = tallyhive(words);
        EXPECT_EQ(run.status, 0) << words.front();
        EXPECT_EQ(run.out, plan) << words.front();
    }
    // After "--" it is a file name.
    Outcome run = tallyhive({"link", "--", "--help"});
    // Status 2 is what a file that cannot be read gives, whereas wrong usage gives 1, so this
    // shows that the word was taken as a log's name.
    EXPECT_EQ(run.status, 2);
}

TEST(Help, TheOverviewNamesEveryCommand) {
    Outcome run = tallyhive({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const CommandHelp& help : commands())
        EXPECT_NE(run.out.find(std::string("\n  ") + help.command + " "), std::string::npos) << help.command;
    EXPECT_NE(run.out.find("Exit status: 0"), std::string::npos);

    Outcome bare = tallyhive({});
    // With no words at all the same overview is printed, but as an error: on standard error, with
    // status 1 and nothing on standard output.
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, run.out);

    EXPECT_EQ(tallyhive({"--version"}).out, "tallyhive " TALLYHIVE_PROJECT_VERSION "\n");  // the build's own
}

// The text with every run of blanks and line feeds as one space, so that wrapping does not matter.
std::string oneLine(const std::string& text) {
    // A blank is added only after a character that is not one, so blanks at the front vanish and a
    // run at the end leaves one. "a\n  b" becomes "a b".
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

TEST(Help, TheDemoIsDescribedAsItIsWritten) {
    // The expected numbers come from the demo's own logs, merged as the program would merge them,
    // so the help text fails here when the demo gains or loses a device.
    SessionDoc doc = SessionDoc::decode(readFile(demoLogs()[0]));
    doc.merge(SessionDoc::decode(readFile(demoLogs()[1])));
    const std::vector<Camera> active = doc.activeCameras();
    const auto cameras = std::count_if(active.begin(), active.end(), [](const Camera& c) { return c.kind == Camera::Kind::camera; });
    const auto recorders = static_cast<std::ptrdiff_t>(active.size()) - cameras;
    const size_t cards = demoCameras().size() / 2;
    const char* numbers[]{"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Both counts index the table of number words, and neither can exceed the number of active
    // cameras, so fewer than ten of those keeps both lookups inside it.
    ASSERT_LT(active.size(), std::size(numbers));

    const std::string help = oneLine(tallyhive({"demo", "--help"}).out);
    EXPECT_NE(help.find(std::string(numbers[cameras]) + " cameras and " + numbers[recorders] + " sound recorders"),
              std::string::npos)
        << help;

    const std::string guide = readFile(std::string(TALLYHIVE_TEST_SOURCE_DIR) + "/../docs/cli.md");
    const size_t demo = guide.find("\n### demo\n");
    ASSERT_NE(demo, std::string::npos);
    // The section runs to the next second-level heading. When there is none, find returns npos,
    // the length becomes huge and substr stops at the end of the text.
    const std::string section = guide.substr(demo, guide.find("\n## ", demo) - demo);
    EXPECT_NE(oneLine(section).find(std::string(" and ") + numbers[cards] + " card folders"), std::string::npos) << section;
    size_t rows = 0;
    // Counts lines that begin with a pipe and a blank. The line that rules off the heading must
    // not begin that way, or the count would be one too high. Searching on from at + 1 steps past
    // the line feed just found.
    for (size_t at = section.find("\n| "); at != std::string::npos; at = section.find("\n| ", at + 1)) ++rows;
    EXPECT_EQ(rows, cards + 1) << "a row per card under the heading row";
}

}  // namespace
}  // namespace tallyhive::testing
