// What the tallyhive program never does to the user's files and terminal: write over an input,
// leave one output of two, replace a device or a pipe, lose a write to standard output unnoticed,
// or print a name that colours the terminal or breaks a table.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "cli/shell_quote.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A small shoot of its own, so that a fault here cannot damage the demo the other tests read:
// the demo's logs, CAM A with one Sony clip and its sidecar, CAM B with two movies.
struct SmallShoot {
    // Has to be declared first, since the paths below are built from it as the members are
    // initialised in order.
    fs::path folder = freshFolder("small shoot");
    fs::path log1 = folder / "Phone 1.tallyhive";
    fs::path log2 = folder / "Phone 2.tallyhive";
    fs::path camA = folder / "CAM A";
    fs::path camB = folder / "CAM B";
    fs::path clip = camB / "B001.MOV";
    fs::path sidecar = camA / "C0001M01.XML";

    SmallShoot() {
        fs::copy_file(demoLogs()[0], log1);
        fs::copy_file(demoLogs()[1], log2);
        fs::create_directories(camA);
        fs::create_directories(camB);
        // The clip and its sidecar come from deep inside the demo's card but are copied side by
        // side straight into CAM A, so that the sidecar still lies next to its clip.
        const fs::path sony = demoShoot() / "CAM A" / "PRIVATE" / "M4ROOT" / "CLIP";
        fs::copy_file(sony / "C0001.MP4", camA / "C0001.MP4");
        fs::copy_file(sony / "C0001M01.XML", sidecar);
        fs::copy_file(demoShoot() / "CAM B" / "B001.MOV", clip);
        fs::copy_file(demoShoot() / "CAM B" / "B002.MOV", camB / "B002.MOV");
    }
    Words logs() const { return {log1.string(), log2.string()}; }
    // Each camera is two words, the option and NAME=FOLDER. These exact folder spellings come back
    // in the refusal messages the tests compare.
    Words cameras() const { return {"--camera", "CAM A=" + camA.string(), "--camera", "CAM B=" + camB.string()}; }
    // Every file of the shoot with its bytes, to see that nothing changed.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> all;
        // Folders are listed too, so a folder left behind also shows as a change. The walk does
        // not enter linked folders, but a link to a file is read through, and a link whose target
        // does not exist is noted as not a file.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            all[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path()) : "(not a file)";
        return all;
    }
};

TEST(OutputSafety, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    // Each test makes its own shoot, so files and links that one test adds do not reach the next.
    const SmallShoot shoot;
    fs::create_symlink(shoot.log1, shoot.folder / "log link.xml");
    fs::create_directories(shoot.folder / "out");
    const std::string log1 = shoot.log1.string(), clip = shoot.clip.string(), link = (shoot.folder / "log link.xml").string();
    const std::string out = (shoot.folder / "out").string();
    // The words shared by the export cases; each case adds only its outputs, which keeps the
    // output path the one thing that differs.
    const Words exporting = Words{"export"} + shoot.logs() + shoot.cameras();
    struct Case {
        const char* what;
        Words args;
        // Pieces that must all appear in the error text, so that a case can check the part that
        // matters without spelling out the whole message.
        std::vector<std::string> saying;
    } cases[]{
        // A clip and its sidecar lie in the card folder, which is refused before it is read.
        {"the sequence over a clip", exporting + Words{"-o", clip},
         {"Will not write the sync map to " + clip + ": it would go into " + shoot.camB.string() + ", the card folder of camera CAM B"}},
        {"the sequence over a log", exporting + Words{"-o", log1},
         {"Will not write the sync map to " + log1 + ": it is the session log " + log1 + ", an input."}},
        {"the sequence through a link to a log", exporting + Words{"-o", link}, {"to " + link + ": it is the session log " + log1}},
        {"the sequence over a clip's sidecar", exporting + Words{"-o", shoot.sidecar.string()},
         {"it would go into " + shoot.camA.string() + ", the card folder of camera CAM A"}},
        {"both outputs to one file", exporting + Words{"-o", out + "/map.xml", "--svg", out + "/map.xml"},
         {"Will not write the sync map and the sync map chart to one file: " + out + "/map.xml and " + out +
          "/map.xml are the same file."}},
        {"a folder output whose proposed name is the chart", exporting + Words{"-o", out, "--svg", out + "/DEMO SHOOT SYNC MAP.xml"},
         {"are the same file."}},
        {"the combined log over a log given", Words{"merge"} + shoot.logs() + Words{"-o", shoot.log2.string()},
         {"Will not write the log to " + shoot.log2.string() + ": it is the session log " + shoot.log2.string()}},
        {"the chart over a clip", Words{"plan"} + shoot.logs() + shoot.cameras() + Words{"--svg", clip},
         {"Will not write the sync map chart to " + clip + ": it would go into " + shoot.camB.string()}},
    };
    // Taken after the link and the out folder were made, so that they count as part of the state
    // that must not change.
    const auto before = shoot.contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = tallyhive(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        for (const std::string& text : c.saying) EXPECT_TRUE(contains(run.err, text)) << "wanted: " << text << "\ngot: " << run.err;
        EXPECT_EQ(run.out, "");
        // Compared after each case and not once at the end, so a changed file is reported under
        // the case that changed it.
        EXPECT_EQ(shoot.contents(), before);
    }
}

