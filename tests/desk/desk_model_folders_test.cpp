/*
 * Drives the desk's model from card folders to camera plans and exported sequences. A test opens a
 * session, writes small media files, calls setFolder and lets the event loop run until the
 * background scan has been delivered, then looks at plans, progress and messages. Where the order
 * in which scans end matters, a replacement reader with gates is put in before setFolder, and the
 * test opens the gates one by one. Answers to file dialogs are queued in the scripted ports before
 * the call that asks, and an empty queue stands for a cancelled dialog.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "desk/desk_model.h"
#include "desk_fixtures.h"
#include "desk_under_test.h"
#include "export/premiere_xml.h"
#include "export/sequence_format.h"
#include "media/media_reader.h"
#include "scripted_ports.h"
#include "support/delay_mount.h"

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits, however long the machine takes, until only `stillRunning` scans are left on their threads,
// then delivers what the others sent back to the main thread: an outdated scan's result has then been
// seen and dropped.
bool deliverFinishedScans(int stillRunning) {
    // Counts threads of the global pool, so stillRunning has to be the number of scans the test
    // itself is holding at a gate. False means the wait ran out, which callers assert on.
    if (!QTest::qWaitFor([&] { return QThreadPool::globalInstance()->activeThreadCount() <= stillRunning; }, waitMs))
        return false;
    // Handling one delivered event can post another, so a single round might leave a follow-up in
    // the queue.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}


// A session of cameras that each logged one recording of 10 s.
SessionDoc shoot(std::vector<std::string> cameras) {
    SessionDoc doc = session("SHOOT 12 MAY", 1'700'000'000, 1'700'003'600);
    // Recordings start 100 s apart and last 10 s, so they do not overlap: the first camera's runs
    // from 60 s to 70 s into the session, the second's from 160 s to 170 s.
    double start = doc.startedAt + 60;
    for (const std::string& name : cameras) {
        Camera& camera = addCamera(doc, name);
        addRecording(doc, camera.id, start, 10);
        start += 100;
    }
    return doc;
}

// Holds a worker until the test lets it go (or a long time has passed, so that a failing test ends).
class Gate {
public:
    // There is no closing again: once open, the gate lets through every later pass at once.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so an open that came before the pass is not
        // missed. The result of the wait is ignored: after 30 s the worker goes on as if it had
        // been let through.
        wake_.wait_for(lock, 30s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    // Read and written only under mutex_.
    bool open_ = false;
};

// The real folder reader behind gates, remembering how it was called.
struct GatedScan {
    // Guards the maps and the count, which scans touch on their own threads while the test asks
    // about them. The tests fill gates before the scan is put to use.
    std::mutex mutex;
    // Borrowed pointers; a folder without an entry is read without waiting.
    std::map<fs::path, Gate*> gates;
    // An entry appears once a scan of that folder is past its gate, and its value tells whether
    // the scan had been told to stop by then.
    std::map<fs::path, bool> cancelledWhenLetGo;
    int calls = 0;

    DeskModel::FolderScan scan() {
        // The function keeps a pointer to this object, not a copy. In the tests the object and its
        // gates are declared after the desk and so are destroyed before it: a test has to see its
        // scans through before it returns.
        return [this](const fs::path& folder, const MediaReader::Progress& progress,
                      const std::atomic<bool>* cancel) {
            Gate* gate = nullptr;
            {
                // The lock covers the lookup only. Were it held while waiting at the gate,
                // callCount, letGo and the scans of other folders would block until the gate
                // opened.
                std::lock_guard lock(mutex);
                ++calls;
                if (auto g = gates.find(folder); g != gates.end()) gate = g->second;
            }
            // Reported before the gate, so a held scan has already sent a progress of 0 out of 3
            // that a test can wait for.
            if (progress) progress(0, 3);
            if (gate) gate->pass();
            {
                std::lock_guard lock(mutex);
                // Noted after the gate and before the real reading: letGo can be true while the
                // scan is still at work, which is why tests call deliverFinishedScans after it. A
                // null cancel counts as not cancelled.
                cancelledWhenLetGo[folder] = cancel && cancel->load();
            }
            return scanCardFolder(folder, progress, cancel);
        };
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool letGo(const fs::path& folder) {
        std::lock_guard lock(mutex);
        return cancelledWhenLetGo.count(folder) == 1;
    }
    bool cancelled(const fs::path& folder) {
        std::lock_guard lock(mutex);
        // The subscript adds a false entry for a folder not seen yet, after which letGo would
        // answer true for it. Ask only once the scan is known to have passed its gate.
        return cancelledWhenLetGo[folder];
    }
};

TEST(DeskModelFolders, ReadsInTheBackgroundThenPlansTheCamera) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path card = desk.folder / "card A";
    writeWav(card / "A001.wav", 10);
    writeBytes(card / "notes.txt", "not a clip");

    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.model.setFolder(card, camera);
    // Checked before the event loop has run again: setFolder itself records the folder, marks the
    // camera as being read and announces the change, without waiting for the scan.
    EXPECT_EQ(desk.model.folders().at(camera.id), card);
    EXPECT_TRUE(desk.model.reading().count(camera.id));
    EXPECT_TRUE(desk.model.readProgress().count(camera.id));
    EXPECT_GE(spy.count(), 1);
    ASSERT_TRUE(desk.settle());

    ASSERT_EQ(desk.model.plans().count(camera.id), 1u);
    const CameraPlan& plan = desk.model.plans().at(camera.id);
    // The text file on the card gives no clip.
    ASSERT_EQ(plan.clips.size(), 1u);
    EXPECT_EQ(plan.clips[0].file.name(), "A001.wav");
    // The 10 s file fits the one logged recording of 10 s, so it is placed at that recording's
    // start, 60 s into the session.
    EXPECT_EQ(plan.clips[0].method, PlacedClip::Method::logged);
    EXPECT_EQ(plan.clips[0].start, doc.clips(camera.id)[0].start);
    EXPECT_TRUE(desk.model.readProgress().empty());
    EXPECT_EQ(desk.model.cameraPlans(), std::vector<CameraPlan>{plan});
    EXPECT_TRUE(desk.model.canExport());
}

TEST(DeskModelFolders, FilesThatCouldNotBeReadAreKeptWithThePlan) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path card = desk.folder / "damaged card";
    writeWav(card / "A001.wav", 10);
    // Two ways to be unreadable: a header that breaks off after four bytes, and a file with
    // nothing in it.
    writeBytes(card / "A002.wav", "RIFF");
    writeBytes(card / "A003.MOV", "");
    desk.model.setFolder(card, camera);
    ASSERT_TRUE(desk.settle());
    ASSERT_EQ(desk.model.plans().at(camera.id).clips.size(), 1u) << "the good clip is planned as before";
    // The first list holds files, the second folders that could not be entered.
    const UnreadablePaths unreadable{{(card / "A002.wav").string(), (card / "A003.MOV").string()}, {}};
    EXPECT_EQ(desk.model.unreadable(), (DeskModel::Unreadable{{camera.id, unreadable}}));

    // Planning again from the clips already read keeps them; a clean folder has none; closing forgets them.
    desk.open(doc);
    // There is no settle between open and this check, so the list has to survive planning again
    // without a new scan.
    EXPECT_EQ(desk.model.unreadable().at(camera.id), unreadable);
    const fs::path clean = desk.folder / "clean card";
    writeWav(clean / "A001.wav", 10);
    desk.model.setFolder(clean, camera);
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(desk.model.unreadable().empty());
    desk.model.setFolder(card, camera);
    ASSERT_TRUE(desk.settle());
    // The damaged card was read once more so that there is something for clear to forget.
    desk.model.clear();
    EXPECT_TRUE(desk.model.unreadable().empty());
}

TEST(DeskModelFolders, AFolderThatCannotBeEnteredIsKeptWithThePlan) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path card = desk.folder / "card";
    writeWav(card / "A001.wav", 10);
    writeWav(card / "CLIP" / "A002.wav", 10);
    fs::permissions(card / "CLIP", fs::perms::none);
    // Root can read the folder in spite of its permissions, and the scan would then find nothing
    // wrong.
    if (::access((card / "CLIP").c_str(), R_OK) == 0) GTEST_SKIP() << "running as a user no permission stops";
    desk.model.setFolder(card, camera);
    ASSERT_TRUE(desk.settle());
    // The permissions come back only after the scan has ended, since the scan has to meet the
    // closed folder, and they do come back so that the folder can be listed and removed
    // afterwards.
    fs::permissions(card / "CLIP", fs::perms::owner_all);
    // The clip beside the closed folder is still planned; the one inside it is not.
    EXPECT_EQ(desk.model.plans().at(camera.id).clips.size(), 1u);
    EXPECT_EQ(desk.model.unreadable(), (DeskModel::Unreadable{{camera.id, {{}, {(card / "CLIP").string()}}}}));
}

TEST(DeskModelFolders, ChooseFolderAsksByTheCameraName) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    desk.model.chooseFolder(doc.cameras[0]);  // cancelled
    EXPECT_TRUE(desk.model.folders().empty());
    EXPECT_TRUE(desk.model.reading().empty());
    ASSERT_EQ(desk.ports.questions.size(), 1u);
    // The fields are the kind of dialog, the file type, the proposed name and the prompt. A folder
    // dialog has no type and proposes no name.
    EXPECT_EQ(desk.ports.questions[0], (ScriptedPorts::Question{"folder", std::nullopt, "",
                                                                "Choose the folder holding CAM A's clips."}));

    const fs::path card = desk.folder / "card";
    writeWav(card / "A001.wav", 10);
    desk.ports.folderAnswers.push_back(card);
    desk.model.chooseFolder(doc.cameras[0]);
    EXPECT_EQ(desk.model.folders().at(doc.cameras[0].id), card);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.model.plans().at(doc.cameras[0].id).clips.size(), 1u);
}

TEST(DeskModelFolders, AnOutdatedScanNeitherPlansNorEndsTheReadingOfTheNewFolder) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path first = desk.folder / "first", second = desk.folder / "second";
    writeWav(first / "WRONG.wav", 10);
    writeWav(second / "RIGHT.wav", 10);
    Gate firstGate, secondGate;
    GatedScan gated;
    // Both scans are held, so the test decides that the outdated one ends first.
    gated.gates = {{first, &firstGate}, {second, &secondGate}};
    desk.scans.use(gated.scan());

    desk.model.setFolder(first, camera);
    desk.model.setFolder(second, camera);
    EXPECT_EQ(desk.model.folders().at(camera.id), second);

    // The first folder's scan ends while the second is still being read.
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    // The spy was made after both calls to setFolder, so it counts only what happens from here on.
    firstGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.letGo(first); }, waitMs));
    ASSERT_TRUE(deliverFinishedScans(1));  // the second folder is still being read
    EXPECT_TRUE(gated.cancelled(first)) << "the outdated scan was told to stop";
    // The camera is still being read because the second scan is. Had the first one's end cleared
    // that mark, the window would show the reading as over with no plan to show.
    EXPECT_TRUE(desk.model.reading().count(camera.id));
    EXPECT_TRUE(desk.model.plans().empty());

    secondGate.open();
    ASSERT_TRUE(desk.settle());
    ASSERT_EQ(desk.model.plans().at(camera.id).clips.size(), 1u);
    EXPECT_EQ(desk.model.plans().at(camera.id).clips[0].file.name(), "RIGHT.wav");
    EXPECT_FALSE(gated.cancelled(second));
    EXPECT_GE(spy.count(), 1);
}

TEST(DeskModelFolders, AnOutdatedScanEndingLastIsDropped) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path first = desk.folder / "first", second = desk.folder / "second";
    writeWav(first / "WRONG.wav", 10);
    writeWav(second / "RIGHT.wav", 10);
    Gate firstGate;
    GatedScan gated;
    // Only the first folder has a gate, so the second can be read and planned while the outdated
    // scan is still held.
    gated.gates = {{first, &firstGate}};
    desk.scans.use(gated.scan());

    desk.model.setFolder(first, camera);
    desk.model.setFolder(second, camera);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.model.plans().at(camera.id).clips[0].file.name(), "RIGHT.wav");

    firstGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.letGo(first); }, waitMs));
    // Zero, since no scan is held any more: the late result has reached the main thread by the
    // time the plan is checked again.
    ASSERT_TRUE(deliverFinishedScans(0));
    EXPECT_TRUE(desk.model.reading().empty());
    EXPECT_EQ(desk.model.plans().at(camera.id).clips[0].file.name(), "RIGHT.wav");
}

TEST(DeskModelFolders, ShowsHowFarTheReadingHasCome) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const fs::path card = desk.folder / "card";
    writeWav(card / "A001.wav", 10);
    Gate gate;
    GatedScan gated;
    gated.gates = {{card, &gate}};
    desk.scans.use(gated.scan());
    desk.model.setFolder(card, doc.cameras[0]);
    // Progress starts out as a default value in setFolder, before the scan has reported anything.
    EXPECT_EQ(desk.model.readProgress().at(doc.cameras[0].id), FolderProgress{});
    // Made after setFolder, so that the signal counted below comes from the progress report and
    // not from the choice of folder. The gate is still closed, so it cannot come from a finished
    // scan either.
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The entry is looked up anew on each try, with a missing one counted as not yet.
            auto p = desk.model.readProgress().find(doc.cameras[0].id);
            return p != desk.model.readProgress().end() && p->second == FolderProgress{0, 3};
        },
        waitMs));
    EXPECT_GE(spy.count(), 1);
    gate.open();
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(desk.model.readProgress().empty());
}

TEST(DeskModelFolders, OpeningAnotherLogReplansFromTheClipsAlreadyRead) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path card = desk.folder / "card";
    // 100 s against the logged 10 s, so the clip stays unplaced, and with no placed clip there is
    // nothing to export.
    writeWav(card / "LONG.wav", 100);  // matches no logged recording yet
    GatedScan counted;
    desk.scans.use(counted.scan());
    desk.model.setFolder(card, camera);
    ASSERT_TRUE(desk.settle());
    ASSERT_EQ(desk.model.plans().at(camera.id).clips.size(), 1u);
    EXPECT_EQ(desk.model.plans().at(camera.id).clips[0].method, PlacedClip::Method::unplaced);
    EXPECT_FALSE(desk.model.canExport());

    // The card is gone; a second phone's log brings the recording the clip belongs to.
    fs::remove_all(card);
    SessionDoc phone = doc;
    addRecording(phone, camera.id, doc.startedAt + 1000, 100);
    QSignalSpy spy(&desk.model, &DeskModel::changed);
    desk.open(phone);
    // Looked up right after open without settling: planning from kept clips is done before open
    // returns. The new recording of 100 s, 1000 s into the session, is the one the clip now fits.
    const CameraPlan& plan = desk.model.plans().at(camera.id);
    ASSERT_EQ(plan.clips.size(), 1u);
    EXPECT_EQ(plan.clips[0].method, PlacedClip::Method::logged);
    EXPECT_EQ(plan.clips[0].start, doc.startedAt + 1000);
    EXPECT_TRUE(desk.model.canExport());
    EXPECT_EQ(counted.callCount(), 1);
    EXPECT_TRUE(desk.model.reading().empty());
    EXPECT_GE(spy.count(), 1);
}

TEST(DeskModelFolders, ARemovedCameraKeepsItsPlanButIsNeitherListedNorExported) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A", "CAM B"});
    desk.open(doc);
    writeWav(desk.folder / "a" / "CLIP_OF_A.wav", 10);
    writeWav(desk.folder / "b" / "CLIP_OF_B.wav", 10);
    desk.model.setFolder(desk.folder / "a", doc.cameras[0]);
    desk.model.setFolder(desk.folder / "b", doc.cameras[1]);
    ASSERT_TRUE(desk.settle());
    ASSERT_EQ(desk.model.cameraPlans().size(), 2u);
    EXPECT_EQ(desk.model.cameraPlans()[0].camera.name, "CAM A");
    EXPECT_EQ(desk.model.cameraPlans()[1].camera.name, "CAM B");

    SessionDoc phone = doc;
    phone.cameras[1].removed = true;
    phone.cameras[1].updatedAt = doc.startedAt + 500;
    desk.open(phone);
    // plans keeps an entry for each camera that was read, while cameraPlans leaves out removed
    // ones. The export is checked against the second, by clip names that occur in one folder each.
    EXPECT_EQ(desk.model.plans().size(), 2u);
    ASSERT_EQ(desk.model.cameraPlans().size(), 1u);
    EXPECT_EQ(desk.model.cameraPlans()[0].camera.name, "CAM A");

    desk.ports.saveAnswers.push_back(desk.folder / "out.xml");
    desk.model.exportSequence();
    const std::string xml = readBytes(desk.folder / "out.xml");
    EXPECT_NE(xml.find("CLIP_OF_A.wav"), std::string::npos);
    EXPECT_EQ(xml.find("CLIP_OF_B.wav"), std::string::npos);
}

TEST(DeskModelFolders, ADeviceWithoutPlaceableClipsCannotExport) {
    Desk desk;
    EXPECT_TRUE(desk.model.cameraPlans().empty());
    EXPECT_FALSE(desk.model.canExport());
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const fs::path empty = desk.folder / "empty";
    fs::create_directories(empty);
    desk.model.setFolder(empty, doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    const CameraPlan& plan = desk.model.plans().at(doc.cameras[0].id);
    EXPECT_TRUE(plan.clips.empty());
    // A plan is made even for an empty folder, so that the warning has a place to be shown.
    EXPECT_FALSE(plan.warnings.empty());  // the logged recording has no file
    EXPECT_FALSE(desk.model.canExport());
}

TEST(DeskModelFolders, AReaderThatFailsLeavesTheCameraWithNoClips) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    // The folder named below does not exist, and need not: this reader throws before looking at
    // it. The exception must not escape the worker, and the reading still has to end, or settle
    // would not succeed.
    desk.scans.use([](const fs::path&, const MediaReader::Progress&,
                      const std::atomic<bool>*) -> FolderContents { throw std::bad_alloc(); });
    desk.model.setFolder(desk.folder / "anything", doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(desk.model.plans().at(doc.cameras[0].id).clips.empty());
}

TEST(DeskModelFolders, AFolderThatStopsAnsweringCanBeLeftForAnother) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    const Camera& camera = doc.cameras[0];
    const fs::path dead = desk.folder / "dead share", good = desk.folder / "card";
    writeWav(dead / "WRONG.wav", 10);
    writeWav(good / "RIGHT.wav", 10);
    std::string whyNot;
    // Declared after the desk, so the mount goes first when the test ends, which frees whatever
    // still waits on the hanging file.
    auto mount = testing::DelayMount::start(TALLYHIVE_DELAY_FS, dead, desk.folder / "mounted share", {0, "WRONG.wav"},
                                            whyNot);
    if (!mount) GTEST_SKIP() << whyNot;

    desk.model.setFolder(mount->path(), camera);
    // Changing folders before the scan is stuck would test only an ordinary cancelled scan.
    ASSERT_TRUE(mount->waitForHang(std::chrono::milliseconds(waitMs)));
    desk.model.setFolder(good, camera);
    ASSERT_TRUE(desk.settle());
    // Asked while the mount is still up and its file still hangs: the pool is idle even so, and
    // later scans are not starved of threads.
    ASSERT_TRUE(deliverFinishedScans(0)) << "the folder that never answers holds no thread of the window's pool";
    ASSERT_EQ(desk.model.plans().at(camera.id).clips.size(), 1u);
    EXPECT_EQ(desk.model.plans().at(camera.id).clips[0].file.name(), "RIGHT.wav");
}

TEST(DeskModelFolders, WithoutASessionTheClipsAreDropped) {
    Desk desk;
    const fs::path card = desk.folder / "card";
    writeWav(card / "A001.wav", 10);
    desk.model.setFolder(card, Camera::create("CAM A", Camera::Link::bluetooth));
    ASSERT_TRUE(desk.settle());
    EXPECT_TRUE(desk.model.plans().empty());
    // The choice of folder outlives the dropped clips.
    EXPECT_EQ(desk.model.folders().size(), 1u);
}

TEST(DeskModelExport, WritesTheSequenceUnderTheProposedNameAndShowsIt) {
    Desk desk;
    desk.model.exportSequence();  // no session: nothing
    EXPECT_TRUE(desk.ports.questions.empty());

    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    writeWav(desk.folder / "card" / "A001.wav", 10);
    desk.model.setFolder(desk.folder / "card", doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    // This file was never written, so opening it fails and leaves a message that has nothing to do
    // with exporting.
    desk.model.open({desk.folder / "broken.tallyhive"});
    const auto earlier = desk.model.message();
    ASSERT_TRUE(earlier);

    desk.model.exportSequence();  // cancelled
    EXPECT_TRUE(desk.ports.revealed.empty());

    const fs::path target = desk.folder / "exports" / "chosen.xml";
    fs::create_directories(target.parent_path());
    desk.ports.saveAnswers.push_back(target);
    desk.model.exportSequence();
    // The cancelled dialog was the first question and this one is the second; the call without a
    // session asked nothing.
    ASSERT_EQ(desk.ports.questions.size(), 2u);
    EXPECT_EQ(desk.ports.questions[1],
              (ScriptedPorts::Question{"save", FileType::xml(), "SHOOT 12 MAY SYNC MAP.xml",
                                       "In Premiere Pro: File > Import, then choose this file."}));
    EXPECT_EQ(readBytes(target), PremiereXML::exportSequence(*desk.model.doc(), desk.model.cameraPlans()));
    EXPECT_EQ(desk.ports.revealed, std::vector<fs::path>{target});
    // A successful export clears only a failure to export, so the message about the log stays. Nor
    // does it count as saving the log, which savedTo would show.
    EXPECT_EQ(desk.model.message(), earlier);
    EXPECT_FALSE(desk.model.savedTo());
}

TEST(DeskModelExport, EachFormatIsProposedAndWrittenAsItself) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    writeWav(desk.folder / "card" / "A001.wav", 10);
    desk.model.setFolder(desk.folder / "card", doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    // One format with the file type, proposed name and prompt its save dialog has to show. The
    // name is the session's title followed by SYNC MAP and the format's extension.
    struct Row {
        SequenceFormat format;
        FileType type;
        const char* name;
        const char* prompt;
    };
    const Row rows[] = {
        {SequenceFormat::xmeml, FileType::xml(), "SHOOT 12 MAY SYNC MAP.xml",
         "In Premiere Pro: File > Import, then choose this file."},
        {SequenceFormat::mlt, FileType::mlt(), "SHOOT 12 MAY SYNC MAP.mlt",
         "In Shotcut: File > Open File, then choose this file."},
        {SequenceFormat::fcpxml, FileType::fcpxml(), "SHOOT 12 MAY SYNC MAP.fcpxml",
         "In Final Cut Pro: File > Import > XML, then choose this file (DaVinci Resolve: File > Import > Timeline)."},
        {SequenceFormat::ale, FileType::ale(), "SHOOT 12 MAY SYNC MAP.ale",
         "In Media Composer: link the clips into a bin, then File > Import this file into it and group by Auxiliary TC1."},
        {SequenceFormat::kdenlive, FileType::kdenlive(), "SHOOT 12 MAY SYNC MAP.kdenlive",
         "In Kdenlive: File > Open, then choose this file."},
        {SequenceFormat::otio, FileType::otio(), "SHOOT 12 MAY SYNC MAP.otio",
         "In DaVinci Resolve: File > Import > Timeline, then choose this file."},
    };
    for (const Row& row : rows) {
        const fs::path target = desk.folder / row.name;
        desk.ports.saveAnswers.push_back(target);
        desk.model.exportSequence(row.format);
        // The dialogs of earlier rows are still in the list, so only the last one belongs to this
        // row.
        EXPECT_EQ(desk.ports.questions.back(), (ScriptedPorts::Question{"save", row.type, row.name, row.prompt}));
        // Compared with a direct export of the same session and plans, so the check is that the
        // chosen format reaches the file, not what the format looks like.
        EXPECT_EQ(readBytes(target), exportSequenceAs(row.format, *desk.model.doc(), desk.model.cameraPlans()));
        EXPECT_EQ(desk.model.exportedTo(), target);
    }
}

TEST(DeskModelExport, AFailedWriteReplacesTheMessageAndShowsNothing) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    // Leaves a message for the failed export to replace. No folder is set in this test: a session
    // alone is enough for exportSequence to ask and try to write.
    desk.model.open({desk.folder / "broken.tallyhive"});
    writeBytes(desk.folder / "plain-file", "not a folder");
    // A path that goes through a plain file cannot be opened by any user, so this case runs for
    // root as well.
    std::vector<std::pair<fs::path, std::string>> cases = {
        {desk.folder / "plain-file" / "map.xml", "Could not save the sync map: Not a directory"},
    };
    // Root may write whatever the permission bits say, so the locked folder fails only for other
    // users. Read and execute let the folder be entered, and the missing write bit stops a new
    // file.
    if (::geteuid() != 0) {
        fs::create_directories(desk.folder / "locked");
        fs::permissions(desk.folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.emplace_back(desk.folder / "locked" / "map.xml",
                           "Could not save the sync map: Permission denied");
    }
    for (const auto& [target, message] : cases) {
        desk.ports.saveAnswers.push_back(target);
        desk.model.exportSequence();
        EXPECT_EQ(desk.model.message(), message);
        EXPECT_TRUE(desk.ports.revealed.empty());
    }
}

TEST(DeskModelExport, ASuccessClearsAnEarlierFailureToExportAndTellsWhereTheFileWent) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    desk.open(doc);
    writeWav(desk.folder / "card" / "A001.wav", 10);
    desk.model.setFolder(desk.folder / "card", doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    writeBytes(desk.folder / "plain-file", "not a folder");
    desk.ports.saveAnswers.push_back(desk.folder / "plain-file" / "map.xml");
    desk.model.exportSequence();
    ASSERT_EQ(desk.model.message(), "Could not save the sync map: Not a directory");
    // A failed write leaves no exported file to point to.
    EXPECT_FALSE(desk.model.exportedTo());

    const fs::path target = desk.folder / "map.xml";
    desk.ports.saveAnswers.push_back(target);
    desk.model.exportSequence();
    EXPECT_FALSE(desk.model.message()) << "the failure is over";
    EXPECT_EQ(desk.model.exportedTo(), target);

    // A success of another kind leaves a failure to export alone.
    desk.ports.saveAnswers.push_back(desk.folder / "plain-file" / "map.xml");
    desk.model.exportSequence();
    desk.ports.saveAnswers.push_back(desk.folder / "log.tallyhive");
    // Saving the log succeeds here while the message is about the sync map, so the message stays,
    // and exportedTo still names the last export that worked.
    desk.model.saveLog();
    EXPECT_EQ(desk.model.message(), "Could not save the sync map: Not a directory");
    EXPECT_EQ(desk.model.exportedTo(), target);
}

}  // namespace
}  // namespace tallyhive

namespace tallyhive {
namespace {

TEST(DeskModelExport, NeverWritesOverALogItWasOpenedFromNorOverAClip) {
    Desk desk;
    SessionDoc doc = shoot({"CAM A"});
    const fs::path log = writeLog(desk.folder / "Phone 1.tallyhive", doc);
    desk.model.open({log});
    const fs::path clip = desk.folder / "card" / "A001.wav";
    writeWav(clip, 10);
    // The link has another name and extension than the log, so a comparison of paths as text would
    // miss it, and writing through it would replace the log's contents.
    fs::create_symlink(log, desk.folder / "link.xml");
    desk.model.setFolder(desk.folder / "card", doc.cameras[0]);
    ASSERT_TRUE(desk.settle());
    // Taken before any attempt, to show after each case that neither file was touched.
    const std::string logBytes = readBytes(log), clipBytes = readBytes(clip);

    // exporting picks the action, exportSequence when true and saveLog when false. A clip is
    // refused to both, each with its own wording.
    struct Case {
        fs::path chosen;
        bool exporting;
        std::string message;
    } cases[]{
        {log, true, "Could not save the sync map: Phone 1.tallyhive is a session log this session was opened from; choose another file."},
        {desk.folder / "link.xml", true, "Could not save the sync map: link.xml is a session log this session was opened from; choose another file."},
        {clip, true, "Could not save the sync map: A001.wav is a clip of CAM A; choose another file."},
        {clip, false, "Could not save the log: A001.wav is a clip of CAM A; choose another file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        desk.ports.saveAnswers.push_back(c.chosen);
        if (c.exporting) desk.model.exportSequence();
        else desk.model.saveLog();
        EXPECT_EQ(desk.model.message(), c.message);
        EXPECT_TRUE(desk.ports.revealed.empty());
        // The message alone would not prove the refusal: a file opened for writing is emptied
        // before anything is put in it, so the contents are compared too.
        EXPECT_EQ(readBytes(log), logBytes);
        EXPECT_EQ(readBytes(clip), clipBytes);
    }
    // The log itself may be saved over: the session holds all of it.
    desk.ports.saveAnswers.push_back(log);
    desk.model.saveLog();
    EXPECT_EQ(desk.model.savedTo(), log);
}

}  // namespace
}  // namespace tallyhive
