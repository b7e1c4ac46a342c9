// What the tallyhive program says, and how it ends, when the command line is wrong or an input
// cannot be used; and that a failed write leaves nothing behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/json_value.h"
#include "cli/shell_quote.h"
#include "support/quiet_run.h"
#include "session/session_doc.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// Logs and folders that are wrong in one way each, next to the demo shoot.
struct BadInputs {
    // Members are initialised in the order they are declared, so the folder must stay first: most
    // paths below are built from it. The files themselves are written in the constructor body,
    // after all paths are known.
    fs::path folder = freshFolder("bad");
    std::string phone1 = demoLogs()[0];
    std::string otherSession = (folder / "Other.tallyhive").string();
    std::string notALog = (folder / "notes.tallyhive").string();
    std::string twins = (folder / "Twins.tallyhive").string();
    std::string caseTwins = (folder / "Case twins.tallyhive").string();  // CAM B and Cam B
    std::string removedB = (folder / "Removed.tallyhive").string();
    std::string emptyFolder = (folder / "empty card").string();
    // Used in two ways: as a folder argument that is a regular file, and as a log argument with
    // the wrong extension.
    std::string fileAsFolder = (folder / "card.txt").string();
    std::string folderAsLog = (folder / "Folder.tallyhive").string();
    std::string damagedMovie = (folder / "damaged.mov").string();
    std::string camB = (demoShoot() / "CAM B").string();

    BadInputs() {
        writeFile(otherSession, SessionDoc::create("OTHER", FrameRate::pal, 1772870400).encoded());
        writeFile(notALog, "hello");
        // All three variants start from the first demo log, so they differ from it only in their
        // cameras. The two copies are taken before CAM B is marked removed below, which keeps it
        // active in both.
        SessionDoc doc = SessionDoc::decode(readFile(phone1));
        SessionDoc twin = doc;
        twin.cameras.push_back(Camera::create("CAM A", Camera::Link::wifi));
        writeFile(twins, twin.encoded());
        SessionDoc caseTwin = doc;
        caseTwin.cameras.push_back(Camera::create("Cam B", Camera::Link::wifi));
        writeFile(caseTwins, caseTwin.encoded());
        for (Camera& camera : doc.cameras)
            if (camera.name == "CAM B") camera.removed = true;
        writeFile(removedB, doc.encoded());
        // Empty here means without media: a hidden subfolder and a text file are inside, and
        // neither may count as a clip or change the message.
        fs::create_directories(emptyFolder);
        fs::create_directories(fs::path(emptyFolder) / ".hidden");
        writeFile(fs::path(emptyFolder) / "notes.txt", "not media");
        writeFile(fileAsFolder, "a file");
        fs::create_directories(folderAsLog);
        writeFile(damagedMovie, std::string(64, 'x'));
    }
};

// The files are written on the first call and then shared by all tests that ask for them. A test
// that has to change a card or a log therefore makes its own copy in a fresh folder.
const BadInputs& bad() {
    static const BadInputs inputs;
    return inputs;
}

struct Case {
    const char* what;
    Words args;
    // In the table below, 1 stands for a command line that is wrong and 2 for an input that cannot
    // be used.
    int status;
    std::vector<std::string> saying;  // each must appear in standard error
};

// The command's name is part of the hint, so a case that expects it also checks that the right
// help is offered. An unknown command has no help of its own and points to the general one.
std::string hint(const std::string& command) {
    return "Run 'tallyhive " + command + " --help' to see how to use it.";
}