// A card's copy is evidence: nothing is written into a folder being read, however the path is spelled.
TEST(OutputSafety, NothingIsWrittenIntoACardFolderBeingRead) {
    const SmallShoot shoot;
    const fs::path out = shoot.folder / "out";
    fs::create_directories(out);
    fs::create_directories(shoot.camA / "PRIVATE");
    fs::create_symlink(shoot.camB, shoot.folder / "card link");
    // NEW.xml does not exist, so this link dangles. Comparing the output with files already on the
    // card would miss it; only following the link to where it points shows that the write would
    // land in CAM B.
    fs::create_symlink(shoot.camB / "NEW.xml", out / "into the card.xml");
    const std::string camA = shoot.camA.string(), camB = shoot.camB.string();
    const Words exporting = Words{"export"} + shoot.logs() + shoot.cameras() + Words{"--no-audio"};
    // Builds the end of the refusal. The folder named is the one given with --camera, even when
    // the output was spelled through a link or with '..', so the user sees which card was meant.
    auto intoCard = [](const std::string& folder, const char* camera) {
        return ": it would go into " + folder + ", the card folder of camera " + camera +
               " that is being read. Choose a folder outside the card folders.\n";
    };
    struct Case {
        const char* what;
        Words args;
        std::string saying;
    } cases[]{
        {"-o the card folder", exporting + Words{"-o", camB}, "Will not write the sync map to " + camB + intoCard(camB, "CAM B")},
        {"-o a new file in it", exporting + Words{"-o", camB + "/cut.mlt"}, intoCard(camB, "CAM B")},
        {"-o a folder below it", exporting + Words{"-o", camA + "/PRIVATE"}, intoCard(camA, "CAM A")},
        {"--svg in it", exporting + Words{"-o", (out / "map.xml").string(), "--svg", camA + "/map.svg"},
         "Will not write the sync map chart to " + camA + "/map.svg" + intoCard(camA, "CAM A")},
        {"plan's --svg in it", Words{"plan"} + shoot.logs() + shoot.cameras() + Words{"--no-audio", "--svg", camB + "/map.svg"},
         intoCard(camB, "CAM B")},
        {"through a link to the card", exporting + Words{"-o", (shoot.folder / "card link" / "map.xml").string()},
         intoCard(camB, "CAM B")},
        {"through a link to a file in it", exporting + Words{"-o", (out / "into the card.xml").string()}, intoCard(camB, "CAM B")},
        {"by '..' back into it", exporting + Words{"-o", camA + "/../CAM B/map.xml"}, intoCard(camB, "CAM B")},
    };
    const auto before = shoot.contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = tallyhive(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, c.saying)) << "wanted: " << c.saying << "\ngot: " << run.err;
        EXPECT_EQ(run.out, "");
        // If a write went through the dangling link, NEW.xml would turn up in CAM B and this
        // comparison would fail.
        EXPECT_EQ(shoot.contents(), before);
    }
    // Beside the cards is where it goes: '..' out of a card leads there.
    Outcome run = tallyhive(exporting + Words{"-o", camB + "/../map.xml"});
    // From CAM B, '..' leads to the shoot's folder, so map.xml lands next to the cards. This shows
    // that a path which merely mentions a card folder is not refused.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(shoot.folder / "map.xml"));
}

