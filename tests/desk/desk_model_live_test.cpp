/*
 * Drives a DeskModel through live sessions with a scripted phone link, clock, folder scans and
 * stay-awake port, and checks what reaches the log, the automatic copy on disk, the phones and the
 * stored settings. Tests start or open a session, hand phone documents to receive(), then compare
 * doc() with sent() and the decoded copy(). The model's own operations save and send before they
 * return, while a received document is merged at once but copied and sent later, so those tests
 * turn the Qt event loop before looking. The sessions folder and the settings store outlive a
 * test: the fixture wipes the folder, and tests that read the clock's keys set them first.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "desk/autosave_name.h"
#include "desk/desk_model.h"
#include "desk/phone_admission.h"
#include "desk_fixtures.h"
#include "desk_under_test.h"
#include "live/platform.h"
#include "scripted_ports.h"
#include "syncmap/plan.h"

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Compared as a whole with the text the model hands to the stay-awake port, so the two must match
// to the letter.
constexpr const char* reason = "Live Tallyhive session";

// Reads and writes meet the model's clock only under this same pair of organisation and
// application names. QSettings can be neither copied nor moved, so the function has to return the
// temporary directly.
QSettings settingsStore() {
    return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"));
}

// The device ID in the string type of the log's ownerID fields: a session started here carries
// this value, and any other owner makes isOwner() false.
std::string thisDevice() {
    return Platform::deviceID().toStdString();
}

// The desk under test with what a live session's tests look at.
struct LiveDesk : Desk {
    // Dereferences without a check, so a session must be open. The result refers to the model's
    // document and is no copy; a test that needs an earlier state takes one by value.
    const SessionDoc& doc() const { return *model.doc(); }
    // The newest broadcast is at the back. Tests that count take size() beforehand and look at the
    // difference.
    const std::vector<SessionDoc>& sent() { return phones.broadcasts; }
    // A phone sends `doc`, over a connection that names it `from` (by default, no device).
    void receive(const SessionDoc& doc, const PhoneSender& from = {}) { phones.deliver(doc, from); }
    // Derived from the document open now, so the path changes with the session. Keep the result to
    // look at a copy after its session is closed.
    fs::path copy() const { return DeskModel::sessionsFolder() / autosaveFileName(doc()); }
    // Until the last document sent to the phones is the model's.
    bool sentAll() {
        // qWaitFor() runs the event loop while it polls, which lets the word of a finished copy
        // arrive and the broadcast follow. Comparing the last broadcast is enough, since several
        // received documents may go out as one. The result is false if that takes longer than
        // waitMs.
        return QTest::qWaitFor([&] { return !phones.broadcasts.empty() && phones.broadcasts.back() == *model.doc(); }, waitMs);
    }
};

// Every test starts without automatic copies and leaves none behind.
class Live : public ::testing::Test {
protected:
    // Clears what an aborted run may have left. A folder that does not exist is no error for
    // remove_all.
    void SetUp() override { fs::remove_all(DeskModel::sessionsFolder()); }
    // remove_all also deletes a plain file of that name, which is what the tests that block the
    // folder leave behind when an ASSERT stops them early.
    void TearDown() override { fs::remove_all(DeskModel::sessionsFolder()); }
};

// A camera the phone brings, with one recording of 10 s starting `start`.
Camera& phoneCamera(SessionDoc& phone, const std::string& name, double start) {
    // The reference leads into `phone`, so what a test changes through it, such as updatedAt, is
    // part of the document it sends.
    Camera& camera = addCamera(phone, name);
    // "CAM A" gets the owner "PHONE-CAM A". PhoneSender::page must name exactly that device to
    // count as this camera's operator.
    camera.ownerID = "PHONE-" + name;
    addRecording(phone, camera.id, start, 10);
    return camera;
}

// --- Starting ---

struct NameCase {
    // Also becomes the test's name, once the generator below has replaced the characters a name
    // may not hold.
    const char* why;
    std::string typed;
    std::string expected;  // empty: the default name
};

// WithParamInterface adds GetParam() to a fixture that already derives from Test. TestWithParam
// would bring in Test a second time beside Live's.
class LiveStartName : public Live, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LiveStartName, IsTrimmedOfBlanksAndUpperCased) {
    const NameCase& c = GetParam();
    LiveDesk desk;
    desk.model.startLive(c.typed, FrameRate{25, false});
    EXPECT_EQ(desk.doc().name, c.expected.empty() ? DeskModel::defaultName() : c.expected);
}

// Blanks go at both ends and stay inside: " \t shoot 9 \t " becomes "SHOOT 9", while "  day  two "
// keeps its two inner blanks as "DAY  TWO". A name with nothing left after trimming is treated
// like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveStartName,
    ::testing::Values(NameCase{"plain", "shoot 9", "SHOOT 9"},
                      NameCase{"padded with spaces and tabs", " \t shoot 9 \t ", "SHOOT 9"},
                      NameCase{"inner blanks stay", "  day  two ", "DAY  TWO"},
                      NameCase{"wide and no-break spaces are blanks too", "\u3000\u00A0roof\u2003", "ROOF"},
                      NameCase{"letters beyond ASCII", "  café über ", "CAFÉ ÜBER"},
                      NameCase{"empty", "", ""}, NameCase{"only blanks", " \t\u00A0 ", ""}),
    [](const ::testing::TestParamInfo<NameCase>& row) {
        std::string name = row.param.why;
        // GoogleTest takes only letters, digits and underscores here, and names must differ within
        // the suite: "padded with spaces and tabs" becomes "padded_with_spaces_and_tabs". The cast
        // is needed because isalnum is undefined for a negative char.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(Live, StartMakesANewSessionOwnedHereAndGoesLive) {
    LiveDesk desk;
    // A known value first, so that finding the session's id under this key shows that the start
    // wrote it.
    settingsStore().setValue(QStringLiteral("clock.session"), QStringLiteral("none"));
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    const FrameRate rate{30, true};
    desk.model.startLive("roof", rate);

    // An ASSERT, because doc() dereferences and the rest of the test cannot run without a session.
    ASSERT_TRUE(desk.model.doc());
    const SessionDoc& doc = desk.doc();
    EXPECT_EQ(doc.name, "ROOF");
    EXPECT_EQ(doc.fps, rate);
    // The test clock stands still until a test moves `now`, so times can be compared for equality
    // without a tolerance.
    EXPECT_EQ(doc.startedAt, desk.time.now);
    EXPECT_FALSE(doc.endedAt);
    // The offset is asked for the moment of the start, since a zone's offset can change over the
    // year.
    EXPECT_EQ(doc.zone, TimeZone::device().offsetAt(desk.time.now));
    EXPECT_EQ(doc.ownerID, thisDevice());
    EXPECT_FALSE(doc.endedForAll);
    EXPECT_TRUE(doc.cameras.empty());
    EXPECT_TRUE(doc.events.empty());
    // The text form of a UUID has 32 hex digits and four hyphens.
    EXPECT_EQ(doc.id.string().size(), 36u);
    EXPECT_EQ(desk.model.logCount(), 1);
    EXPECT_TRUE(desk.model.isLive());
    EXPECT_TRUE(desk.model.isOwner());
    // At least one announcement must come. How many a start makes is left open.
    EXPECT_GT(spy.count(), 0);

    // The clock serves the new session, the link announces it, the laptop stays awake.
    EXPECT_EQ(settingsStore().value(QStringLiteral("clock.session")).toString().toStdString(),
              doc.id.string());
    EXPECT_TRUE(desk.phones.running);
    EXPECT_EQ(desk.phones.started, doc.id);
    EXPECT_EQ(desk.ports.awakeReasons, std::vector<std::string>{reason});
    EXPECT_EQ(desk.model.awake(), desk.ports.held.back());

    // The automatic copy is there at once; nothing is sent, since nobody can be connected yet.
    EXPECT_EQ(desk.model.savedTo(), desk.copy());
    // Read without turning the event loop first: startLive() writes the copy before it returns,
    // unlike receive().
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), doc);
    EXPECT_TRUE(desk.sent().empty());
    // A phone that connects gets the new session.
    EXPECT_EQ(desk.phones.current(), doc);
    // The phones are served with the secret the join code carries.
    ASSERT_TRUE(desk.model.joinLink());
    EXPECT_EQ(desk.model.joinLink()->id, doc.id);
    EXPECT_EQ(desk.model.joinLink()->secret, desk.phones.startedSecret);
}

TEST_F(Live, GoingLiveAgainWithTheLogKeepsTheSecretSoThePhonesNeedNotScanAgain) {
    // Both outlive the first desk, which has to be gone before the second one opens its copy.
    std::optional<JoinSecret> first;
    fs::path copy;
    {
        LiveDesk desk;
        desk.model.startLive("day", FrameRate{25, false});
        first = desk.model.joinLink()->secret;
        // Taken before clear(), after which doc() has nothing to dereference. The file itself
        // stays on disk.
        copy = desk.copy();
        desk.model.clear();
        EXPECT_FALSE(desk.model.joinLink()) << "nothing is served";
    }
    LiveDesk again;
    // Opening a log that has not ended goes live without startLive(). This model shares no memory
    // with the first one, so the secret has to come from what that one stored.
    again.model.open({copy});
    ASSERT_TRUE(again.model.isLive());
    EXPECT_EQ(again.model.joinLink()->secret, first);
    EXPECT_EQ(again.phones.startedSecret, first);
    again.model.startLive("next day", FrameRate{25, false});
    EXPECT_NE(again.model.joinLink()->secret, first) << "a new session has a secret of its own";
}

// Whoever hears that the session is live finds the phones already served: the window's first join
// code then leads to the laptop's own page.
TEST_F(Live, ThePhonesAreServedBeforeAnyoneHearsTheSessionIsLive) {
    LiveDesk desk;
    std::vector<bool> servedWhenLive;
    // Looks at the link at the moment of each announcement. A look after startLive() has returned
    // would pass whichever of the two came first.
    QObject::connect(&desk.model, &DeskModel::changed, [&] {
        if (desk.model.isLive()) servedWhenLive.push_back(desk.phones.running && desk.phones.current().has_value());
    });
    desk.model.startLive("roof", FrameRate{25, false});
    // front() below needs an element, and an empty list would mean that nobody heard of the
    // session going live.
    ASSERT_FALSE(servedWhenLive.empty());
    EXPECT_TRUE(servedWhenLive.front());
}

TEST_F(Live, StartWhileAnotherSessionIsOpenClosesItFirst) {
    LiveDesk desk;
    desk.model.startLive("first", FrameRate{25, false});
    // By value, because after the second start doc() speaks of the other session.
    const SessionDoc first = desk.doc();
    const fs::path firstCopy = desk.copy();

    // The first session gets a camera with a folder and a plan, a message and an import report.
    SessionDoc phone = first;
    Camera camera = phoneCamera(phone, "CAM A", first.startedAt + 5);
    desk.receive(phone);
    // A scan that finds no clips still leads to a plan for the camera, which gives the second
    // start something to clear.
    desk.scans.use([](const fs::path&, const MediaReader::Progress&, const std::atomic<bool>*) {
        return FolderContents{};
    });
    desk.model.setFolder(desk.folder / "card", camera);
    // setFolder() only begins the scan. The plan is there once settle() has seen it through.
    ASSERT_TRUE(desk.settle());
    ASSERT_EQ(desk.model.plans().size(), 1u);
    // Not a log the model can open, so the attempt leaves a message that the second start must
    // clear.
    writeBytes(desk.folder / "junk.tallyhive", "{");
    desk.model.open({desk.folder / "junk.tallyhive"});
    ASSERT_TRUE(desk.model.message());
    desk.model.setImportReport(std::vector<std::string>{"kept"});
    // Copied now, since awake() names the second session's token after the switch.
    const AwakeToken firstToken = *desk.model.awake();

    desk.time.now += 3600;
    desk.model.startLive("second", FrameRate{50, false});
    const SessionDoc& second = desk.doc();
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.name, "SECOND");
    EXPECT_EQ(second.startedAt, desk.time.now);
    EXPECT_TRUE(second.cameras.empty());
    EXPECT_EQ(desk.model.logCount(), 1);
    // Folders, plans and the message belong to the closed session and go with it, while the import
    // report below outlasts it.
    EXPECT_TRUE(desk.model.folders().empty());
    EXPECT_TRUE(desk.model.plans().empty());
    EXPECT_FALSE(desk.model.message());
    EXPECT_EQ(desk.model.importReport(), std::vector<std::string>{"kept"});
    EXPECT_EQ(desk.model.savedTo(), desk.copy());
    EXPECT_NE(desk.copy(), firstCopy);
    // The first session's copy stays where it was.
    EXPECT_EQ(SessionDoc::decode(readBytes(firstCopy)).id, first.id);

    EXPECT_TRUE(desk.phones.running);
    EXPECT_EQ(desk.phones.started, second.id);
    EXPECT_EQ(desk.phones.current(), second) << "phones connecting now get the second session";
    EXPECT_EQ(settingsStore().value(QStringLiteral("clock.session")).toString().toStdString(),
              second.id.string());
    // One activity at a time: the first session's goes back before the second's is taken.
    EXPECT_EQ(desk.ports.released, std::vector<AwakeToken>{firstToken});
    // `held` keeps a token after its release, so two here against one in `released` leaves a
    // single token in force.
    EXPECT_EQ(desk.ports.held.size(), 2u);
    EXPECT_EQ(desk.model.awake(), desk.ports.held.back());
}

TEST_F(Live, TheOperationsAreInvokableAndOwnershipIsAnAnnouncedProperty) {
    LiveDesk desk;
    const QMetaObject* meta = desk.model.metaObject();
    // indexOfMethod() wants the normalised signature, without parameter names or needless blanks.
    // It gives -1 for a method that does not exist and also for one not made known to Qt's
    // meta-object system.
    for (const char* method : {"startLive(std::string,FrameRate)", "mark()", "endLive()", "clear()"})
        EXPECT_GE(meta->indexOfMethod(method), 0) << method;
    const int owner = meta->indexOfProperty("isOwner");
    ASSERT_GE(owner, 0);
    // A property binding is refreshed by the notify signal, so without this one the window would
    // keep showing the old ownership.
    EXPECT_EQ(meta->property(owner).notifySignal(), QMetaMethod::fromSignal(&DeskModel::changed));

    EXPECT_FALSE(desk.model.property("isOwner").toBool());
    // The argument types are matched by name, so they are spelled as in the signature above. The
    // extra parentheses keep the comma inside FrameRate{24, false} from splitting the macro's
    // argument. Called from the model's own thread, the method has finished when invokeMethod()
    // returns.
    QMetaObject::invokeMethod(&desk.model, "startLive", Q_ARG(std::string, "meta"),
                              Q_ARG(FrameRate, (FrameRate{24, false})));
    EXPECT_EQ(desk.doc().name, "META");
    EXPECT_TRUE(desk.model.property("isOwner").toBool());
    QMetaObject::invokeMethod(&desk.model, "mark");
    EXPECT_EQ(desk.doc().markers().size(), 1u);
}

// --- Markers ---

TEST_F(Live, AMarkerIsNumberedAfterThoseInTheLogAndSentAtOnce) {
    LiveDesk desk;
    desk.model.startLive("marks", FrameRate{25, false});
    // Two markers, one of them from a phone, already in the log; the phone's last event is later
    // than our clock, and our marker still goes at the end.
    desk.time.now += 10;
    desk.model.mark();
    SessionDoc phone = desk.doc();
    // Counted from the start, the desk's first marker is at 10 s, this one at 30 s and the desk's
    // next one at 15 s.
    addMarker(phone, desk.time.now + 20, "PHONE MARK");
    desk.receive(phone);
    ASSERT_EQ(desk.doc().markers().size(), 2u);
    // The phone's marker may not have been sent yet. The loop does not turn before the check
    // below, so the one broadcast counted there is the one mark() makes, and it carries the
    // phone's marker as well.
    const size_t sentBefore = desk.sent().size();

    desk.time.now += 5;
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.mark();
    // The last place comes from the order of adding, not from the time: this marker lies 15 s
    // before the phone's marker that precedes it in the list.
    const SyncEvent& added = desk.doc().events.back();
    EXPECT_EQ(added.kind, SyncEvent::Kind::marker);
    // Numbered from the markers in the log, whoever made them: two are there, so this is the
    // third.
    EXPECT_EQ(added.label, "MARK 3");
    EXPECT_EQ(added.at, desk.time.now);
    EXPECT_FALSE(added.cameraID);
    EXPECT_FALSE(added.timecode);
    EXPECT_NE(added.id, desk.doc().events.front().id);
    EXPECT_EQ(desk.doc().events.size(), 3u);
    EXPECT_GT(spy.count(), 0);
    ASSERT_EQ(desk.sent().size(), sentBefore + 1);
    EXPECT_EQ(desk.sent().back(), desk.doc());
    // mark() has also written the copy by the time it returns, with the phone's marker in it.
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), desk.doc());
    EXPECT_EQ(desk.doc().markers().front().label, "MARK 1");
}

TEST_F(Live, MarkAndEndOutsideALiveSessionDoNothing) {
    LiveDesk desk;
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.mark();
    desk.model.endLive();
    EXPECT_FALSE(desk.model.doc());
    EXPECT_EQ(spy.count(), 0);

    // An ended session, as opened after the shoot.
    SessionDoc ended = session("ENDED", desk.time.now - 7200, desk.time.now - 3600);
    desk.open(ended);
    // Opening a log announces itself, so the count starts over before the two calls under test.
    spy.clear();
    desk.model.mark();
    desk.model.endLive();
    EXPECT_EQ(desk.doc(), ended);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(desk.sent().empty());
    // The fixture removed the folder beforehand, so its absence shows that neither opening an
    // ended log nor the two calls wrote a copy.
    EXPECT_FALSE(fs::exists(DeskModel::sessionsFolder()));
}

// --- Ending ---

TEST_F(Live, TheOwnerEndsTheSessionForEveryone) {
    LiveDesk desk;
    desk.model.startLive("owned", FrameRate{25, false});
    desk.time.now += 600;
    desk.model.endLive();
    const SessionDoc& doc = desk.doc();
    // The owner's end sets two times. endedAt closes the log on this device, and endedForAll is
    // the one that ends it for the others too.
    EXPECT_EQ(doc.endedAt, desk.time.now);
    EXPECT_EQ(doc.endedForAll, desk.time.now);
    EXPECT_FALSE(desk.model.isLive());
    EXPECT_FALSE(desk.model.awake());
    EXPECT_EQ(desk.ports.released, desk.ports.held);
    // The start sent nothing, so this is the broadcast of endLive(), made before it returned.
    ASSERT_EQ(desk.sent().size(), 1u);
    EXPECT_EQ(desk.sent().back(), doc);
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), doc);
    // The phones' last logs still come in.
    EXPECT_TRUE(desk.phones.running);
    EXPECT_TRUE(desk.model.isOwner());

    // Ending twice does nothing more.
    desk.time.now += 60;
    desk.model.endLive();
    // The clock has moved on by 60 s, so this is still the time of the first call.
    EXPECT_EQ(desk.doc().endedAt, desk.time.now - 60);
    EXPECT_EQ(desk.sent().size(), 1u);
}

TEST_F(Live, ALaptopThatJoinedEndsOnlyItsOwnPart) {
    LiveDesk desk;
    SessionDoc joined = session("THEIRS", desk.time.now - 3600, std::nullopt);
    joined.ownerID = "ANOTHER-LAPTOP";
    // Cameras this laptop logged and one a phone logs, both rolling.
    Camera& ours = addCamera(joined, "CAM OURS");
    ours.ownerID = thisDevice();
    // Kept by value, so that nothing depends on `ours` once another camera has been added.
    const Uuid oursID = ours.id;
    Camera& theirs = addCamera(joined, "CAM THEIRS");
    theirs.ownerID = "PHONE";
    const Uuid theirsID = theirs.id;
    // A start without a stop leaves a camera rolling. Both cameras get one, so that the end can be
    // seen to treat them differently by owner.
    joined.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, joined.startedAt + 10, oursID));
    joined.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, joined.startedAt + 20, theirsID));
    desk.open(joined);
    ASSERT_TRUE(desk.model.isLive());
    EXPECT_FALSE(desk.model.isOwner());

    desk.model.endLive();
    const SessionDoc& doc = desk.doc();
    EXPECT_EQ(doc.endedAt, desk.time.now);
    EXPECT_FALSE(doc.endedForAll);
    EXPECT_FALSE(desk.model.isLive());
    // Our own recording that nobody saw stop is closed at the end; the phone's keeps rolling.
    ASSERT_EQ(doc.clips(oursID).size(), 1u);
    // Begun 10 s into a session that started 3600 s ago, the recording now runs for 3590 s.
    // openEnded marks its end as one that was put there and not logged as a stop.
    EXPECT_EQ(doc.clips(oursID).front().end, desk.time.now);
    EXPECT_TRUE(doc.clips(oursID).front().openEnded);
    EXPECT_TRUE(doc.isRolling(theirsID));
    ASSERT_EQ(desk.sent().size(), 1u);
    EXPECT_EQ(desk.sent().back(), doc);
    EXPECT_EQ(desk.ports.released, desk.ports.held);
}

// --- Receiving ---

TEST_F(Live, ADocumentThatBringsNothingChangesAndSendsNothing) {
    LiveDesk desk;
    desk.model.startLive("quiet", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    phoneCamera(phone, "CAM B", desk.doc().startedAt + 8);
    desk.receive(phone);
    const SessionDoc held = desk.doc();
    const size_t sent = desk.sent().size();
    fs::remove(desk.copy());

    // The same document again; one that knows less (an older phone log); one that ended on the phone.
    SessionDoc older = held;
    // `older` lacks camera B and the first event. Merging adds what is new and takes nothing away,
    // so the desk keeps both.
    older.cameras.pop_back();
    older.events.erase(older.events.begin());
    SessionDoc endedThere = held;
    // endedAt alone is the phone's own end and does not travel. Without endedForAll it means
    // nothing to this session.
    endedThere.endedAt = desk.time.now - 1;
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    for (const SessionDoc& again : {held, older, endedThere}) desk.receive(again);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(desk.doc(), held);
    EXPECT_EQ(desk.sent().size(), sent);
    EXPECT_FALSE(fs::exists(desk.copy()));
}

TEST_F(Live, ADocumentThatAddsACameraIsMergedSavedReplannedAndSentToAll) {
    LiveDesk desk;
    desk.model.startLive("news", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    // By value, since the camera is needed below after the documents have moved on.
    Camera camA = phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    desk.receive(phone);
    ASSERT_EQ(desk.doc().cameras.size(), 1u);

    // Camera A is planned from one clip that matches no logged recording yet.
    ClipFile clip;
    clip.url = "/cards/a/C0001.MP4";
    // 12 s at 25 frames a second make the 300 frames below. Created 100.2 s into the session, the
    // clip is far from the recording logged at 5 s and only 0.2 s from the one that another phone
    // reports at 100 s further down.
    clip.duration = 12;
    clip.frames = 300;
    clip.rate = FrameRate{25, false};
    clip.created = desk.doc().startedAt + 100.2;
    // The clip is captured by value because the scan runs on another thread.
    desk.scans.use([clip](const fs::path&, const MediaReader::Progress&, const std::atomic<bool>*) {
        return FolderContents{{clip}, {}};
    });
    desk.model.setFolder(desk.folder / "a", camA);
    ASSERT_TRUE(desk.settle());
    const CameraPlan before = desk.model.plans().at(camA.id);
    // Lets the first document go out, so that its broadcast is not counted among those of the
    // second.
    ASSERT_TRUE(desk.sentAll());
    const size_t sent = desk.sent().size();

    // Another phone, two minutes in, brings camera B and has heard of a recording of A that matches
    // the clip.
    desk.time.now += 120;
    // Built on the first phone's document, so the camera and recording both phones know have the
    // same ids and merge without doubling.
    SessionDoc other = phone;
    phoneCamera(other, "CAM B", desk.doc().startedAt + 50);
    addRecording(other, camA.id, desk.doc().startedAt + 100, 12);
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.receive(other);

    SessionDoc expected = phone;
    // The expectation uses mergeLive() itself, so this checks that the model merges the whole
    // document, not how merging works.
    expected.mergeLive(other);
    EXPECT_EQ(desk.doc(), expected);
    EXPECT_EQ(desk.doc().cameras.size(), 2u);
    EXPECT_GT(spy.count(), 0);
    EXPECT_TRUE(desk.model.isLive());
    const CameraPlan& after = desk.model.plans().at(camA.id);
    // The new plan is there as soon as receive() returns, made from the clips found earlier and
    // the merged log.
    EXPECT_EQ(after, SyncMap::plan(desk.doc().cameras.front(), {clip}, expected));
    // Without this, the comparison above could not tell a new plan from one that the recording had
    // made no difference to.
    EXPECT_NE(after, before);
    // Once, to everyone, the sender included, once the automatic copy holds it.
    ASSERT_TRUE(desk.sentAll());
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), expected);
    ASSERT_EQ(desk.sent().size(), sent + 1);
    EXPECT_EQ(desk.sent().back(), expected);
}

TEST_F(Live, DocumentsArrivingTogetherGoOutTogetherAndOnlyOnceTheCopyHoldsThem) {
    LiveDesk desk;
    desk.model.startLive("crowd", FrameRate{25, false});
    // A phone takes what the desk sends as the desk's word that it keeps those events: by then the
    // automatic copy must hold them, or a crash would lose what no phone sends again.
    std::vector<std::string> notYetSaved;
    // Called as the document goes out, so the file is read as it stands at that moment. A look
    // after the wait could not tell a copy written before the broadcast from one written after it.
    desk.phones.onBroadcast = [&](const SessionDoc& sent) {
        const SessionDoc saved = SessionDoc::decode(readBytes(desk.copy()));
        // The copy may already hold more than the document being sent, so covers() is asked
        // instead of equality.
        if (!saved.covers(sent)) notYetSaved.push_back(std::to_string(sent.events.size()) + " events sent");
    };
    const size_t before = desk.sent().size();
    SessionDoc expected = desk.doc();
    // The loop does not turn between these documents, so their copies and broadcasts can be
    // gathered. The last recording starts at 29 s and ends at 39 s while the clock still stands at
    // the start, which the margin for received times has to allow.
    for (int phone = 0; phone < 30; ++phone) {
        SessionDoc doc = desk.doc();
        phoneCamera(doc, "CAM " + std::to_string(phone), desk.doc().startedAt + phone);
        expected.mergeLive(doc);
        desk.receive(doc);
    }
    // Merged at once: the window shows them as they come.
    EXPECT_EQ(desk.doc(), expected);
    // The size is checked first because the start sends nothing, and back() on an empty vector is
    // undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.sent().size() > before && desk.sent().back() == expected; }, waitMs));
    EXPECT_LT(desk.sent().size() - before, 30u) << "one document each: the copy written and sent 30 times";
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), expected);
    // The streamed front() is evaluated only if the check fails, and then the list has an element.
    EXPECT_TRUE(notYetSaved.empty()) << notYetSaved.front();
    // More on its way while a copy is written goes out after it, in the next one.
    desk.time.now += 100;
    SessionDoc late = expected;
    addMarker(late, desk.doc().startedAt + 99, "LATE");
    desk.receive(late);
    expected.mergeLive(late);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.sent().back() == expected; }, waitMs));
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), expected);
    EXPECT_TRUE(notYetSaved.empty()) << notYetSaved.front();
}

TEST_F(Live, ACopyThatCannotBeWrittenIsSaidAndTriedAgainUntilItIs) {
    LiveDesk desk;
    desk.model.startLive("full", FrameRate{25, false});
    ASSERT_FALSE(desk.model.copyProblem());
    // The copies' folder becomes a file: nothing can be written under it, root or not.
    const fs::path folder = DeskModel::sessionsFolder();
    fs::remove_all(folder);
    writeBytes(folder, "in the way");

    SessionDoc phone = desk.doc();
    phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.receive(phone);
    // This copy is written off the main thread, so its failure becomes known only as the loop
    // turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.model.copyProblem().has_value(); }, waitMs));
    // The problem is given in the system's own words for the error code, with nothing added.
    EXPECT_EQ(*desk.model.copyProblem(), std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_GT(spy.count(), 0);
    // The phones are told to keep their logs.
    ASSERT_EQ(desk.phones.savingProblems.size(), 1u);
    EXPECT_EQ(desk.phones.savingProblems.back(), desk.model.copyProblem());
    // The synchronous copy says it too, and the same problem is not announced again.
    spy.clear();
    desk.model.mark();
    EXPECT_TRUE(desk.model.copyProblem());
    // mark() announces the marker whatever becomes of the copy, so the count is taken after it.
    // From here on, only an announcement made by autosave() could raise it.
    const qsizetype announced = spy.count();
    desk.model.autosave();
    EXPECT_EQ(spy.count(), announced) << "an unchanged problem is not announced again";

    // Room again, and no phone sends anything: the retry alone writes it, and the problem goes.
    fs::remove(folder);
    // A retry can lie up to copyRetryMs ahead, so the usual wait alone might be too short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.model.copyProblem(); }, waitMs + DeskModel::copyRetryMs));
    // Holds the marker made during the failure as well: the retry writes the log as it is now, not
    // as it was when the copy failed.
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), desk.doc());
    EXPECT_EQ(desk.model.savedTo(), desk.copy());
    ASSERT_EQ(desk.phones.savingProblems.size(), 2u) << "told once as it failed, once as it worked again";
    // An empty optional is how the link is told that the laptop saves again.
    EXPECT_FALSE(desk.phones.savingProblems.back());
}

TEST_F(Live, ALateWordOfAnEarlierCopyDoesNotUndoTheNewestOnesFailure) {
    LiveDesk desk;
    desk.model.startLive("late", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    desk.receive(phone);
    // One turn of the loop starts that copy off the main thread; it lands on disk, and the word of
    // it waits on the loop.
    QCoreApplication::processEvents();
    // Waits without turning the loop. qWaitFor() would deliver the word of this copy, which has to
    // stay queued until the next copy has failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto landed = [&] {
        std::error_code error;
        // One camera tells this copy from the one startLive() wrote, which has none. The overload
        // with an error code keeps exists() from throwing while the file is being replaced.
        return fs::exists(desk.copy(), error) && SessionDoc::decode(readBytes(desk.copy())).cameras.size() == 1;
    };
    while (!landed() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(landed());

    // Then the folder goes, and the next copy fails.
    const fs::path folder = DeskModel::sessionsFolder();
    fs::remove_all(folder);
    writeBytes(folder, "in the way");
    // Written on this thread, so the failure is known on return, while the success of the earlier
    // copy is still waiting on the loop.
    desk.model.autosave();
    ASSERT_TRUE(desk.model.copyProblem());
    // The earlier copy's success, heard now, says nothing of the one that failed after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desk.model.copyProblem()) << "the window and the phones would be told all is well";
    ASSERT_FALSE(desk.phones.savingProblems.empty());
    EXPECT_TRUE(desk.phones.savingProblems.back()) << "the phones were told the laptop saves again";
    fs::remove(folder);
}

TEST_F(Live, WhatArrivedJustBeforeTheModelGoesIsInTheAutomaticCopy) {
    fs::path copy;
    SessionDoc expected;
    {
        LiveDesk desk;
        desk.model.startLive("last", FrameRate{25, false});
        SessionDoc phone = desk.doc();
        phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
        desk.receive(phone);
        // Taken while the desk is alive. So far the camera is only in memory: the copy on disk is
        // the one from startLive().
        expected = desk.doc();
        copy = desk.copy();
        // Gone before the event loop turns again: no write has even begun.
    }
    // Holds only if the model writes what is still pending while it is being destroyed.
    EXPECT_EQ(SessionDoc::decode(readBytes(copy)), expected);
}

TEST_F(Live, ALateCopyOfAClosedSessionIsNeverSentToTheNextOne) {
    LiveDesk desk;
    desk.model.startLive("first", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    desk.receive(phone);
    const SessionDoc first = desk.doc();
    const fs::path firstCopy = desk.copy();
    // The copy is being written as the next session starts.
    QCoreApplication::processEvents();
    // From this count on, a broadcast has to carry the second session's id. Those before it were
    // the first session's own.
    const size_t sent = desk.sent().size();
    desk.model.startLive("second", FrameRate{25, false});
    EXPECT_EQ(SessionDoc::decode(readBytes(firstCopy)), first) << "what the first session had is kept";
    // The second session's phones still get theirs, and only theirs.
    SessionDoc next = desk.doc();
    phoneCamera(next, "CAM B", desk.doc().startedAt + 5);
    desk.receive(next);
    // Also turns the loop, which is when the late word of the first session's copy would arrive.
    ASSERT_TRUE(desk.sentAll());
    for (size_t i = sent; i < desk.sent().size(); ++i) EXPECT_EQ(desk.sent()[i].id, desk.doc().id) << i;
}

TEST_F(Live, AnEndForEveryoneEndsTheSessionHereOnce) {
    LiveDesk desk;
    SessionDoc joined = session("THEIRS", desk.time.now - 3600, std::nullopt);
    joined.ownerID = "OWNER-PHONE";
    desk.open(joined);
    ASSERT_TRUE(desk.model.isLive());

    // The owner ended it ten minutes before its document reaches us.
    SessionDoc fromOwner = joined;
    // With `true` the end is one for everyone, so finish() sets endedForAll.
    fromOwner.finish("OWNER-PHONE", desk.time.now, true);
    desk.time.now += 600;
    // The connection has to name the session's owner. The same document from another phone would
    // be merged without its end.
    desk.receive(fromOwner, PhoneSender::page(QStringLiteral("OWNER-PHONE")));
    const SessionDoc& doc = desk.doc();
    EXPECT_EQ(doc.endedForAll, fromOwner.endedForAll);
    // The log here stops when the word arrives, 600 s after the time the owner gave in
    // endedForAll. Both times are kept.
    EXPECT_EQ(doc.endedAt, desk.time.now);
    EXPECT_FALSE(desk.model.isLive());
    EXPECT_FALSE(desk.model.awake());
    EXPECT_EQ(desk.ports.released, desk.ports.held);
    EXPECT_TRUE(desk.phones.running);
    ASSERT_EQ(desk.sent().size(), 1u);
    EXPECT_EQ(desk.sent().back(), doc);
    EXPECT_EQ(SessionDoc::decode(readBytes(desk.copy())), doc);

    // A copy, because `doc` refers to the model's document and would follow whatever the repeat
    // changed.
    const SessionDoc ended = doc;
    desk.time.now += 60;
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    // The same document with the clock 60 s further on: ending a second time would show as a later
    // endedAt.
    desk.receive(fromOwner, PhoneSender::page(QStringLiteral("OWNER-PHONE")));
    EXPECT_EQ(desk.doc(), ended);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(desk.sent().size(), 1u);
}

// Connections that could pass for the host, or for nobody: none of them may end its session.
struct EndCase {
    const char* why;
    PhoneSender (*from)();  // called in the test, once settings point at its home
};

// GoogleTest finds this by the argument's type and shows the text for a failing row. Otherwise it
// would print the struct's bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.why; }

class LiveEndFromAPhone : public Live, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LiveEndFromAPhone, IsMergedWithoutEndingAnythingAndNotPassedOn) {
    LiveDesk desk;
    desk.model.startLive("ours", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    // The id is copied out, as the recording is looked up in the desk's own log later.
    const Uuid camera = phoneCamera(phone, "CAM A", desk.doc().startedAt + 5).id;
    phone.finish("PHONE-CAM A", desk.time.now, true);
    ASSERT_TRUE(phone.endedForAll);
    desk.receive(phone, GetParam().from());
    ASSERT_TRUE(desk.sentAll());

    EXPECT_TRUE(desk.model.isLive());
    EXPECT_FALSE(desk.doc().endedForAll);
    EXPECT_FALSE(desk.doc().endedAt);
    EXPECT_EQ(desk.doc().clips(camera).size(), 1u) << "the rest of the document is taken";
    // Goes through the whole list, so an end that went out and was taken back afterwards would
    // show too.
    for (const SessionDoc& sent : desk.sent()) EXPECT_FALSE(sent.endedForAll) << "no phone is told it ended";
    EXPECT_FALSE(SessionDoc::decode(readBytes(desk.copy())).endedForAll);

    // The host's own end still ends it for everyone.
    desk.model.endLive();
    EXPECT_EQ(desk.doc().endedForAll, desk.time.now);
    EXPECT_EQ(desk.sent().back().endedForAll, desk.time.now);
}

// A peer's name is a display name, '#' and the first four characters of its device ID. In the last
// row those four match this laptop's, and that still does not make the connection the host, which
// ends its own session through endLive().
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveEndFromAPhone,
    ::testing::Values(EndCase{"a phone of the page", [] { return PhoneSender::page(QStringLiteral("PHONE-CAM A")); }},
                      EndCase{"a connection that names no device", [] { return PhoneSender{}; }},
                      EndCase{"a page phone that says it is the laptop", [] { return PhoneSender::page(Platform::deviceID()); }},
                      EndCase{"a peer whose display name ends in the laptop's characters", [] {
                                  return PhoneSender::peer(QStringLiteral("LAPTOP#") + Platform::deviceID().left(4));
                              }}));

// A phone whose final log the link gave up on is noted in the log and in its automatic copy, once,
// and whoever opens that copy later, alone or with other logs, is told to add that phone's own log.
TEST_F(Live, AFinalLogThatDidNotArriveIsNotedInTheSavedLogAndSaidWhenItIsOpened) {
    // Declared ahead of the desks, so the file is still there when the later ones open it.
    TempFolder kept;
    const fs::path saved = kept / "kept.tallyhive";
    {
        LiveDesk desk;
        desk.model.startLive("day", FrameRate{25, false});
        desk.model.endLive();
        desk.phones.giveUp(QStringLiteral("ANNA"), PhoneSender::peer(QStringLiteral("ANNA#1A2B")), false);
        desk.phones.giveUp(QStringLiteral("ANNA"), PhoneSender::peer(QStringLiteral("ANNA#1A2B")), false);
        ASSERT_EQ(desk.doc().missingLogs.size(), 1u) << "one phone, noted once";
        const MissingLog& noted = desk.doc().missingLogs.front();
        EXPECT_EQ(noted.name, "ANNA");
        // The device is what follows the '#' in the peer's name: "ANNA#1A2B" gives "1A2B".
        EXPECT_EQ(noted.device, "1A2B");
        EXPECT_FALSE(noted.page);
        EXPECT_EQ(noted.at, desk.time.now);
        // Copied out of the sessions folder, so the desks below open the file as it stands now,
        // whatever this desk still writes as it goes.
        fs::copy_file(desk.copy(), saved);
        EXPECT_EQ(SessionDoc::decode(readBytes(saved)).missingLogs, desk.doc().missingLogs) << "in the copy at once";
    }

    Desk later;
    later.model.open({saved});
    ASSERT_TRUE(later.model.message());
    EXPECT_NE(later.model.message()->find("did not get the final log of ANNA"), std::string::npos) << *later.model.message();
    // A log opened alone speaks through message(). One added to a log already open, as below,
    // speaks through importReport().
    EXPECT_FALSE(later.model.importReport());

    Desk combining;
    SessionDoc phone = SessionDoc::decode(readBytes(saved));
    // The log opened first has no note, so the line in the report can only come from the file
    // added to it.
    phone.missingLogs.clear();
    combining.open(phone);
    combining.model.open({saved});
    ASSERT_TRUE(combining.model.importReport());
    const std::vector<std::string>& lines = *combining.model.importReport();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("did not get the final log of ANNA") != std::string::npos;
    }));
}

TEST_F(Live, InAJoinedSessionOnlyTheOwnersEndEndsIt) {
    LiveDesk desk;
    SessionDoc joined = session("THEIRS", desk.time.now - 3600, std::nullopt);
    // The first four characters, 0WNR, are what the peer "BOSS#0WNR" carries after the '#', and
    // that is how the owning laptop is recognised below.
    joined.ownerID = "0WNR0000-0000-4000-8000-000000000001";
    desk.open(joined);
    ASSERT_TRUE(desk.model.isLive());
    SessionDoc ending = joined;
    ending.finish(*joined.ownerID, desk.time.now, true);

    desk.receive(ending, PhoneSender::page(QStringLiteral("PHONE-CAM A")));
    EXPECT_TRUE(desk.model.isLive()) << "a phone cannot end it";
    EXPECT_FALSE(desk.doc().endedForAll);

    desk.receive(ending, PhoneSender::peer(QStringLiteral("BOSS#0WNR")));
    EXPECT_FALSE(desk.model.isLive()) << "the owning laptop can, over the peer link";
    EXPECT_EQ(desk.doc().endedForAll, ending.endedForAll);
}

TEST_F(Live, AReceivedOwnerForASessionWithoutOneIsNotTaken) {
    LiveDesk desk;
    SessionDoc unowned = session("NOBODYS", desk.time.now - 3600, std::nullopt);
    desk.open(unowned);
    ASSERT_TRUE(desk.model.isLive());
    SessionDoc claim = unowned;
    claim.ownerID = "PHONE-CAM A";
    // The sender is the very device the document names as owner, so a mismatch between the two is
    // not why the claim is refused.
    desk.receive(claim, PhoneSender::page(QStringLiteral("PHONE-CAM A")));
    EXPECT_FALSE(desk.doc().ownerID);
    // So its end for everyone that follows ends nothing.
    claim.endedForAll = desk.time.now;
    desk.receive(claim, PhoneSender::page(QStringLiteral("PHONE-CAM A")));
    EXPECT_TRUE(desk.model.isLive());
}

// --- Records from the future, and cameras of others ---

TEST_F(Live, ARecordFromTheFutureIsRefusedAndTheOwnersLaterRecordStillWins) {
    LiveDesk desk;
    desk.model.startLive("ours", FrameRate{25, false});
    const PhoneSender owner = PhoneSender::page(QStringLiteral("PHONE-CAM A"));
    SessionDoc phone = desk.doc();
    Camera& camera = phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    camera.updatedAt = desk.time.now;
    // A copy of the record as the phone sent it, to show later that no field of it has changed.
    const Camera held = camera;
    desk.receive(phone, owner);
    ASSERT_TRUE(desk.sentAll());
    const size_t sent = desk.sent().size();

    // Whoever sends it, the owner's own connection included.
    for (const PhoneSender& from : {PhoneSender::page(QStringLiteral("PHONE-CAM B")), owner}) {
        SessionDoc wipe = desk.doc();
        wipe.cameras.front().removed = true;
        // A record with a later updatedAt wins. If this one were taken, no real clock could ever
        // beat it, and the camera would stay removed for good.
        wipe.cameras.front().updatedAt = 1e300;
        wipe.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1e300, std::nullopt, std::nullopt, "LATER"));
        desk.receive(wipe, from);
        QCoreApplication::processEvents();
        EXPECT_EQ(desk.doc().cameras.front(), held);
        EXPECT_EQ(desk.doc().markers().size(), 0u);
    }
    EXPECT_EQ(desk.sent().size(), sent) << "nothing refused is passed on";

    // Within the margin is a clock a little ahead, and is taken; the owner's next record beats it.
    desk.time.now += 1;
    SessionDoc ahead = desk.doc();
    ahead.cameras.front().note = "AHEAD";
    // One second inside the margin. With t for the time now, the record is stamped t + margin - 1.
    ahead.cameras.front().updatedAt = desk.time.now + receivedTimeMargin - 1;
    desk.receive(ahead, owner);
    EXPECT_EQ(desk.doc().cameras.front().note, "AHEAD");
    // The clock now stands at t + margin, so the owner's next record is one second newer than the
    // one taken above and wins.
    desk.time.now += receivedTimeMargin;
    SessionDoc later = desk.doc();
    later.cameras.front().removed = true;
    later.cameras.front().updatedAt = desk.time.now;
    desk.receive(later, owner);
    EXPECT_TRUE(desk.doc().cameras.front().removed);
    ASSERT_TRUE(desk.sentAll());
    EXPECT_TRUE(desk.sent().back().cameras.front().removed);
}

struct CameraChangeCase {
    const char* why;
    PhoneSender from;
    std::function<void(Camera&)> change;
    // When false, the desk must keep the record it held in full, not just the field the row tries
    // to change.
    bool taken;
};

void PrintTo(const CameraChangeCase& c, std::ostream* os) { *os << c.why; }

class LiveCameraChange : public Live, public ::testing::WithParamInterface<CameraChangeCase> {};

TEST_P(LiveCameraChange, IsTakenOnlyFromItsOperatorOrAsATakeOver) {
    LiveDesk desk;
    desk.model.startLive("ours", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    Camera& camera = phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    camera.updatedAt = desk.time.now - 10;
    desk.receive(phone, PhoneSender::page(QStringLiteral("PHONE-CAM A")));
    const Camera held = desk.doc().cameras.front();

    SessionDoc sent = desk.doc();
    // Refers into `sent`, so the comparison at the end uses the record exactly as it was sent.
    Camera& changed = sent.cameras.front();
    GetParam().change(changed);
    // Ten seconds newer than the record the desk holds, so a refusal comes from who sent it and
    // not from its age.
    changed.updatedAt = desk.time.now;
    desk.receive(sent, GetParam().from);
    EXPECT_EQ(desk.doc().cameras.front(), GetParam().taken ? changed : held);
}

void removeIt(Camera& camera) { camera.removed = true; }
void renameIt(Camera& camera) { camera.name = "GONE"; }
// Names PHONE-CAM B as the new operator, so it is a take-over only when that phone sends it. From
// PHONE-CAM C the same change is refused.
void takeItOver(Camera& camera) {
    camera.ownerID = "PHONE-CAM B";
    camera.ownerName = "BEA";
}

// The peer "ANA#PHON" counts as the operator because "PHONE-CAM A" begins with PHON. A take-over
// that also removes the camera is refused as a whole: the new owner is not kept either.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveCameraChange,
    ::testing::Values(
        CameraChangeCase{"another phone removes it", PhoneSender::page(QStringLiteral("PHONE-CAM B")), removeIt, false},
        CameraChangeCase{"another phone renames it", PhoneSender::page(QStringLiteral("PHONE-CAM B")), renameIt, false},
        CameraChangeCase{"a connection of no device removes it", PhoneSender{}, removeIt, false},
        CameraChangeCase{"another phone takes it over to operate it", PhoneSender::page(QStringLiteral("PHONE-CAM B")),
                         takeItOver, true},
        CameraChangeCase{"a take-over that also removes it", PhoneSender::page(QStringLiteral("PHONE-CAM B")),
                         [](Camera& c) { takeItOver(c), removeIt(c); }, false},
        CameraChangeCase{"a take-over in another phone's name", PhoneSender::page(QStringLiteral("PHONE-CAM C")),
                         takeItOver, false},
        CameraChangeCase{"its operator removes it", PhoneSender::page(QStringLiteral("PHONE-CAM A")), removeIt, true},
        CameraChangeCase{"its operator over the peer link", PhoneSender::peer(QStringLiteral("ANA#PHON")), renameIt,
                         true}));

TEST_F(Live, TheLaptopThatOwnsAJoinedSessionMayChangeAnyCamera) {
    LiveDesk desk;
    SessionDoc joined = session("THEIRS", desk.time.now - 3600, std::nullopt);
    joined.ownerID = "0WNR0000-0000-4000-8000-000000000001";
    Camera& camera = phoneCamera(joined, "CAM A", joined.startedAt + 5);
    // An hour older than the removal below, so age does not stand in the way of either attempt.
    camera.updatedAt = joined.startedAt;
    desk.open(joined);
    SessionDoc removing = desk.doc();
    removing.cameras.front().removed = true;
    removing.cameras.front().updatedAt = desk.time.now;

    // The same document is sent twice and only the sender differs: first a phone that neither
    // operates this camera nor owns the session, then the laptop whose ID begins with 0WNR.
    desk.receive(removing, PhoneSender::page(QStringLiteral("PHONE-CAM B")));
    EXPECT_FALSE(desk.doc().cameras.front().removed);
    desk.receive(removing, PhoneSender::peer(QStringLiteral("BOSS#0WNR")));
    EXPECT_TRUE(desk.doc().cameras.front().removed);
}

TEST_F(Live, AnEndForEveryoneInALogThatBringsNothingElseStillEndsIt) {
    // Our log already holds the end for everyone (a phone log opened by hand, merged live) but has
    // not ended here: the next repeat of that document ends it.
    LiveDesk desk;
    SessionDoc joined = session("THEIRS", desk.time.now - 3600, std::nullopt);
    desk.open(joined);
    SessionDoc ending = joined;
    ending.endedForAll = desk.time.now - 5;
    desk.open(ending);
    ASSERT_TRUE(desk.doc().endedForAll);
    ASSERT_FALSE(desk.doc().endedAt);
    // So receive() has nothing to merge, and the session ends only if the model also looks at the
    // end its own log already holds.
    ASSERT_TRUE(desk.doc().covers(ending));
    const size_t sent = desk.sent().size();

    // The connection names no device, yet the session ends, because the end is already in the
    // desk's log and is not taken on this sender's word.
    desk.receive(ending);
    EXPECT_EQ(desk.doc().endedAt, desk.time.now);
    EXPECT_FALSE(desk.model.isLive());
    EXPECT_EQ(desk.sent().size(), sent + 1);
}

TEST_F(Live, DocumentsOfAnotherSessionOrWithNoSessionOpenAreIgnored) {
    LiveDesk desk;
    SessionDoc stray = session("ELSEWHERE", desk.time.now - 60, std::nullopt);
    phoneCamera(stray, "CAM X", stray.startedAt + 1);
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.receive(stray);
    EXPECT_FALSE(desk.model.doc());

    desk.model.startLive("mine", FrameRate{25, false});
    const SessionDoc mine = desk.doc();
    spy.clear();
    // Even an end for everyone counts only for the session it belongs to: this document has
    // another id than the one open here.
    stray.endedForAll = desk.time.now;
    desk.receive(stray);
    EXPECT_EQ(desk.doc(), mine);
    EXPECT_TRUE(desk.model.isLive());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(desk.sent().empty());
    EXPECT_FALSE(desk.model.message());
}

TEST_F(Live, AModelThatGoesStopsThePhonesAndLeavesThemNothingToCallBack) {
    StillClock time;
    MasterClock clock(time);
    ScriptedPorts ports;
    RecordingPhoneLink phones;
    // Held by pointer, so the test can destroy the model while the link it was given lives on.
    auto model = std::make_unique<DeskModel>(ports, phones, clock, &MediaReader::scan);
    model->startLive("gone", FrameRate{25, false});
    ASSERT_TRUE(phones.running);
    ASSERT_TRUE(phones.current());
    // By value, since the model's document goes with the model.
    SessionDoc phone = *model->doc();
    phoneCamera(phone, "CAM A", phone.startedAt + 1);
    model.reset();
    EXPECT_FALSE(phones.running);
    // The link must have lost its way back to the model. A callback left in place would reach into
    // a destroyed object in the calls that follow.
    EXPECT_FALSE(phones.current());
    // Whatever still comes reaches nobody and harms nothing.
    phones.deliver(phone);
    phones.connect({QStringLiteral("LATE")});
}

// --- Closing ---

TEST_F(Live, ClearClosesTheSessionAndLetsRunningScansEndUnseen) {
    LiveDesk desk;
    desk.model.startLive("closing", FrameRate{25, false});
    SessionDoc phone = desk.doc();
    Camera camera = phoneCamera(phone, "CAM A", desk.doc().startedAt + 5);
    desk.receive(phone);

    // The scan waits on another thread until the test lets it go, so clear() is certain to come
    // while it is running. `letGo` is guarded by the mutex, and `sawCancel` is atomic because the
    // test reads it without the lock.
    std::mutex mutex;
    std::condition_variable wake;
    bool letGo = false;
    std::atomic<bool> sawCancel{false};
    desk.scans.use([&](const fs::path&, const MediaReader::Progress&, const std::atomic<bool>* cancel) {
        std::unique_lock lock(mutex);
        // The predicate covers a spurious wake-up and a `letGo` set before the wait began. After
        // 30 s the scan goes on regardless.
        wake.wait_for(lock, std::chrono::seconds(30), [&] { return letGo; });
        // Read after the wait, by which time clear() has had the chance to raise the flag. A null
        // pointer counts as not cancelled.
        sawCancel = cancel && cancel->load();
        // The scan returns a clip although it was cancelled, so a model that still took its result
        // would show a plan.
        ClipFile clip;
        clip.url = "/cards/a/C0001.MP4";
        clip.duration = 10;
        return FolderContents{{clip}, {}};
    });
    desk.model.setFolder(desk.folder / "a", camera);
    desk.model.setImportReport(std::vector<std::string>{"kept"});
    // The camera is listed as being read as soon as setFolder() returns.
    ASSERT_EQ(desk.model.reading().count(camera.id), 1u);

    desk.model.clear();
    EXPECT_FALSE(desk.model.doc());
    EXPECT_EQ(desk.model.logCount(), 0);
    EXPECT_TRUE(desk.model.folders().empty());
    EXPECT_TRUE(desk.model.plans().empty());
    EXPECT_FALSE(desk.model.message());
    EXPECT_FALSE(desk.model.savedTo());
    EXPECT_FALSE(desk.model.isLive());
    EXPECT_FALSE(desk.model.isOwner());
    EXPECT_FALSE(desk.model.awake());
    EXPECT_EQ(desk.ports.released, desk.ports.held);
    EXPECT_FALSE(desk.phones.running);
    EXPECT_EQ(desk.model.importReport(), std::vector<std::string>{"kept"});
    // clear() does not wait for the scan, so the camera stays listed until the scan has come back.
    EXPECT_EQ(desk.model.reading().count(camera.id), 1u);

    {
        // Set under the mutex, so the change cannot fall between the scan's check and its sleep
        // and be missed. The lock is released before notify_all(), so the woken thread can take
        // it.
        std::lock_guard lock(mutex);
        letGo = true;
    }
    wake.notify_all();
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(desk.model.plans().empty());
    EXPECT_TRUE(desk.model.readProgress().empty());
    // The automatic copy of the closed session stays on disk.
    EXPECT_TRUE(fs::exists(DeskModel::sessionsFolder()));
}

// --- Previews and resuming ---

TEST_F(Live, APreviewNeverStartsAnything) {
    StillClock time;
    MasterClock clock(time);
    ScriptedPorts ports;
    settingsStore().setValue(QStringLiteral("clock.session"), QStringLiteral("none"));
    SessionDoc running = session("PREVIEW", time.now - 60, std::nullopt);
    RecordingPhoneLink phones;
    // Built with a document, the model holds a running session from the start but leaves the
    // phones, the stay-awake port, the settings and the disk alone.
    DeskModel preview(ports, phones, clock, &MediaReader::scan, running);

    preview.mark();
    preview.endLive();
    preview.startLive("again", FrameRate{25, false});
    preview.mark();
    // A session started in a preview is a real one in memory, with its name and its live state.
    // The checks after clear() show that it went no further.
    EXPECT_EQ(preview.doc()->name, "AGAIN");
    EXPECT_TRUE(preview.isLive());
    preview.clear();

    EXPECT_FALSE(phones.started);
    EXPECT_TRUE(phones.broadcasts.empty());
    EXPECT_EQ(settingsStore().value(QStringLiteral("clock.session")).toString(), QStringLiteral("none"));
    EXPECT_TRUE(ports.awakeReasons.empty());
    EXPECT_FALSE(preview.awake());
    EXPECT_FALSE(preview.savedTo());
    EXPECT_FALSE(fs::exists(DeskModel::sessionsFolder()));
}

TEST_F(Live, ALiveLogResumesAfterARestartOnTheClocksStoredOffset) {
    fs::path copy;
    SessionDoc before;
    {
        LiveDesk first;
        first.model.startLive("overnight", FrameRate{25, false});
        first.time.now += 30;
        first.model.mark();
        copy = *first.model.savedTo();
        before = first.doc();
    }
    // What the clock had stored when its server check came back, before the laptop went down.
    QSettings settings = settingsStore();
    // The values written below replace what the clock keeps for the session under this key, so it
    // has to be this one.
    ASSERT_EQ(settings.value(QStringLiteral("clock.session")).toString().toStdString(), before.id.string());
    settings.setValue(QStringLiteral("clock.offset"), 2.5);
    settings.setValue(QStringLiteral("clock.source"), QStringLiteral("server"));
    settings.setValue(QStringLiteral("clock.setAt"), before.startedAt);
    // Writes the values out now instead of at some later turn of the event loop.
    settings.sync();

    // Two hours later, a fresh process opens the automatic copy.
    LiveDesk again;
    again.time.now += 7200;
    again.model.open({copy});
    ASSERT_TRUE(again.model.isLive());
    EXPECT_EQ(again.doc(), before);
    EXPECT_TRUE(again.model.isOwner());
    EXPECT_EQ(again.clock.offset(), 2.5);
    EXPECT_EQ(again.clock.source(), MasterClock::Source::server);
    EXPECT_EQ(again.phones.started, before.id);
    EXPECT_EQ(again.ports.awakeReasons, std::vector<std::string>{reason});
    // Resuming by itself sends nothing. The first broadcast comes with the marker below.
    EXPECT_TRUE(again.sent().empty());

    again.model.mark();
    const SyncEvent& marker = again.doc().events.back();
    EXPECT_EQ(marker.label, "MARK 2");
    // The restored offset is added to the laptop's time, so the marker lies 2.5 s after what the
    // laptop's own clock says.
    EXPECT_EQ(marker.at, again.time.now + 2.5);
    EXPECT_EQ(again.sent().size(), 1u);
    // The resumed session goes on in the very file it was opened from, since that is where its
    // automatic copy belongs.
    EXPECT_EQ(SessionDoc::decode(readBytes(copy)), again.doc());
}

}  // namespace
}  // namespace tallyhive
