/*
 * Drives a DeskModel through start-up, opening, merging, saving and autosaving of session logs,
 * and checks the file and session names that go with them. A typical test builds a SessionDoc in
 * memory, writes it to a temporary folder, has the model open that file, and compares the model's
 * state with what SessionDoc's own merge and report give. Answers to dialogs are queued in
 * ScriptedPorts before the call that asks, and RecordingPhoneLink shows what the model started and
 * sent. The path from DeskModel::sessionsFolder() is shared between tests, so a test that causes
 * an automatic copy removes that folder at its end, because others check that it does not exist.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>

#include <unistd.h>
#include <cmath>
#include <limits>

#include "desk/autosave_name.h"
#include "desk/desk_model.h"
#include "desk_fixtures.h"
#include "scripted_ports.h"

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// A model on a clock that stands still, with scripted ports, as every test here uses it.
struct Desk {
    // Members are built in this order and destroyed in reverse. The clock needs the time source,
    // and the model needs the ports, the phones and the clock, so the model has to stay last.
    StillClock time;
    MasterClock clock{time};
    ScriptedPorts ports;
    RecordingPhoneLink phones;
    DeskModel model{ports, phones, clock, &MediaReader::scan};
};

// A finished session of one camera with one logged recording, as a phone sends it.
SessionDoc endedSession(const std::string& name = "SHOOT 7 MAR") {
    // The session lasts 3600 seconds, and its recording starts 60 seconds in. The fixed times lie
    // far from the starts that other tests derive from the still clock, and the end keeps the
    // session from going live when it is opened.
    SessionDoc doc = session(name, 1'700'000'000, 1'700'003'600);
    Camera& camera = addCamera(doc, "CAM A");
    addRecording(doc, camera.id, doc.startedAt + 60, 30);
    return doc;
}

// Another phone's log of `doc`: the same session with one more recording of its first camera.
SessionDoc laterLog(const SessionDoc& doc, double start) {
    // The copy keeps the session id, which is what lets the model merge it rather than refuse it.
    // The document must already have a camera, since front() on an empty list is undefined.
    SessionDoc other = doc;
    addRecording(other, doc.cameras.front().id, start, 20);
    return other;
}

TEST(DeskModelConstruction, StartsEmptyAndWiresTheLiveServices) {
    Desk desk;
    const DeskModel& model = desk.model;
    EXPECT_FALSE(model.doc());
    EXPECT_EQ(model.logCount(), 0);
    EXPECT_TRUE(model.folders().empty());
    EXPECT_TRUE(model.plans().empty());
    EXPECT_TRUE(model.reading().empty());
    EXPECT_FALSE(model.message());
    EXPECT_FALSE(model.importReport());
    EXPECT_FALSE(model.savedTo());
    EXPECT_FALSE(model.isLive());
    EXPECT_FALSE(model.awake());
    EXPECT_FALSE(model.isPreview());
    EXPECT_EQ(&model.clock(), &desk.clock);
    EXPECT_EQ(&model.phones(), &desk.phones);
    EXPECT_FALSE(desk.phones.running);

    // Changes of the clock and of the phones are the model's changes too.
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    // One signal comes from the clock and one from the phone link, which makes the count of two
    // below. The spy is created after the checks above, so nothing from construction is in it.
    emit desk.clock.changed();
    desk.phones.connect({QStringLiteral("ANNA")});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(desk.model.phones().connected(), QStringList{QStringLiteral("ANNA")});

    // A phone that connects to a rejoined session gets the open document, as it is at that moment.
    Desk withLog;
    // Started a minute ago and without an end, this log makes the model live on opening, and only
    // then does the phone link get a source for its current document.
    SessionDoc doc = session("LIVE", withLog.time.now - 60, std::nullopt);
    addCamera(doc, "CAM A");
    TempFolder folder;
    withLog.model.open({writeLog(folder / "a.tallyhive", doc)});
    EXPECT_EQ(withLog.phones.current(), doc);
    // The second log changes the open document after the phone link was started. Comparing
    // current() with both the merged document and the first one shows that the link asks the model
    // each time and does not keep a copy from the start.
    SessionDoc more = laterLog(doc, doc.startedAt + 10);
    withLog.model.open({writeLog(folder / "b.tallyhive", more)});
    EXPECT_EQ(withLog.phones.current(), withLog.model.doc());
    EXPECT_NE(withLog.phones.current(), doc);
    // Merging into a live session writes an automatic copy, so the shared folder has to go before
    // the next test runs.
    fs::remove_all(DeskModel::sessionsFolder());
}

TEST(DeskModelConstruction, EveryObservableFieldIsAPropertyThatAnnouncesItsChanges) {
    Desk desk;
    const QMetaObject* meta = desk.model.metaObject();
    const QMetaMethod changed = QMetaMethod::fromSignal(&DeskModel::changed);
    // These names are looked up as strings at run time, so renaming a property breaks this list
    // without a compile error. A new observable field has to be added here by hand to be covered.
    for (const char* name : {"doc", "logCount", "folders", "plans", "reading", "message", "importReport",
                             "savedTo", "isLive", "readProgress", "cameraPlans", "canExport"}) {
        // indexOfProperty gives -1 for an unknown name. The assertion ends the test there, before
        // an invalid property is asked for its notify signal.
        const int index = meta->indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(meta->property(index).notifySignal(), changed) << name;
    }
    TempFolder folder;
    SessionDoc doc = endedSession();
    desk.model.open({writeLog(folder / "a.tallyhive", doc)});
    EXPECT_EQ(desk.model.property("logCount").toInt(), 1);
    // Reading through QVariant also shows that the document type can be stored in one and taken
    // out again, which a binding relies on.
    EXPECT_EQ(desk.model.property("doc").value<DeskModel::Doc>(), doc);
    EXPECT_FALSE(desk.model.property("canExport").toBool());
}

TEST(DeskModelConstruction, APreviewShowsItsDocumentAndUsesNoLiveServices) {
    StillClock time;
    MasterClock clock(time);
    ScriptedPorts ports;
    SessionDoc running = session("PREVIEW", time.now - 60, std::nullopt);
    RecordingPhoneLink phones;
    // The extra document argument is what turns the model into a preview. It counts as one log,
    // and because it has no end the model reports itself live, yet the phone link is neither
    // started nor running.
    DeskModel preview(ports, phones, clock, &MediaReader::scan, running);
    EXPECT_EQ(preview.doc(), running);
    EXPECT_EQ(preview.logCount(), 1);
    EXPECT_TRUE(preview.isLive());
    EXPECT_TRUE(preview.isPreview());
    EXPECT_FALSE(phones.running);
    EXPECT_FALSE(phones.started);
    QSignalSpy spy(&preview, &DeskModel::changed);
    emit clock.changed();
    phones.connect({QStringLiteral("ANNA")});
    // The delivered document carries a marker that the preview lacks, so a merge would show as a
    // changed document and not only as a signal.
    SessionDoc sent = running;
    addMarker(sent, running.startedAt + 5, "FROM A PHONE");
    phones.deliver(sent);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(preview.doc(), running);

    SessionDoc ended = endedSession();
    DeskModel endedPreview(ports, phones, clock, &MediaReader::scan, ended);
    EXPECT_FALSE(endedPreview.isLive());

    // No automatic copy from a preview.
    preview.autosave();
    EXPECT_FALSE(preview.savedTo());
    // This holds only if every earlier test that caused a copy has removed the sessions folder.
    EXPECT_FALSE(fs::exists(DeskModel::sessionsFolder()));
}

// Files are chosen by their last extension, compared without regard to case. In std::filesystem,
// "five.tallyhive.txt" has the extension ".txt", while "tallyhive" and ".tallyhive" have none,
// because a leading dot alone starts a name. Files passed over this way give no message, unlike a
// broken log with the right extension.
TEST(DeskModelOpen, OpensExactlyTheSessionLogsInAnyLetterCase) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = endedSession();
    // Files with other extensions hold valid logs too, so opening one by mistake would show.
    std::vector<fs::path> files = {
        writeLog(folder / "one.tallyhive", doc),
        writeLog(folder / "two.TALLYHIVE", laterLog(doc, doc.startedAt + 200)),
        writeLog(folder / "three.TallyHive", laterLog(doc, doc.startedAt + 300)),
        writeLog(folder / "four.json", laterLog(doc, doc.startedAt + 400)),
        writeLog(folder / "five.tallyhive.txt", laterLog(doc, doc.startedAt + 500)),
        writeLog(folder / "tallyhive", laterLog(doc, doc.startedAt + 600)),
        writeLog(folder / ".tallyhive", laterLog(doc, doc.startedAt + 700)),
    };
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.open(files);
    EXPECT_EQ(desk.model.logCount(), 3);
    EXPECT_FALSE(desk.model.message());
    // Each file except the first adds a recording with its own start. The three accepted files
    // give the shared recording plus those at 200 and 300, so three clips; any other file let in
    // would raise the number.
    EXPECT_EQ(desk.model.doc()->clips(doc.cameras.front().id).size(), 3u);
    // Only a lower bound is checked, so the model may announce once per call or once per file.
    EXPECT_GE(spy.count(), 1);
}

TEST(DeskModelOpen, ThreeLogsOfOneSessionCombineWithTheReportsOfTheSecondAndThird) {
    Desk desk;
    TempFolder folder;
    SessionDoc first = endedSession();
    SessionDoc second = laterLog(first, first.startedAt + 200);
    SessionDoc third = laterLog(first, first.startedAt + 300);
    addMarker(third, first.startedAt + 310, "MARK 1");

    // The expected result is built step by step as the model must do it: each report is taken
    // before its merge, against the document so far. The third log is therefore reported against
    // the first and second together, and a different order could give different lines.
    SessionDoc expected = first;
    std::vector<std::string> report = expected.report(second);
    expected.merge(second);
    for (std::string& line : expected.report(third)) report.push_back(line);
    expected.merge(third);

    desk.model.open({writeLog(folder / "1.tallyhive", first), writeLog(folder / "2.tallyhive", second),
                     writeLog(folder / "3.tallyhive", third)});
    EXPECT_EQ(desk.model.logCount(), 3);
    EXPECT_EQ(desk.model.doc(), expected);
    ASSERT_TRUE(desk.model.importReport());
    EXPECT_EQ(*desk.model.importReport(), report);
    EXPECT_FALSE(report.empty());

    // Later reports add to the lines not yet dismissed; dismissing clears them and is announced.
    desk.model.open({folder / "2.tallyhive"});
    // Here `expected` already holds all three logs, so the repeated log is reported against the
    // full document. Its lines are appended after the ones still shown, and only the total number
    // is compared.
    EXPECT_EQ(desk.model.importReport()->size(), report.size() + expected.report(second).size());
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.setImportReport(std::nullopt);
    EXPECT_FALSE(desk.model.importReport());
    EXPECT_EQ(spy.count(), 1);
    desk.model.setImportReport(std::nullopt);
    // Setting the value it already has is no change, so the count stays at one.
    EXPECT_EQ(spy.count(), 1);
}

TEST(DeskModelOpen, TheSameLogTwiceCountsButChangesNothing) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = endedSession();
    fs::path file = writeLog(folder / "a.tallyhive", doc);
    desk.model.open({file});
    EXPECT_FALSE(desk.model.importReport());  // the first log is not reported
    desk.model.open({file});
    // The count is of logs opened, not of distinct ones, so the same file raises it to 2 while the
    // document stays equal.
    EXPECT_EQ(desk.model.logCount(), 2);
    EXPECT_EQ(desk.model.doc(), doc);
    ASSERT_TRUE(desk.model.importReport());
    EXPECT_EQ(*desk.model.importReport(), doc.report(doc));
    // A log compared with itself still gives one line for each active camera, so the user sees
    // that the file was read even though it brought nothing new.
    EXPECT_EQ(desk.model.importReport()->size(), doc.activeCameras().size());
}

TEST(DeskModelOpen, ALogOfAnotherSessionIsLeftOutAndNamesBothSessions) {
    Desk desk;
    TempFolder folder;
    // Both sessions have the same start and end, so the times cannot be what tells them apart.
    SessionDoc open = endedSession("SHOOT 7 MAR");
    SessionDoc other = endedSession("DAY 2");
    desk.model.open({writeLog(folder / "a.tallyhive", open)});
    desk.model.open({writeLog(folder / "b.tallyhive", laterLog(open, open.startedAt + 200))});
    // Kept from the accepted second log, so that the refused one can be shown to leave the earlier
    // report exactly as it was.
    const auto report = desk.model.importReport();

    desk.model.open({writeLog(folder / "other.tallyhive", other)});
    EXPECT_EQ(
        desk.model.message(),
        "other.tallyhive is from session \u201CDAY 2\u201D. You have \u201CSHOOT 7 MAR\u201D open, so it was "
        "left out.");
    EXPECT_EQ(desk.model.logCount(), 2);
    EXPECT_EQ(desk.model.importReport(), report);
    EXPECT_EQ(desk.model.doc()->id, open.id);
    EXPECT_EQ(desk.model.doc()->clips(open.cameras.front().id).size(), 2u);
}

TEST(DeskModelOpen, FilesThatAreNoLogsGiveAMessageAndTheOthersStillOpen) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = endedSession();
    writeBytes(folder / "garbage.tallyhive", "{\"id\": 12");
    writeBytes(folder / "empty.tallyhive", "");
    fs::create_directories(folder / "folder.tallyhive");
    struct Case {
        fs::path file;
        std::string message;
    };
    const Case cases[] = {
        {folder / "garbage.tallyhive", "garbage.tallyhive is not a Tallyhive session log."},
        {folder / "empty.tallyhive", "empty.tallyhive is not a Tallyhive session log."},
        {folder / "folder.tallyhive", "folder.tallyhive is not a Tallyhive session log."},
        {folder / "missing.tallyhive", "missing.tallyhive is not a Tallyhive session log."},
    };
    // Every round opens the good log together with one bad path. After four rounds the good log
    // has been counted four times and the bad ones not at all, which gives the log count of 4, and
    // merging the same log again leaves the document unchanged. The message is replaced in each
    // round by that of the latest bad file.
    for (const Case& c : cases) {
        desk.model.open({writeLog(folder / "fine.tallyhive", doc), c.file});
        EXPECT_EQ(desk.model.message(), c.message) << c.file;
    }
    EXPECT_EQ(desk.model.doc(), doc);
    EXPECT_EQ(desk.model.logCount(), 4);

    // Opening good logs later leaves an earlier message in place.
    desk.model.open({folder / "fine.tallyhive"});
    EXPECT_EQ(desk.model.message(), cases[3].message);
}

// Rejoining: a log without an end that started less than 18 hours ago makes the laptop live.
struct RejoinCase {
    // Becomes the test's name after the generator below has replaced the characters that
    // GoogleTest does not accept, so it has to stay unique among the rows.
    const char* why;
    double hoursAgo;
    bool ended;
    bool live;
};

class DeskModelRejoin : public ::testing::TestWithParam<RejoinCase> {};

TEST_P(DeskModelRejoin, DependsOnTheStartAndTheEnd) {
    const RejoinCase& c = GetParam();
    Desk desk;
    TempFolder folder;
    // Hours become seconds before the still clock's present time. At 18 hours the start is exactly
    // 64,800 seconds back and the session is no longer live, so the limit itself is excluded. The
    // ended row started only an hour ago, which shows that an end rules out rejoining whatever the
    // age.
    SessionDoc doc = session("LIVE", desk.time.now - c.hoursAgo * 3600,
                             c.ended ? std::optional<double>(desk.time.now - 60) : std::nullopt);
    desk.model.open({writeLog(folder / "live.tallyhive", doc)});
    EXPECT_EQ(desk.model.isLive(), c.live);
    // Phone link, keep-awake request and stored session id must all follow the same decision, so
    // each is checked against the row's one flag.
    EXPECT_EQ(desk.phones.started, c.live ? std::optional<Uuid>(doc.id) : std::nullopt);
    EXPECT_EQ(desk.phones.running, c.live);
    EXPECT_EQ(desk.ports.awakeReasons,
              c.live ? std::vector<std::string>{"Live Tallyhive session"} : std::vector<std::string>{});
    EXPECT_EQ(desk.model.awake().has_value(), c.live);
    // The organisation and application names must be the ones the model writes under, or this
    // would read a different store.
    QSettings settings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"));
    // For rows that are not live this only asks that the stored id is not this session's. The
    // setting may be empty or still hold another session's id, since settings outlast a test.
    EXPECT_EQ(settings.value(QStringLiteral("clock.session")).toString().toStdString() == doc.id.string(),
              c.live);
    // Rejoining saves and sends nothing by itself.
    EXPECT_TRUE(desk.phones.broadcasts.empty());
    EXPECT_FALSE(desk.model.savedTo());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeskModelRejoin,
                         ::testing::Values(RejoinCase{"started 17 h ago", 17, false, true},
                                           RejoinCase{"started just now", 0, false, true},
                                           RejoinCase{"started 18 h ago", 18, false, false},
                                           RejoinCase{"started 19 h ago", 19, false, false},
                                           RejoinCase{"ended", 1, true, false}),
                         [](const ::testing::TestParamInfo<RejoinCase>& row) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "started 17 h ago" becomes "started_17_h_ago". The cast
                             // matters because isalnum is undefined for negative char values.
                             std::string name = row.param.why;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// This is a plain TEST, so it belongs to the suite "DeskModelRejoin", while the rows above run as
// "Cases/DeskModelRejoin". A filter for one name in full does not select the other.
TEST(DeskModelRejoin, ALiveSessionMergesLiveSavesAndSendsEachFurtherLog) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = session("LIVE 1", desk.time.now - 3600, std::nullopt);
    Camera& camera = addCamera(doc, "CAM A");
    addRecording(doc, camera.id, doc.startedAt + 10, 30);
    desk.model.open({writeLog(folder / "live.tallyhive", doc)});
    ASSERT_TRUE(desk.model.isLive());

    // A phone's log that has ended there: the laptop keeps its own open end.
    SessionDoc phone = laterLog(doc, doc.startedAt + 100);
    phone.endedAt = desk.time.now - 10;
    desk.model.open({writeLog(folder / "phone.tallyhive", phone)});
    EXPECT_EQ(desk.model.logCount(), 2);
    EXPECT_FALSE(desk.model.doc()->endedAt);
    EXPECT_EQ(desk.model.doc()->clips(camera.id).size(), 2u);
    // The first log only rejoined the session and sent nothing, so the single broadcast is that of
    // the merge, and it carries the merged document rather than the log just read.
    ASSERT_EQ(desk.phones.broadcasts.size(), 1u);
    EXPECT_EQ(desk.phones.broadcasts.back(), desk.model.doc());
    const fs::path copy = DeskModel::sessionsFolder() / autosaveFileName(*desk.model.doc());
    EXPECT_EQ(desk.model.savedTo(), copy);
    EXPECT_EQ(SessionDoc::decode(readBytes(copy)), desk.model.doc());

    // Merging another log into a session that is already live must not ask again to keep the
    // laptop awake, so the one request from rejoining is still the only one.
    EXPECT_EQ(desk.ports.awakeReasons.size(), 1u);
    fs::remove_all(DeskModel::sessionsFolder());
}

TEST(DeskModelSave, ProposesTheSessionNameAndRecordsWhereItWrote) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = endedSession("SHOOT 12 MAY");
    desk.model.open({writeLog(folder / "a.tallyhive", doc)});
    const fs::path target = folder / "saved" / "mine.tallyhive";
    fs::create_directories(target.parent_path());
    // The target already exists with other bytes, so decoding it afterwards proves that saving
    // replaces the whole content.
    writeBytes(target, "an older file");
    desk.ports.saveAnswers.push_back(target);
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.saveLog();
    ASSERT_EQ(desk.ports.questions.size(), 1u);
    // The proposed name is the session name alone, without the piece of the id that automatic
    // copies carry.
    EXPECT_EQ(desk.ports.questions[0],
              (ScriptedPorts::Question{"save", FileType::sessionLog(), "SHOOT 12 MAY.tallyhive",
                                       "This one file holds the whole session."}));
    EXPECT_EQ(desk.model.savedTo(), target);
    EXPECT_EQ(SessionDoc::decode(readBytes(target)), doc);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(desk.model.message());
    // Nothing but the log is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(DeskModelSave, CancelNoSessionAndUnencodableLogsDoNothing) {
    Desk desk;
    desk.model.saveLog();
    EXPECT_TRUE(desk.ports.questions.empty());

    TempFolder folder;
    desk.model.open({writeLog(folder / "a.tallyhive", endedSession())});
    desk.model.saveLog();  // the script answers with a cancel
    EXPECT_EQ(desk.ports.questions.size(), 1u);
    EXPECT_FALSE(desk.model.savedTo());
    EXPECT_FALSE(desk.model.message());

    SessionDoc broken = endedSession();
    // Such a document is given to a preview's constructor, which takes it without going through a
    // file. That no question is asked shows that the log is encoded before the dialog opens, so
    // the user never picks a place for something that cannot be written.
    broken.startedAt = std::numeric_limits<double>::quiet_NaN();
    // A second set of ports starts with no questions, so the cancelled dialog above does not count
    // here.
    ScriptedPorts ports;
    DeskModel preview(ports, desk.phones, desk.clock, &MediaReader::scan, broken);
    preview.saveLog();
    EXPECT_TRUE(ports.questions.empty());
    EXPECT_FALSE(preview.message());
}

TEST(DeskModelSave, AFailedWriteSaysWhyAndKeepsTheEarlierLocation) {
    Desk desk;
    TempFolder folder;
    desk.model.open({writeLog(folder / "a.tallyhive", endedSession())});
    const fs::path good = folder / "good.tallyhive";
    desk.ports.saveAnswers.push_back(good);
    desk.model.saveLog();
    ASSERT_EQ(desk.model.savedTo(), good);

    // A plain file used as a parent folder makes the system answer "Not a directory". The second
    // case shows that saving does not create missing parent folders.
    writeBytes(folder / "plain-file", "not a folder");
    struct Case {
        fs::path target;
        std::string message;
    };
    std::vector<Case> cases = {
        {folder / "plain-file" / "log.tallyhive", "Could not save the log: Not a directory"},
        {folder / "no-such-folder" / "log.tallyhive", "Could not save the log: No such file or directory"},
    };
    // Permission bits do not stop root, so the write would succeed there and the case is only
    // added for other users.
    if (::geteuid() != 0) {
        fs::create_directories(folder / "locked");
        // Without write permission no file can be created inside. Execute permission has to stay,
        // because fs::exists below must look into the folder and would otherwise throw.
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({folder / "locked" / "log.tallyhive", "Could not save the log: Permission denied"});
    }
    for (const Case& c : cases) {
        desk.ports.saveAnswers.push_back(c.target);
        QSignalSpy spy(&desk.model, &DeskModel::changed);
        desk.model.saveLog();
        EXPECT_EQ(desk.model.message(), c.message) << c.target;
        EXPECT_EQ(spy.count(), 1);
        // A failed attempt must not lose track of the last file that was really written, so the
        // location stays at the first, successful save.
        EXPECT_EQ(desk.model.savedTo(), good);
        EXPECT_FALSE(fs::exists(c.target));
    }
}

TEST(DeskModelSave, ASuccessClearsAnEarlierFailureToSave) {
    Desk desk;
    TempFolder folder;
    desk.model.open({writeLog(folder / "a.tallyhive", endedSession())});
    writeBytes(folder / "plain-file", "not a folder");
    desk.ports.saveAnswers.push_back(folder / "plain-file" / "log.tallyhive");
    desk.model.saveLog();
    ASSERT_EQ(desk.model.message(), "Could not save the log: Not a directory");
    const fs::path good = folder / "good.tallyhive";
    desk.ports.saveAnswers.push_back(good);
    desk.model.saveLog();
    EXPECT_EQ(desk.model.savedTo(), good);
    EXPECT_FALSE(desk.model.message()) << "no failure under LOG SAVED";

    // A refused log is another kind of message: saving leaves it.
    writeBytes(folder / "junk.tallyhive", "not a log");
    desk.model.open({folder / "junk.tallyhive"});
    ASSERT_TRUE(desk.model.message());
    desk.ports.saveAnswers.push_back(good);
    desk.model.saveLog();
    EXPECT_TRUE(desk.model.message());
}

TEST(DeskModelChooseLogs, AsksForSeveralLogsAndOpensThemInOrder) {
    Desk desk;
    TempFolder folder;
    SessionDoc first = endedSession();
    SessionDoc second = laterLog(first, first.startedAt + 200);
    // With no answer queued the script cancels. The question is still recorded, which is why the
    // next one has index 1.
    desk.model.chooseLogs();  // cancelled
    EXPECT_FALSE(desk.model.doc());
    desk.ports.logAnswers.push_back(
        {writeLog(folder / "2.tallyhive", second), writeLog(folder / "1.tallyhive", first)});
    desk.model.chooseLogs();
    ASSERT_EQ(desk.ports.questions.size(), 2u);
    EXPECT_EQ(desk.ports.questions[1],
              (ScriptedPorts::Question{
                  "logs", FileType::sessionLog(), "",
                  "Choose the session logs sent from the phones. Pick several to combine them."}));
    EXPECT_EQ(desk.model.logCount(), 2);
    // The second log was listed first, so it becomes the base and the first log is the one
    // reported against it. Sorting the files by name or start would turn this report round.
    EXPECT_EQ(*desk.model.importReport(), second.report(first));
}

TEST(DeskModelAutosave, WritesTheCopyUnderTheSafeNameAndReplacesIt) {
    Desk desk;
    TempFolder folder;
    SessionDoc doc = endedSession("SHOOT 7/3");
    // A fixed id makes the copy's name predictable: its first four digits, 9f2c, appear in upper
    // case after the session name.
    doc.id = *Uuid::parse("9f2c0000-1111-4222-8333-444455556666");
    desk.model.autosave();  // no document: nothing
    EXPECT_FALSE(fs::exists(DeskModel::sessionsFolder()));

    desk.model.open({writeLog(folder / "a.tallyhive", doc)});
    desk.model.autosave();
    const fs::path copy = documents() / "Tallyhive Sessions" / "SHOOT 7-3 9F2C.tallyhive";
    EXPECT_EQ(DeskModel::sessionsFolder(), documents() / "Tallyhive Sessions");
    EXPECT_EQ(desk.model.savedTo(), copy);
    EXPECT_EQ(SessionDoc::decode(readBytes(copy)), doc);

    // This log has the same id and name, so it maps to the same file name. The folder must still
    // hold one entry afterwards, with neither a second copy nor a leftover temporary file.
    desk.model.open({writeLog(folder / "b.tallyhive", laterLog(doc, doc.startedAt + 300))});
    desk.model.autosave();
    EXPECT_EQ(SessionDoc::decode(readBytes(copy)), desk.model.doc());
    EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path()), fs::directory_iterator()), 1);
    fs::remove_all(DeskModel::sessionsFolder());
}

TEST(DeskModelAutosave, AFailureIsTheCopysProblemNotTheMessageAndKeepsTheSaveLocation) {
    Desk desk;
    TempFolder folder;
    desk.model.open({writeLog(folder / "a.tallyhive", endedSession())});
    // The sessions folder cannot be made: a file of that name is in the way.
    writeBytes(DeskModel::sessionsFolder(), "in the way");
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.autosave();
    EXPECT_FALSE(desk.model.savedTo());
    EXPECT_FALSE(desk.model.message()) << "the message is the user's own last action's";
    // The expected text is taken from the standard error code, so the check does not depend on how
    // the platform words it.
    EXPECT_EQ(desk.model.copyProblem(), std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(spy.count(), 1);
    fs::remove(DeskModel::sessionsFolder());
    desk.model.autosave();
    // The next copy that succeeds clears the problem by itself, without any action by the user.
    EXPECT_FALSE(desk.model.copyProblem());
    EXPECT_TRUE(desk.model.savedTo());
    fs::remove_all(DeskModel::sessionsFolder());
}

struct NameCase {
    const char* name;
    const char* safe;
};

class SafeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeName, KeepsLettersNumbersSpacesAndHyphensOneHyphenPerCharacter) {
    EXPECT_EQ(safeName(GetParam().name), GetParam().safe);
}

// A hyphen replaces one character as a reader sees it, not one code point or byte. The family of
// three is five code points held together by joiners and gives one hyphen, while the flag, itself
// two code points, and the "!" give two. In "../../etc" each of the four dots and two slashes
// counts, which makes six hyphens and leaves no path separator. Letters and digits of any script
// stay, as does a combining accent on its letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeName,
    ::testing::Values(NameCase{"SHOOT 7/3", "SHOOT 7-3"}, NameCase{"10:30 TAKE", "10-30 TAKE"},
                      NameCase{"A/B\\C:D", "A-B-C-D"}, NameCase{"../../etc", "------etc"},
                      NameCase{"tab\there", "tab-here"}, NameCase{"keep - hyphen", "keep - hyphen"},
                      NameCase{"CAF\u00C9 \u65E5\u672C \u0661\u0662", "CAF\u00C9 \u65E5\u672C \u0661\u0662"},
                      NameCase{"Cafe\u0301", "Cafe\u0301"},     // accent as a combining mark
                      NameCase{"\U0001F3AC DAY 1", "- DAY 1"},  // clapper board
                      NameCase{"\U0001F44D\U0001F3FD", "-"},    // thumbs up with a skin tone
                      NameCase{"\U0001F1EB\U0001F1F7!", "--"},  // a flag, then "!"
                      NameCase{"\U0001F468\u200D\U0001F469\u200D\U0001F467", "-"},  // a family of three
                      NameCase{"x\xFF"
                               "y",
                               "x-y"},  // not UTF-8
                      NameCase{"", ""}));

TEST(AutosaveName, AddsTheStartOfTheIdAndFitsOneFileName) {
    SessionDoc doc = endedSession("SHOOT 7/3");
    doc.id = *Uuid::parse("9f2c0000-1111-4222-8333-444455556666");
    EXPECT_EQ(autosaveFileName(doc), "SHOOT 7-3 9F2C.tallyhive");

    doc.name = std::string(300, 'A');
    // The ending, a space, four digits and ".tallyhive", takes 15 bytes. Cutting the name to 240
    // leaves 255 in total, the usual limit for one file name on common file systems.
    EXPECT_EQ(autosaveFileName(doc), std::string(240, 'A') + " 9F2C.tallyhive");
    // Cut at a character boundary, never inside one.
    doc.name.clear();
    // One hundred of these make 200 bytes, under the 240 allowed, so this name must come through
    // whole. The limit counts bytes, not characters.
    for (int i = 0; i < 100; ++i) doc.name += "\u00C9";  // two bytes each
    std::string name = autosaveFileName(doc);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name, [] {
        std::string expected;
        for (int i = 0; i < 100; ++i) expected += "\u00C9";
        return expected + " 9F2C.tallyhive";
    }());
    doc.name.clear();
    // Two hundred make 400 bytes, so the name is cut to 240 bytes, which is 120 whole letters,
    // plus the 15 of the ending.
    for (int i = 0; i < 200; ++i) doc.name += "\u00C9";
    name = autosaveFileName(doc);
    EXPECT_EQ(name.size(), 240u + 15u);
}

TEST(DefaultName, IsTheDayAndTheShortMonthInUpperCase) {
    // A fixed locale keeps the expected month names independent of the machine that runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(DeskModel::defaultName(QDate(2026, 12, 1), english), "SHOOT 1 DEC");
    EXPECT_EQ(DeskModel::defaultName(QDate(2026, 3, 7), english), "SHOOT 7 MAR");
    EXPECT_EQ(DeskModel::defaultName(QDate(2026, 5, 12), english), "SHOOT 12 MAY");
    // The month comes from the locale's own short form, including its full stop, and is then put
    // in upper case. The day has no leading zero.
    EXPECT_EQ(DeskModel::defaultName(QDate(2026, 12, 1), QLocale(QLocale::German, QLocale::Germany)),
              "SHOOT 1 DEZ.");
    EXPECT_EQ(DeskModel::defaultName(), DeskModel::defaultName(QDate::currentDate(), english));
}

}  // namespace
}  // namespace tallyhive
