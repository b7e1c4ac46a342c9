/*
 * Opens session logs from real files in a temporary folder and checks what each does to the
 * session already open. openLog changes that session in place, so the order of calls within a test
 * matters: the first log becomes the session, and later ones are combined with it or turned away.
 * The remaining tests tell a log by its bytes alone or by its name alone, and check the reason a
 * failed decode gives.
 */
#include "session/log_opening.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "os/file_error.h"
#include "session_fixtures.h"

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using Outcome = OpenedLog::Outcome;

class LogOpening : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tallyhive-open-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        first = SessionDoc::create("DAY 1", FrameRate::pal, 1772870400);
        first.cameras.push_back(Camera::create("CAM A", Camera::Link::wifi));
        // A copy keeps the session id, so this counts as a later state of the same session, with
        // one more camera and an end. The log written to other.tallyhive is created separately and
        // has an id of its own.
        second = first;
        second.cameras.push_back(Camera::create("CAM B", Camera::Link::wifi));
        second.endedAt = 1772874000;
        write("first.tallyhive", first.encoded());
        write("second.TALLYHIVE", second.encoded());
        write("other.tallyhive", SessionDoc::create("OTHER", FrameRate::pal, 1772870400).encoded());
        write("notes.tallyhive", "{\"name\":\"x\"}");
        write("notes.txt", first.encoded());
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, destroyed at the end of the statement, so the bytes are
        // flushed and the file closed before a test reads it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    fs::path folder;
    SessionDoc first, second;
};

TEST_F(LogOpening, SaysWhatEachFileDidToTheOpenSession) {
    // Nobody opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(::mkfifo((folder / "pipe.tallyhive").c_str(), 0644), 0);
    std::optional<SessionDoc> doc;
    // Each step works on the session the steps before it left. The first four must leave none, and
    // other.tallyhive can only be another session's once first.tallyhive is open.
    struct Step {
        const char* file;
        Outcome outcome;
        size_t cameras;  // of the open session afterwards
    } steps[]{
        {"notes.txt", Outcome::skipped, 0},
        {"missing.tallyhive", Outcome::unreadable, 0},
        {"pipe.tallyhive", Outcome::unreadable, 0},
        {"notes.tallyhive", Outcome::notALog, 0},
        {"first.tallyhive", Outcome::opened, 1},
        {"other.tallyhive", Outcome::otherSession, 1},
        {"second.TALLYHIVE", Outcome::combined, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        OpenedLog opened = openLog(doc, folder / step.file, false);
        EXPECT_EQ(opened.outcome, step.outcome);
        EXPECT_EQ(doc ? doc->cameras.size() : 0u, step.cameras);
    }
    // The combined session is still open here. These calls go over refused files again for the
    // details the table leaves out: the error, the reason and the other session's name.
    EXPECT_EQ(openLog(doc, folder / "missing.tallyhive", false).error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(openLog(doc, folder / "pipe.tallyhive", false).error, FileError::notRegularFile);
    OpenedLog notALog = openLog(doc, folder / "notes.tallyhive", false);
    EXPECT_FALSE(notALog.reason.empty());
    EXPECT_EQ(notALog.reason.find("Not a session log"), std::string::npos) << "the reason alone: " << notALog.reason;
    EXPECT_EQ(openLog(doc, folder / "other.tallyhive", false).otherName, "OTHER");
}

TEST_F(LogOpening, AFileOfAnyNameIsALogWhenItsBytesAreOne) {
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0644), 0);
    write("cut.json", first.encoded().substr(0, 40));
    // The length is given because the text starts with zero bytes, where a plain C string would
    // end: 4 bytes and the 8 of ftypmp42 make 12. The literal is split because the f would
    // otherwise be read as a further hex digit of \x18. A whole log follows, so finding one
    // somewhere in the file is not enough.
    write("movie.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) + first.encoded());
    write("blanks.json", "\n\n  " + first.encoded());
    struct Row {
        const char* file;
        bool log;
    } rows[]{
        {"notes.txt", true},          // a whole log under another name
        {"blanks.json", true},        // blanks before the object are JSON's own
        {"first.tallyhive", true},
        {"notes.tallyhive", false},   // an object, but no whole log
        {"cut.json", false},
        {"movie.mp4", false},
        {"missing.json", false},
        {"pipe.json", false},         // refused without waiting for a writer
        {".", false},                 // a folder
    };
    for (const Row& row : rows) EXPECT_EQ(holdsSessionLog(folder / row.file), row.log) << row.file;

    std::optional<SessionDoc> doc;
    EXPECT_EQ(openLog(doc, folder / "notes.txt", false).outcome, Outcome::skipped) << "the desk goes by the name";
    // The skipped call left no session, so the same file can now be opened as the first one. Only
    // the naming rule differs between the two calls.
    EXPECT_EQ(openLog(doc, folder / "notes.txt", false, LogNaming::anyName).outcome, Outcome::opened);
    EXPECT_EQ(doc, first);
}

TEST_F(LogOpening, CombiningReportsFirstAndKeepsTheOpenEndWhenLive) {
    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        std::optional<SessionDoc> doc;
        ASSERT_EQ(openLog(doc, folder / "first.tallyhive", live).outcome, Outcome::opened);
        // Taken before second is opened, because combining changes doc and a report made
        // afterwards would compare against the result.
        const std::vector<std::string> expectedReport = doc->report(second);
        OpenedLog opened = openLog(doc, folder / "second.TALLYHIVE", live);
        EXPECT_EQ(opened.report, expectedReport);
        // first has no end and second has one. Opened when not live, the session takes that end;
        // when live it stays open, though the report is the same.
        EXPECT_EQ(doc->endedAt.has_value(), !live);
    }
}

TEST(SessionLogName, IsTheExtensionInAnyLetterCase) {
    // Only the last part of the path counts: in /logs.tallyhive/notes the extension belongs to a
    // folder, and a trailing slash leaves no file name at all.
    struct Case {
        const char* path;
        bool log;
    } cases[]{
        {"/logs/DAY 1.tallyhive", true},
        {"/logs/DAY 1.TallyHive", true},
        {"relative.TALLYHIVE", true},
        {"/logs/.tallyhive", false},  // a hidden name, not an extension
        {"/logs/DAY 1.tallyhive.bak", false},
        {"/logs/DAY 1.tallyhiv", false},
        {"/logs/DAY 1tallyhive", false},
        {"/logs.tallyhive/notes", false},
        {"/logs/DAY 1.tallyhive/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSessionLogName(c.path), c.log) << c.path;
}

TEST(SessionDecodeError, KeepsTheReasonApartFromTheSentence) {
    try {
        // An empty object is valid JSON, so the refusal comes from what a log must hold and not
        // from the syntax.
        SessionDoc::decode("{}");
        FAIL() << "decoded";
    } catch (const SessionDecodeError& error) {
        // The full sentence is the fixed opening plus the reason, so a caller can show the reason
        // alone under words of its own.
        EXPECT_EQ(std::string(error.what()), "Not a session log: " + error.reason());
        EXPECT_FALSE(error.reason().empty());
    }
}

}  // namespace
}  // namespace tallyhive