TEST(OutputSafety, TwoOutputsAreWrittenBothOrNeither) {
    const SmallShoot shoot;
    const fs::path folder = freshFolder("both or neither");
    // A regular file used as a folder in a path makes the system answer "Not a directory", whoever
    // runs the test, root included.
    writeFile(folder / "blocker", "a file, not a folder");
    // Both cases and the good run at the end use this one path, so a sequence left over from a
    // failed case would be seen.
    const std::string xml = (folder / "map.xml").string();
    struct Case {
        const char* what;
        std::string svg;
        std::string saying;
    } cases[]{
        {"a chart that cannot be written", (folder / "blocker" / "map.svg").string(),
         "Could not save the sync map chart to " + (folder / "blocker" / "map.svg").string() + ": Not a directory."},
        {"a chart in a folder that is not there", (folder / "nowhere" / "map.svg").string(),
         "Could not save the sync map chart to " + (folder / "nowhere" / "map.svg").string() + ": the folder " +
             (folder / "nowhere").string() + " does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = tallyhive(Words{"export"} + shoot.logs() + shoot.cameras() + Words{"-o", xml, "--svg", c.svg});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, c.saying)) << run.err;
        EXPECT_EQ(run.out, "") << "nothing is reported as written";
        // The sequence alone could have been written, since its folder exists. It must be absent
        // because its partner failed.
        EXPECT_FALSE(fs::exists(xml));
    }
    // The same command with a chart that can be written, which shows that the failures above came
    // from the chart and not from the sequence or the inputs.
    Outcome run = tallyhive(Words{"export"} + shoot.logs() + shoot.cameras() + Words{"-o", xml, "--svg", folder / "map.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(xml) && fs::exists(folder / "map.svg"));
}

// The chart goes to a small file system of its own (a tmpfs in a private mount namespace, gone with
// the command): full, or with the old chart made immutable so that only replacing it fails, after
// both files were staged and the sequence could already have replaced its own. Either way the
// sequence stays as it was: both files are written, or neither.
TEST(OutputSafety, ASecondOutputThatCannotBeSavedLeavesTheFirstAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const SmallShoot shoot;
    const fs::path folder = freshFolder("second output fails");
    const fs::path small = folder / "SMALL";
    // The folder has to exist before the script runs, because it is the point the small file
    // system is mounted on.
    fs::create_directories(small);
    const std::string svg = (small / "map.svg").string();
    std::string exporting = shellQuoted(TALLYHIVE_CLI) + " export";
    // Each word is quoted here for the inner shell. The finished script is quoted once more as a
    // whole when it is handed to sh -c, so names with blanks survive both rounds.
    for (const std::string& word : Words{"--no-audio"} + shoot.logs() + shoot.cameras()) exporting += " " + shellQuoted(word);
    struct Case {
        const char* what;
        // Each snippet ends with its own joining sign. Writing 100000 bytes to a 64 KiB disk is
        // meant to fail, so ';' lets the export follow anyway; the immutable chart must really be
        // in place, so '&&' stops the script if it is not.
        std::string before;  // made on the small file system before the export
        const char* why;
    } cases[]{
        {"a full disk", "head -c 100000 /dev/zero > " + shellQuoted((small / "filler").string()) + " 2>/dev/null;",
         "No space left on device"},
        {"an old chart that cannot be replaced",
         "echo old > " + shellQuoted(svg) + " && chattr +i " + shellQuoted(svg) + " &&", "Operation not permitted"},
    };
    for (const Case& c : cases) {
        // Each failure is tried with no sequence there and with an old one, because undoing
        // differs: a new file has to be absent afterwards, while an old one has to keep its
        // content.
        for (bool oldSequence : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oldSequence ? ", over an old sequence" : ", a new sequence"));
            const fs::path xml = folder / "map.xml";
            // The loops share this path, so what an earlier round left is removed before the
            // starting state is set up.
            fs::remove(xml);
            if (oldSequence) writeFile(xml, "old sequence");
            const std::string script = "mount -t tmpfs -o size=64k tmpfs " + shellQuoted(small.string()) + " && " +
                                       c.before + " " + exporting + " -o " + shellQuoted(xml.string()) + " --svg " +
                                       shellQuoted(svg);
            // The mount exists only in the command's own namespace and goes when the command ends.
            // The immutable chart goes with it, so the next round can begin with a new small disk.
            Outcome run = shell("unshare -m --propagation private sh -c " + shellQuoted(script));
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_TRUE(contains(run.err, "Could not save the sync map chart to " + svg + ": " + c.why + ".")) << run.err;
            EXPECT_EQ(run.out, "");
            if (oldSequence) EXPECT_TRUE(readFile(xml) == "old sequence") << "the old sequence was replaced";
            else EXPECT_FALSE(fs::exists(xml));
            // Seen from outside the namespace, SMALL is just the bare mount point. A temporary
            // file the program had staged beside the sequence and not removed would appear as a
            // further name.
            EXPECT_EQ(listing(folder), (oldSequence ? std::vector<std::string>{"SMALL", "map.xml"}
                                                    : std::vector<std::string>{"SMALL"}))
                << "no hidden file is left beside the sequence";
        }
    }
}

TEST(OutputSafety, OnlyRegularFilesAreReplacedAndTheyKeepTheirModeAndLinks) {
    const SmallShoot shoot;
    const fs::path folder = freshFolder("kinds of output");
    const fs::path fifo = folder / "pipe.tallyhive";
    // Nothing ever opens the other end of this pipe. A plain open for writing would wait for a
    // reader forever, so the refusal has to come without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Outcome run = tallyhive(Words{"merge"} + shoot.logs() + Words{"-o", fifo.string()});
    EXPECT_EQ(run.status, 2);
    // Only the end is compared, which leaves room for other messages that the merge prints before
    // it.
    EXPECT_TRUE(run.err.ends_with("Could not save the log to " + fifo.string() + ": Not a regular file.\n")) << run.err;
    // Moving a finished file over the path would have turned the pipe into a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));

    const fs::path kept = folder / "private.tallyhive";
    writeFile(kept, "old");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    // The target is relative, so it is resolved from the folder that holds the link and not from
    // the program's working folder.
    fs::create_symlink("private.tallyhive", folder / "link.tallyhive");
    run = tallyhive(Words{"merge"} + shoot.logs() + Words{"-o", (folder / "link.tallyhive").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The log must go to the file behind the link. Replacing the path as given would leave a
    // regular file here and the old text in private.tallyhive.
    EXPECT_TRUE(fs::is_symlink(folder / "link.tallyhive"));
    EXPECT_TRUE(readFile(kept).starts_with("{"));
    // Only the owner could read the old file. A replacement made with ordinary default permissions
    // could open the session log to other users.
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StandardOutput, AWriteThatFailsEndsWithStatus2) {
    const SmallShoot shoot;
    std::string logs, cameras;
    // The commands here are text for a shell, because the redirection needs one, so paths are
    // quoted to keep their blanks.
    for (const std::string& log : shoot.logs()) logs += " '" + log + "'";
    cameras = " --camera 'CAM B=" + shoot.camB.string() + "'";
    // One entry for each way of filling standard output, as text, as JSON or as a whole file with
    // "-o -", since each must notice the failure.
    const std::string commands[]{
        "tallyhive link" + logs,
        "tallyhive probe --json '" + shoot.camB.string() + "'",
        "tallyhive probe '" + shoot.camB.string() + "'",
        "tallyhive plan" + logs + cameras,
        "tallyhive merge" + logs + " -o -",
        "tallyhive export" + logs + cameras + " -o -",
        "tallyhive --help",
        "tallyhive --version",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // Every write to /dev/full fails with "no space left". Short output such as the version
        // may sit in a buffer until the end, so the program has to check the final flush as well
        // as the writes before it.
        Outcome run = shell(command + " >/dev/full");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "standard output")) << run.err;
    }
}

TEST(Names, ControlCharactersAreShownAndPathsKeptWhole) {
    const SmallShoot shoot;
    const fs::path card = freshFolder("odd names");
    // A hex escape in a literal takes in as many hex digits as follow. Here '[' and '.' end it, so
    // the bytes are 1B and E9; a letter from A to F in that place would be swallowed. E9 followed
    // by '.' is not valid UTF-8.
    const std::string red = "B\x1B[31mRED.MOV", twoLines = "two\nlines.MOV", latin1 = "caf\xE9.MOV";
    for (const std::string& name : {red, twoLines, latin1}) fs::copy_file(shoot.clip, card / name);

    Outcome table = tallyhive({"probe", card.string()});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_FALSE(contains(table.out, "\x1B")) << "no escape reaches the terminal";
    // The doubled backslash is one in the output, so the table shows the four visible characters
    // \x1B where the name has a single escape byte.
    EXPECT_TRUE(contains(table.out, "B\\x1B[31mRED.MOV"));
    EXPECT_TRUE(contains(table.out, "two\\nlines.MOV"));
    EXPECT_TRUE(contains(table.out, "caf\\xE9.MOV"));
    // Three clips and a header make four line feeds. If the one inside a name were printed raw
    // there would be five.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 4) << "a header and a line per clip";

    Outcome plan = tallyhive(Words{"plan"} + shoot.logs() + Words{"--camera", "CAM B=" + card.string()});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_FALSE(contains(plan.out, "\x1B"));
    EXPECT_TRUE(contains(plan.out, "two\\nlines.MOV"));

    Outcome json = tallyhive({"probe", "--json", card.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::optional<JsonValue> clips = parseJson(json.out);
    ASSERT_TRUE(clips);
    std::vector<std::string> urls;
    for (const JsonValue& clip : clips->array) urls.push_back(clip["url"].string);
    // Sorted by bytes, so that the order the folder was read in does not matter. After the shared
    // folder part, B comes before c and c before t, which fixes the three indexes below.
    std::sort(urls.begin(), urls.end());
    const std::string base = "file://localhost" + std::string();
    ASSERT_EQ(urls.size(), 3u);
    // The URL has to lead back to the real file, so the name's bytes are percent-encoded and not
    // shown in the table's form: 1B becomes %1B and '[' becomes %5B.
    EXPECT_TRUE(urls[0].ends_with("/B%1B%5B31mRED.MOV")) << urls[0];
    EXPECT_TRUE(urls[1].ends_with("/caf%E9.MOV")) << urls[1] << ": the byte that is not UTF-8 is kept";
    EXPECT_TRUE(urls[2].ends_with("/two%0Alines.MOV")) << urls[2];
}

TEST(Messages, NameTheFirstMissingThingAndThePathAsGiven) {
    const SmallShoot shoot;
    const fs::path folder = freshFolder("messages");
    const fs::path fifo = folder / "pipe.tallyhive";
    // No one writes to this pipe, so a program that simply opened it to read would hang instead of
    // reporting an error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Reading this device never reaches an end, so the kind of file has to be judged by what the
    // link leads to before any reading starts.
    fs::create_symlink("/dev/zero", folder / "zero.tallyhive");
    std::ofstream(folder / "huge.tallyhive").close();
    // One byte over the limit of 512 MiB. Growing an empty file this way writes no data, so it
    // takes next to no disk space where the file system supports sparse files.
    fs::resize_file(folder / "huge.tallyhive", (uint64_t{512} << 20) + 1);
    fs::create_symlink(shoot.log1, folder / "again.tallyhive");
    const std::string log = shoot.log1.string();
    const Words cameraB{"--camera", "CAM B=" + shoot.camB.string()};
    struct Case {
        const char* what;
        Words args;
        // 1 stands for a command used wrongly and 2 for files that could not be read or written.
        int status;
        std::string saying;
    } cases[]{
        {"export with nothing", {"export"}, 1, "tallyhive export: give at least one session log (LOG...)."},
        {"export with a log only", {"export", log}, 1, "give at least one --camera CAM=FOLDER."},
        {"export without -o", Words{"export", log} + cameraB, 1, "give the file to write with -o OUT.xml"},
        {"an output folder that is not there", Words{"merge", log, "-o", "missing folder/"}, 2,
         "Could not save the log to missing folder/: the folder missing folder/ does not exist."},
        {"an output in a folder that is not there", Words{"export", log} + cameraB + Words{"-o", "missing/map.xml"}, 2,
         "Could not save the sync map to missing/map.xml: the folder missing does not exist."},
        {"a log that is a pipe", {"link", fifo.string()}, 2,
         "Could not read the session log " + fifo.string() + ": Not a regular file."},
        {"a log that is a link to a device", {"link", (folder / "zero.tallyhive").string()}, 2,
         "Could not read the session log " + (folder / "zero.tallyhive").string() + ": Not a regular file."},
        {"a log far larger than any session", {"link", (folder / "huge.tallyhive").string()}, 2,
         "Could not read the session log " + (folder / "huge.tallyhive").string() + ": File larger than 512 MiB."},
        {"a probe of a pipe", {"probe", (folder / "pipe.mov").string()}, 2, ""},
    };
    ASSERT_EQ(::mkfifo((folder / "pipe.mov").c_str(), 0644), 0);
    // Fills in the text that the last row left empty. The index is tied to that row being last, so
    // new cases belong above it.
    cases[std::size(cases) - 1].saying = "Could not read " + (folder / "pipe.mov").string() + ": Not a regular file.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run from inside the test's folder, so that relative outputs such as missing/map.xml are
        // looked up there while the message still repeats them as they were typed.
        Outcome run = tallyhive(c.args, folder);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(contains(run.err, c.saying)) << "wanted: " << c.saying << "\ngot: " << run.err;
    }

    // The same file under two names is one log.
    Outcome run = tallyhive({"merge", log, (folder / "again.tallyhive").string(), log, "-o", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, (folder / "again.tallyhive").string() + " is the same file as " + log +
                                      ", so it was read once.\n"))
        << run.err;
    // Three names were given, the log twice and a link to it once, and all of them lead to one
    // file, so the count is 1.
    EXPECT_TRUE(contains(run.err, "Combined 1 log of \u201CDEMO SHOOT\u201D.")) << run.err;
}

TEST(Messages, AProbeOfAFileNobodyMayReadSaysSo) {
    // Root is not held back by file permissions, so the probe would succeed and there would be
    // nothing to check.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const SmallShoot shoot;
    fs::permissions(shoot.clip, fs::perms::none);
    Outcome run = tallyhive({"probe", shoot.clip.string()});
    // Permissions are put back right after the run and before the checks, so the clip does not
    // stay locked whatever they find.
    fs::permissions(shoot.clip, fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Could not read " + shoot.clip.string() + ": Permission denied.\n");
}

TEST(Demo, AFailedDemoTakesBackWhatItWroteSoTheNextTryWorks) {
    const fs::path folder = freshFolder("full disk");
    // A file size limit stands in for a full disk: the sound files do not fit, the logs do.
    for (const fs::path& shoot : {folder / "new" / "Demo", folder / "empty"}) {
        SCOPED_TRACE(shoot);
        // Made in both rounds, which does no harm when it is there already. The second round needs
        // a folder that existed before the demo; the first uses a path of which neither level
        // exists.
        fs::create_directories(folder / "empty");
        // Going over the size limit normally kills a process with XFSZ. Ignoring the signal, which
        // exec passes on, makes the write fail with an error the program can handle. With exec the
        // status is the program's own.
        Outcome run = shell("trap '' XFSZ; ulimit -f 4096; exec '" TALLYHIVE_CLI "' demo '" + shoot.string() + "'");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, "Could not write the demo shoot to " + shoot.string())) << run.err;
        // Cleaning up goes back to the state before: a folder the user already had stays, but
        // empty, while one the demo made goes together with the parent it had to create.
        if (shoot == folder / "empty") EXPECT_TRUE(fs::is_empty(shoot));
        else EXPECT_FALSE(fs::exists(folder / "new"));
        // The same command without the limit. Anything left over from the failed try could stand
        // in its way.
        run = tallyhive({"demo", shoot.string()});
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

TEST(Demo, ThePrintedExportCommandWorksFromTheShootsFolder) {
    const fs::path shoot = freshFolder("from inside") / "Tallyhive Demo";
    // The demo is given a relative name and run from the parent folder, while the printed command
    // is then run from inside the shoot. Paths relative to the first folder would not be found
    // from the second.
    Outcome made = tallyhive({"demo", "Tallyhive Demo"}, shoot.parent_path());
    ASSERT_EQ(made.status, 0) << made.err;
    // Takes everything from the last line that begins with the export command to the end of the
    // output; adding 1 skips the line feed that was matched. The command therefore has to be the
    // last thing printed.
    std::string command = made.out.substr(made.out.rfind("\ntallyhive export") + 1);
    // Drops the line feed that ends the output, leaving the bare command as a user would copy it.
    command.pop_back();
    Outcome run = shell(command, shoot);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    EXPECT_TRUE(fs::exists(shoot / "DEMO SHOOT SYNC MAP.xml"));
}

}  // namespace
}  // namespace tallyhive::testing
