#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cmath>

#include "audio/sound_scene.h"
#include "desk/desk_model.h"
#include "desk_fixtures.h"
#include "media/media_reader.h"
#include "scripted_ports.h"

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

constexpr int waitMs = 60000;
constexpr double T = 1'700'000'000;

// A recorder whose one take was logged, and a camera nobody logged, each with a card of the scene.
struct SoundDesk {
    StillClock time;
    MasterClock clock{time};
    ScriptedPorts ports;
    RecordingPhoneLink phones;
    DeskModel model{ports, phones, clock, &MediaReader::scan};
    TempFolder folder;
    SessionDoc doc = session("SCENE", T, T + 600);
    Camera recorder, camera;

    SoundDesk() {
        const auto& scene = testing::soundScene();
        recorder = addCamera(doc, "SOUND");
        camera = addCamera(doc, "CAM B");
        fs::create_directories(folder / "SOUND");
        fs::create_directories(folder / "CAM B");
        fs::copy_file(scene.file("A001.WAV"), folder / "SOUND" / "A001.WAV");
        fs::copy_file(scene.file("B0001.MP4"), folder / "CAM B" / "B0001.MP4");
        addRecording(doc, recorder.id, T + 10, MediaReader::scan(folder / "SOUND").clips.at(0).duration);
        model.open({writeLog(folder / "scene.tallyhive", doc)});
    }
    void readBoth() {
        model.setFolder(folder / "SOUND", recorder);
        model.setFolder(folder / "CAM B", camera);
    }
    const PlacedClip& cameraClip() const { return model.plans().at(camera.id).clips.at(0); }
};

TEST(DeskModelSound, HearsTheClipsInTheBackgroundThenPlacesByTheirSound) {
    SoundDesk desk;
    bool heardSome = false;
    QObject::connect(&desk.model, &DeskModel::changed, [&] {
        if (!desk.model.hearProgress().empty()) heardSome = true;
    });
    desk.readBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.model.reading().empty() && desk.model.hearProgress().empty() &&
                                             desk.model.plans().count(desk.camera.id) &&
                                             desk.cameraClip().method == PlacedClip::Method::audio; },
                                waitMs))
        << desk.cameraClip().note.value_or("");
    EXPECT_TRUE(heardSome) << "the camera rows showed the hearing";
    const double truth = T + 10 + testing::soundScene().offset("B0001", "A001");
    EXPECT_NEAR(*desk.cameraClip().start, truth, 1.0 / 25);
    EXPECT_EQ(desk.model.plans().at(desk.recorder.id).clips.at(0).method, PlacedClip::Method::logged);
    ASSERT_EQ(desk.model.cameraPlans().size(), 2u);
    EXPECT_EQ(desk.model.cameraPlans()[1].clips[0].method, PlacedClip::Method::audio);
}

TEST(DeskModelSound, StoppedHearingLeavesThePlansAsPlanned) {
    SoundDesk desk;
    // Stopped as soon as the hearing starts, before the worker can report.
    QMetaObject::Connection stopper;
    bool stopped = false;
    stopper = QObject::connect(&desk.model, &DeskModel::changed, [&] {
        if (stopped || desk.model.hearProgress().empty()) return;
        stopped = true;
        desk.model.stopListening();
    });
    desk.readBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped && desk.model.reading().empty(); }, waitMs));
    QObject::disconnect(stopper);
    EXPECT_TRUE(desk.model.hearProgress().empty());
    // Whatever the stopped worker still sends back changes nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, waitMs));
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    EXPECT_EQ(desk.cameraClip().method, PlacedClip::Method::unplaced);
    EXPECT_EQ(desk.cameraClip().note, "No timecode found in this file.");
}

}  // namespace
}  // namespace tallyhive