TEST(BadInput, EndsWithTheRightStatusAndSaysWhichInputAndWhy) {
    const BadInputs& b = bad();
    const std::string camB = "CAM B=" + b.camB;
    // Each text is searched for on its own, so the order of messages is left open; the case with
    // two bad folders only needs both to be named. Texts that end in a newline also pin the end of
    // their message.
    const std::vector<Case> cases{
        {"a missing log", {"plan", (b.folder / "missing.tallyhive").string(), "--camera", camB}, 2,
         {"Could not read the session log " + (b.folder / "missing.tallyhive").string() + ": No such file or directory.\n"}},
        {"a log that is not JSON", {"plan", b.notALog, "--camera", camB}, 2,
         {b.notALog + " is not a Tallyhive session log: its text is not JSON.\n"}},
        {"a folder named like a log, with no log in it", {"merge", b.folderAsLog, "-o", "-"}, 2,
         {b.folderAsLog + " holds no session log: session logs are the files ending in .tallyhive.\n",
          "No session log was given"}},
        {"a log of another session", {"merge", b.phone1, b.otherSession, "-o", "-"}, 2,
         {b.otherSession + " is from session \u201COTHER\u201D. You have \u201CDEMO SHOOT\u201D open, so it was left out.\n"}},
        {"only files that are no logs", {"link", b.fileAsFolder}, 2,
         {"card.txt was skipped: session logs are the files ending in .tallyhive.\n",
          "No session log was given: session logs are the files ending in .tallyhive.\n"}},
        {"an unknown camera", {"plan", b.phone1, "--camera", "CAM Z=" + b.camB}, 1,
         {"tallyhive plan: the session has no active camera \"CAM Z\".\n", "Active cameras of \"DEMO SHOOT\"",
          "  CAM A   DE30D000-0000-4000-8000-00000000000A\n", hint("plan")}},
        {"a removed camera", {"export", b.removedB, "--camera", camB, "-o", "-"}, 1,
         {"no active camera \"CAM B\"", hint("export")}},
        {"an ambiguous camera", {"plan", b.twins, "--camera", "CAM A=" + b.camB}, 1,
         {"\"CAM A\" names more than one camera; give the camera's id instead.\n", hint("plan")}},
        {"a camera given twice", {"plan", b.phone1, "--camera", camB, "--camera", camB}, 1,
         {"camera \"CAM B\" is given more than once."}},
        {"--camera without a folder", {"plan", b.phone1, "--camera", "CAM B"}, 1, {"--camera needs CAM=FOLDER"}},
        {"no --camera", {"plan", b.phone1}, 1, {"give at least one --camera CAM=FOLDER.", "CAM A"}},
        {"a missing folder", {"plan", b.phone1, "--camera", "CAM B=" + (b.folder / "nowhere").string()}, 2,
         {"Could not read the folder " + (b.folder / "nowhere").string() + ": No such file or directory.\n"}},
        {"a file for a folder", {"plan", b.phone1, "--camera", "CAM B=" + b.fileAsFolder}, 2,
         {"Could not read the folder " + b.fileAsFolder + ": Not a directory.\n"}},
        {"an empty folder", {"export", b.phone1, "--camera", "CAM B=" + b.emptyFolder, "-o", "-"}, 2,
         {b.emptyFolder + ": No video or WAV files found in this folder.\n"}},
        {"every bad folder at once",
         {"plan", b.phone1, "--camera", "CAM B=" + b.fileAsFolder, "--camera", "CAM A=" + (b.folder / "nowhere").string()},
         2, {"Could not read the folder " + (b.folder / "nowhere").string(), "Could not read the folder " + b.fileAsFolder}},
        {"a probe of a missing path", {"probe", (b.folder / "nothing.mov").string()}, 2,
         {"Could not read " + (b.folder / "nothing.mov").string() + ": No such file or directory.\n"}},
        {"a probe of a file no reader takes", {"probe", b.fileAsFolder}, 2, {"card.txt is not a media file"}},
        {"a probe of a damaged movie", {"probe", b.damagedMovie}, 2,
         {b.damagedMovie + " could not be read: none of the media readers understands it.\n"}},
        {"a probe of an empty folder", {"probe", b.emptyFolder}, 2, {"No video or WAV files found in this folder."}},
        {"an unknown option", {"plan", b.phone1, "--camera", camB, "--frob"}, 1,
         {"tallyhive plan: unknown option --frob.\n", hint("plan")}},
        {"an unknown short option", {"merge", b.phone1, "-x"}, 1, {"tallyhive merge: unknown option -x.\n"}},
        {"a value for a flag", {"probe", "--json=yes", b.camB}, 1, {"--json takes no value."}},
        {"a missing value", {"plan", b.phone1, "--camera"}, 1, {"--camera needs a value."}},
        {"-o twice", {"merge", b.phone1, "-o", "a", "-o", "b"}, 1, {"--output is given more than once."}},
        {"merge without -o", {"merge", b.phone1}, 1, {"give the file to write with -o OUT", hint("merge")}},
        {"export without -o", {"export", b.phone1, "--camera", camB}, 1, {"-o OUT.xml", hint("export")}},
        {"the chart to standard output", {"plan", b.phone1, "--camera", camB, "--svg", "-"}, 1, {"--svg needs a file name"}},
        {"no log", {"link"}, 1, {"give the session log (LOG).", hint("link")}},
        {"demo without a folder", {"demo"}, 1, {"give one folder", hint("demo")}},
        {"an unknown command", {"sync", b.phone1}, 1, {"tallyhive: unknown command \"sync\".\n", "Run 'tallyhive --help'"}},
        {"an option before the command", {"--json", "probe"}, 1, {"options come after the command"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a separate run of the program, and the expectations do not stop the loop,
        // so one wrong message does not hide the others.
        Outcome run = tallyhive(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& text : c.saying) EXPECT_NE(run.err.find(text), std::string::npos) << "wanted: " << text << "\ngot: " << run.err;
        // This holds for the cases with "-o -" as well: a program reading from the pipe gets
        // nothing at all, not a partial result.
        EXPECT_EQ(run.out, "") << "no data after a failure";
    }
}

// An exact match wins; only without one is letter case ignored, and then the match must be unique.
// With both "CAM B" and "Cam B" in the log, either spelling works as written, while "cam b" fits
// both and ends with status 1. Ids are accepted in lower case too.
TEST(CameraNames, AreMatchedInAnyLetterCaseUnlessTwoDifferOnlyInCase) {
    const BadInputs& b = bad();
    struct Row {
        const char* what;
        std::string log;
        std::string key;
        int status;
        std::string saying;  // the camera planned, or what standard error says
    } rows[]{
        {"the name as written", b.phone1, "CAM B", 0, "\"name\":\"CAM B\""},
        {"the name in lower case", b.phone1, "cam b", 0, "\"name\":\"CAM B\""},
        {"the name in mixed case", b.phone1, "Cam b", 0, "\"name\":\"CAM B\""},
        {"the id in lower case", b.phone1, "de30d000-0000-4000-8000-00000000000b", 0, "\"name\":\"CAM B\""},
        {"two names that differ only in case, one as written", b.caseTwins, "CAM B", 0, "\"name\":\"CAM B\""},
        {"the other as written", b.caseTwins, "Cam B", 0, "\"name\":\"Cam B\""},
        {"neither as written", b.caseTwins, "cam b", 1,
         "\"cam b\" names more than one camera: \"CAM B\", \"Cam B\" differ only in letter case. Give the name as "
         "written here, or the camera's id.\n"},
        {"no name in any case", b.phone1, "cam z", 1, "the session has no active camera \"cam z\"."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The JSON gives the name as the log spells it, not as it was typed, so the key "cam b"
        // must come back as "CAM B". That shows which camera was chosen. The folder is the same in
        // every row and plays no part in the choice.
        Outcome run = tallyhive({"plan", row.log, "--camera", row.key + "=" + b.camB, "--json", "--no-audio"});
        EXPECT_EQ(run.status, row.status) << run.err;
        // A planned camera is looked for in standard output, a refusal in standard error.
        EXPECT_NE((row.status == 0 ? run.out : run.err).find(row.saying), std::string::npos) << run.out << run.err;
    }
}

// What is wrong with a file named like a log is said as its holder sees it, never in the parser's words.
TEST(BadInput, ALogThatCannotBeReadSaysWhyInPlainWords) {
    const fs::path folder = freshFolder("bad logs");
    const std::string log = readFile(demoLogs()[0]);
    // The first 4096 bytes of a real movie stand for a binary file that was given a log's name.
    const std::string movie = readFile(demoShoot() / "CAM B" / "B001.MOV").substr(0, 4096);
    std::string badFps = log;
    // The seven characters replaced are the key, its colon and the opening brace. The old object
    // moves under the key "_", so the text remains valid JSON and only the type of "fps" is wrong.
    // If the key were not found in this exact spelling, replace would throw, so the row cannot
    // pass on an unchanged log.
    badFps.replace(badFps.find("\"fps\":{"), 7, "\"fps\":25,\"_\":{");
    struct Row {
        const char* name;
        std::string bytes;
        std::string saying;  // after the path
    } rows[]{
        {"empty.tallyhive", "", " is not a Tallyhive session log: the file is empty.\n"},
        {"blank.tallyhive", "\n\n", " is not a Tallyhive session log: the file is empty.\n"},
        {"notes.tallyhive", "notes from the shoot\n", " is not a Tallyhive session log: its text is not JSON.\n"},
        {"short.tallyhive", log.substr(0, 1000),
         " is cut off: it ends at byte 1000, before the log is complete. Copy it again from the phone or the desk.\n"},
        {"movie.tallyhive", movie, " is not a Tallyhive session log: it is not text.\n"},
        {"other.tallyhive", "{\"settings\":{\"dark\":true}}",
         " is not a Tallyhive session log: it is JSON, but holds none of a session log's fields.\n"},
        {"list.tallyhive", "[1,2,3]", " is not a Tallyhive session log: it is JSON, but holds none of a session log's fields.\n"},
        {"fps.tallyhive", badFps, " cannot be read as a Tallyhive session log: \"fps\" is not an object.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (folder / row.name).string();
        writeFile(path, row.bytes);
        Outcome run = tallyhive({"merge", path, "-o", "-"});
        EXPECT_EQ(run.status, 2);
        // The whole of standard error is compared, so a log that was given but is unreadable
        // yields this one line, without the further remark that no session log was given.
        EXPECT_EQ(run.err, path + row.saying);
        EXPECT_EQ(run.out, "");
    }
}

// A log under another name is read when it is named on the command line, and named with the fix
// when it sits in a folder of logs; a folder stands for the logs in it.
TEST(SessionLogs, UnderAnotherNameOrInAFolderAreReadOrNamedWithTheFix) {
    const fs::path folder = freshFolder("logs by name");
    const std::string phone1 = readFile(demoLogs()[0]), phone2 = readFile(demoLogs()[1]);
    // The first folder mixes a proper log, a log named .json, an unrelated text and a hidden file;
    // the second stays empty. The .json files beside them are for naming directly on the command
    // line.
    const fs::path logs = folder / "logs", empty = folder / "nothing here";
    fs::create_directories(logs);
    fs::create_directories(empty);
    writeFile(logs / "Phone 1.tallyhive", phone1);
    writeFile(logs / "phone2.json", phone2);
    writeFile(logs / "readme.txt", "copied from the phones");
    // The name ends like a log's but the content is none, so reading it would bring up a complaint
    // with "Phone 3" in it. The loop below checks that no such text appears.
    writeFile(logs / ".Phone 3.tallyhive", "hidden, never read");
    writeFile(folder / "Phone 2.json", phone2);
    writeFile(folder / "settings.json", "{\"theme\":\"dark\"}");
    // The count in this message tells whether the .json log was really merged: 2 when it is named
    // on the command line, 1 when it only lies in a folder.
    const std::string combinedTwo = "Combined 2 logs of \u201CDEMO SHOOT\u201D.\n";
    // Being named directly or found in a folder makes the difference. A log called .json is read
    // in the first case and only gets advice to rename it in the second; both end with status 0.
    // The row with a trailing slash checks that the path in the message does not get a doubled
    // one.
    struct Row {
        const char* what;
        Words paths;
        int status;
        std::vector<std::string> saying;  // each in standard error
    } rows[]{
        {"a log named .json, named on the line", {demoLogs()[0], (folder / "Phone 2.json").string()}, 0,
         {(folder / "Phone 2.json").string() + " was read as a session log; name it Phone 2.tallyhive so that the desk opens it too.\n",
          "SOUND is new to this session", combinedTwo}},
        {"a .json that is no log", {demoLogs()[0], (folder / "settings.json").string()}, 0,
         {(folder / "settings.json").string() + " was skipped: session logs are the files ending in .tallyhive.\n",
          "Combined 1 log of"}},
        {"a folder of logs", {logs.string()}, 0,
         {logs.string() + "/phone2.json looks like a session log: rename it phone2.tallyhive to have it read.\n",
          "Combined 1 log of"}},
        {"a folder as given, with its slash", {logs.string() + "/", (folder / "Phone 2.json").string()}, 0,
         {logs.string() + "/phone2.json looks like", combinedTwo}},
        {"a folder without logs", {empty.string()}, 2,
         {empty.string() + " holds no session log: session logs are the files ending in .tallyhive.\n",
          "No session log was given: session logs are the files ending in .tallyhive.\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Outcome run = tallyhive(Words{"merge"} + row.paths + Words{"-o", "-"});
        EXPECT_EQ(run.status, row.status) << run.err;
        for (const std::string& text : row.saying) EXPECT_NE(run.err.find(text), std::string::npos) << "wanted: " << text << "\ngot: " << run.err;
        EXPECT_EQ(run.err.find("Phone 3"), std::string::npos) << "hidden files are left alone";
        // A text file found inside a folder is passed over in silence, whereas one named on the
        // command line is reported as skipped.
        EXPECT_EQ(run.err.find("readme"), std::string::npos);
    }
}

TEST(BadInput, AFolderThatCannotBeListedIsNamedWithTheReason) {
    // Permission bits do not stop root, so the refusal this test waits for would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    fs::path locked = freshFolder("locked");
    fs::permissions(locked, fs::perms::none);
    Outcome run = tallyhive({"plan", bad().phone1, "--camera", "CAM B=" + locked.string()});
    // Opened again before the results are checked, so the folder is not left shut whatever they
    // turn out to be.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Could not read the folder " + locked.string() + ": Permission denied.\n");
}

// A skipped file does no harm as long as a good log remains: status 0 here, but 2 in the table
// above, where the same file is the only argument.
TEST(BadInput, AFileWithAnotherExtensionIsSkippedAndTheRestWorks) {
    Outcome run = tallyhive({"link", bad().fileAsFolder, bad().phone1, "--host", "10.0.0.5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The explanation goes to standard error even on success, so that standard output begins with
    // the link itself and can be passed on.
    EXPECT_EQ(run.err, bad().fileAsFolder + " was skipped: session logs are the files ending in .tallyhive.\n"
                       "Phones join \u201CDEMO SHOOT\u201D with this link, to the page Tallyhive Desk serves at "
                       "https://10.0.0.5:8443 while it hosts the session:\n");
    EXPECT_TRUE(run.out.starts_with("https://10.0.0.5:8443/tallyhive/app/#j="));
}

TEST(BadInput, EachProblemIsSaidOnceOnItsOwnLine) {
    Outcome run = tallyhive({"link", (bad().folder / "missing.tallyhive").string(), bad().fileAsFolder});
    EXPECT_EQ(run.status, 2);
    // The skipped file comes first although it was given second. The text is compared whole, so a
    // repeated line or an added remark that no log was given would fail.
    EXPECT_EQ(run.err, bad().fileAsFolder + " was skipped: session logs are the files ending in .tallyhive.\n"
                       "Could not read the session log " + (bad().folder / "missing.tallyhive").string() +
                           ": No such file or directory.\n");
}

TEST(BadInput, FilesThatLookLikeClipsButCannotBeReadAreNamed) {
    // CAM B's card with five damaged clips beside its good ones.
    fs::path card = freshFolder("damaged card");
    // Copied because damaged files are added to it; the demo shoot itself serves other tests and
    // must stay as it is.
    fs::copy(demoShoot() / "CAM B", card, fs::copy_options::recursive);
    writeFile(card / "B101.MOV", "");
    // The eight-byte PNG signature under a .WAV name, padded with zeros. The length is given
    // explicitly, and the padding is built as a string because zero bytes would end a plain
    // literal.
    writeFile(card / "B102.WAV", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
    writeFile(card / "B103.MP4", std::string(3000, '\x5a'));
    const std::string movie = readFile(demoShoot() / "CAM B" / "B004.MOV");
    writeFile(card / "B104.MOV", movie.substr(0, movie.size() / 3));
    writeFile(card / "B105.WAV", "RIFF\x10\0\0\0WAVEfmt ");
    // The first three names are written out and the rest are counted: 5 damaged files leave "2
    // more".
    const std::string warning = "5 files could not be read: B101.MOV, B102.WAV, B103.MP4 and 2 more.";
    const std::string camera = "CAM B=" + card.string();

    Outcome text = tallyhive({"plan", bad().phone1, "--camera", camera});
    // Damaged files do not fail a plan, which only warns under the camera; an export of such a
    // card ends with status 3, as a later test shows.
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  ! " + warning + "\n"), std::string::npos) << text.out;

    Outcome json = tallyhive({"plan", "--json", bad().phone1, "--camera", camera});
    ASSERT_EQ(json.status, 0) << json.err;
    auto plans = parseJson(json.out);
    ASSERT_TRUE(plans);
    const JsonValue& warnings = (*plans)[0]["warnings"];
    ASSERT_FALSE(warnings.array.empty());
    // The warning about unreadable files is the last in the list, after whatever else the plan has
    // to say about the camera.
    EXPECT_EQ(warnings.array.back().string, warning);
    EXPECT_EQ((*plans)[0]["clips"].array.size(), listing(demoShoot() / "CAM B").size()) << "the good clips stay";

    Outcome probe = tallyhive({"probe", "--json", card.string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    // In JSON mode the warning goes to standard error, so standard output can still be parsed.
    EXPECT_EQ(probe.err, card.string() + ": " + warning + "\n");
    auto entries = parseJson(probe.out);
    ASSERT_TRUE(entries);
    std::vector<std::string> unreadable;
    // An unreadable file has exactly these four keys, in this order, and none of the fields of a
    // readable clip. Unlike the warning, the JSON lists all five names.
    for (const JsonValue& entry : entries->array)
        if (entry.keys() == std::vector<std::string>{"path", "url", "name", "unreadable"}) unreadable.push_back(entry["name"].string);
    EXPECT_EQ(unreadable, (std::vector<std::string>{"B101.MOV", "B102.WAV", "B103.MP4", "B104.MOV", "B105.WAV"}));
    EXPECT_EQ(entries->array.size(), listing(demoShoot() / "CAM B").size() + 5);

    // Nothing readable at all: the folder is refused, naming what it holds.
    fs::path broken = freshFolder("broken card");
    writeFile(broken / "C0001.MP4", "");
    // With no good clip next to the damaged one, the probe has nothing to show, so the status is 2
    // instead of the 0 seen above.
    Outcome none = tallyhive({"probe", broken.string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, broken.string() + ": 1 file could not be read: C0001.MP4. No other video or WAV files are in "
                                          "this folder.\n");
}

// A card copied short: CAM B's five movies (four placed), a movie ffmpeg wrote and the copy cut off
// before its index, and a file of junk. The export counts all seven, names the two, and says it is
// incomplete by its status; both files are still written.
TEST(BadInput, AnExportWithoutTheFilesThatCouldNotBeReadSaysSo) {
    const fs::path card = freshFolder("short card");
    fs::copy(demoShoot() / "CAM B", card, fs::copy_options::recursive);
    // The complete movie is kept beside the card, not in it, or it would be counted as an eighth
    // clip.
    const fs::path whole = card.parent_path() / "short card whole.mov";
    // An assertion and not an expectation, because the truncated clip below is cut from this file.
    ASSERT_TRUE(writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "mpeg4",
                                  "-timecode", "09:15:00:00"},
                                 whole.string()));
    const std::string movie = readFile(whole);
    writeFile(card / "B106.MOV", movie.substr(0, movie.size() / 2));
    writeFile(card / "B107.MOV", std::string(5000, '\x5a'));
    const fs::path out = card.parent_path() / "short card.xml";
    const fs::path chart = card.parent_path() / "short card.svg";
    // The underscore is needed because export is a C++ keyword. The same words are run again at
    // the end, on the repaired card and with the same output paths.
    const Words export_ = {"export", bad().phone1, "--camera", "CAM B=" + card.string(), "-o", out.string(),
                           "--svg", chart.string()};

    Outcome run = tallyhive(export_ + Words{"--no-audio"});
    // Status 3 means written but incomplete, apart from 2, where an input could not be used, and
    // 0, where nothing readable was left out.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Wrote " + out.string() + ": 4 OF 7 CLIPS PLACED.");
    // Only B005.MOV counts as not placed. The two unreadable files are part of the 7 but are
    // reported separately, since copying them again may help and no copy adds a timecode to B005.
    EXPECT_NE(run.out.find("1 clip was not placed;"), std::string::npos) << run.out << "B005.MOV has no timecode";
    EXPECT_EQ(run.err, card.string() + ": 2 files could not be read: B106.MOV, B107.MOV.\n"
                       "The export leaves out 2 files that could not be read: copy them from the card again and "
                       "export once more.\n");
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_TRUE(fs::is_regular_file(chart));

    // To standard output the sequence is whole, and what it lacks still goes to standard error.
    Outcome piped = tallyhive({"export", bad().phone1, "--camera", "CAM B=" + card.string(), "-o", "-", "--no-audio"});
    // The summary that went to standard output before now moves to standard error, because
    // standard output carries the XML.
    EXPECT_EQ(piped.status, 3) << piped.err;
    EXPECT_TRUE(piped.out.starts_with("<?xml")) << piped.out.substr(0, 80);
    EXPECT_NE(piped.err.find("Wrote the sync map: 4 OF 7 CLIPS PLACED.\n"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("2 files could not be read: B106.MOV, B107.MOV."), std::string::npos) << piped.err;

    // The plan counts the same files under the camera.
    Outcome plan = tallyhive({"plan", bad().phone1, "--camera", "CAM B=" + card.string(), "--no-audio"});
    // A plan of the same card still ends with 0; the incomplete status belongs to the export.
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("  4 OF 7 CLIPS PLACED\n"), std::string::npos) << plan.out;

    // The card as it should be: done.
    fs::remove(card / "B106.MOV");
    // With both files gone the total drops from 7 to 5. B005.MOV is still not placed, yet the
    // status is 0: a clip without a position does not make an export incomplete, a file that could
    // not be read does.
    fs::remove(card / "B107.MOV");
    Outcome fixed = tallyhive(export_ + Words{"--no-audio"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.err, "");
    EXPECT_TRUE(fixed.out.starts_with("Wrote " + out.string() + ": 4 OF 5 CLIPS PLACED.\n")) << fixed.out;
}

// A subfolder the user may not enter can hold clips, so it is named, never passed over. The command
// runs as nobody (root enters every folder), on cards that nobody can read but for that folder.
TEST(BadInput, AFolderThatCannotBeEnteredIsNamed) {
    // For an ordinary user the prefix is empty, since a folder without permissions is shut to its
    // owner as well. Root has to step down to user and group 65534 and also drop its supplementary
    // groups.
    const std::string asNobody = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const fs::path shoot = freshFolder("locked folders");
    fs::copy_file(bad().phone1, shoot / "Phone 1.tallyhive");
    const fs::path card = shoot / "CAM B", lone = shoot / "LONE";
    fs::copy(demoShoot() / "CAM B", card, fs::copy_options::recursive);
    fs::create_directories(card / "MORE");
    // A good clip lies behind the shut folder, so passing over the folder in silence would lose
    // real material.
    fs::copy_file(demoShoot() / "CAM B" / "B005.MOV", card / "MORE" / "B006.MOV");
    fs::create_directories(lone / "DCIM");
    // Here the only clip is inside the folder to be shut, so nothing readable remains on this
    // card.
    fs::copy_file(demoShoot() / "CAM B" / "B001.MOV", lone / "DCIM" / "B001.MOV");
    fs::create_directories(shoot / "out");
    // Whatever the umask, everyone may read the shoot and write the output; then the two folders are shut.
    for (fs::path up = shoot; up != scratch().parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // This has to run before the two folders are shut, because it sets the permissions of every
    // entry and would open them again.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shoot))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms::owner_all | fs::perms::others_read |
                                                                                 fs::perms::group_read);
    fs::permissions(card / "MORE", fs::perms::none);
    fs::permissions(lone / "DCIM", fs::perms::none);
    auto run = [&](const Words& words) {
        // The prefix is several shell words and stays unquoted, while the program and each
        // argument are quoted because names such as "CAM B" contain a space. The command runs with
        // the shoot as its working folder, so paths can be given relative to it.
        std::string line = asNobody + shellQuoted(TALLYHIVE_CLI);
        for (const std::string& word : words) line += " " + shellQuoted(word);
        return shell(line, shoot);
    };

    Outcome probe = run({"probe", "CAM B"});
    EXPECT_EQ(probe.status, 0) << probe.err;
    // The message names the card as it was typed, and the folder relative to the card.
    EXPECT_EQ(probe.err, "CAM B: 1 folder could not be read: MORE.\n");
    Outcome json = run({"probe", "--json", "CAM B"});
    ASSERT_EQ(json.status, 0) << json.err;
    auto entries = parseJson(json.out);
    ASSERT_TRUE(entries);
    ASSERT_FALSE(entries->array.empty());
    // The shut folder is the last entry. Its path is the full one although the card was given as a
    // relative path, and the "folder" flag tells it from an unreadable file.
    EXPECT_EQ(entries->array.back()["path"].string, (card / "MORE").string());
    EXPECT_TRUE(entries->array.back()["folder"].boolean);

    Outcome alone = run({"probe", "LONE"});
    // The same problem as on CAM B, but with no clip beside it, so the card is refused instead of
    // being listed with a warning.
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "LONE: 1 folder could not be read: DCIM. No other video or WAV files are in this folder.\n");

    Outcome plan = run({"plan", "Phone 1.tallyhive", "--camera", "CAM B=CAM B", "--no-audio"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("  ! 1 folder could not be read: MORE.\n"), std::string::npos) << plan.out;

    Outcome exported = run({"export", "Phone 1.tallyhive", "--camera", "CAM B=CAM B", "-o", "out/map.xml", "--no-audio"});
    // A folder that cannot be entered makes an export incomplete just as an unreadable file does:
    // the map is written and the status is 3.
    EXPECT_EQ(exported.status, 3) << exported.err;
    EXPECT_EQ(exported.err, "CAM B: 1 folder could not be read: MORE.\nThe export leaves out 1 folder that could not be "
                            "read: copy them from the card again and export once more.\n");
    EXPECT_TRUE(fs::is_regular_file(shoot / "out" / "map.xml"));
    fs::permissions(card / "MORE", fs::perms::owner_all);
    fs::permissions(lone / "DCIM", fs::perms::owner_all);
}

TEST(BadInput, NothingPlacedIsNothingToExport) {
    // CAM A's card holding only a movie without timecode, which none of its recordings matches.
    fs::path card = freshFolder("untimed");
    fs::copy_file(demoShoot() / "CAM B" / "B005.MOV", card / "B005.MOV");
    const fs::path out = card.parent_path() / "untimed.xml";
    // Matching by sound is left switched on, as --no-audio is not given, so the clip has had both
    // ways of being placed before the export gives up.
    Outcome run = tallyhive({"export", bad().phone1, "--camera", "CAM A=" + card.string(), "-o", out.string()});
    // Status 2 and not 3, because no file is written here; an incomplete export with at least one
    // placed clip still produces its sequence.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("No clip could be placed, so there is nothing to export."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST(BadInput, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
    // A path whose parent is a regular file cannot be written, even by root.
    const fs::path folder = freshFolder("unwritable");
    const fs::path blocker = folder / "blocker";
    writeFile(blocker, "keep me");
    // Taken before the runs and compared after each one, so a temporary file left next to the
    // blocker would be noticed, not only a finished output.
    const std::vector<std::string> before = listing(folder);
    const std::string xml = (blocker / "out.xml").string();
    const std::string log = (blocker / "out.tallyhive").string();
    const std::string svg = (blocker / "chart.svg").string();

    // One row for each kind of file the program writes: the sequence, the merged log and the
    // chart. All three paths lie below the regular file, so the system answers "Not a directory".
    struct Write {
        const char* what;
        Words args;
        std::string saying;
    } writes[]{
        {"the sequence", Words{"export"} + demoLogs() + demoCameras() + Words{"-o", xml},
         "Could not save the sync map to " + xml + ": Not a directory.\n"},
        {"the log", Words{"merge"} + demoLogs() + Words{"-o", log}, "Could not save the log to " + log + ": Not a directory.\n"},
        {"the chart", Words{"plan"} + demoLogs() + demoCameras() + Words{"--svg", svg},
         "Could not save the sync map chart to " + svg + ": Not a directory.\n"},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        Outcome run = tallyhive(write.args);
        EXPECT_EQ(run.status, 2);
        // Only the end is compared, since notes about the logs may come earlier in standard error.
        // The reason for the failure has to be the last thing said.
        EXPECT_TRUE(run.err.ends_with(write.saying)) << run.err;
        // A plan whose chart cannot be saved does not print its text either.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(listing(folder), before);
        EXPECT_EQ(readFile(blocker), "keep me");
    }
}

TEST(BadInput, AFailedWriteKeepsTheOldFileWhole) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    const fs::path folder = freshFolder("readonly");
    // The file bears the session's name, so it stands where the merged log would go when -o names
    // a folder.
    writeFile(folder / "DEMO SHOOT.tallyhive", "the old log");
    // Without write permission no entry can be created or replaced in the folder, while the old
    // file keeps its own permissions. The expected refusal therefore depends on the new log
    // needing an entry in the folder, not on writing straight into the old file.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    Outcome run = tallyhive(Words{"merge"} + demoLogs() + Words{"-o", folder.string()});
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    // The old name alone must remain, with its old content, so neither a half-written log nor a
    // temporary file may stay in the folder.
    EXPECT_EQ(listing(folder), std::vector<std::string>{"DEMO SHOOT.tallyhive"});
    EXPECT_EQ(readFile(folder / "DEMO SHOOT.tallyhive"), "the old log");
}

TEST(BadInput, OneBadLogAmongGoodOnesWritesNothing) {
    const fs::path out = freshFolder("partial") / "all.tallyhive";
    // The good demo logs come first, so they could be merged by themselves; still, one log of
    // another session and one that is no log at all are enough to stop the write.
    Outcome run = tallyhive(Words{"merge"} + demoLogs() + Words{bad().otherSession, bad().notALog, "-o", out.string()});
    EXPECT_EQ(run.status, 2);
    // Every problem is named, each on its line.
    EXPECT_NE(run.err.find("Other.tallyhive is from session"), std::string::npos) << run.err;
    // The newline in front shows that this message begins a line of its own and is not the first
    // thing printed.
    EXPECT_NE(run.err.find("\n" + bad().notALog + " is not a Tallyhive session log: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace tallyhive::testing
