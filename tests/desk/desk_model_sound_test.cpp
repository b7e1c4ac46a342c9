#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <map>

#include "audio/signature_cache.h"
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
    // The phone that operates the camera, and so may rename it.
    static constexpr const char* cameraOperator = "PHONE-CAM B";

    SoundDesk() {
        const auto& scene = testing::soundScene();
        recorder = addCamera(doc, "SOUND");
        Camera& operated = addCamera(doc, "CAM B");
        operated.ownerID = cameraOperator;
        camera = operated;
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
    // Both folders read, their sound heard, and the camera placed by it.
    bool placedBySound() const {
        return model.reading().empty() && model.hearProgress().empty() && model.plans().count(camera.id) &&
               cameraClip().method == PlacedClip::Method::audio;
    }
};

// Until the sound work has stopped: no worker runs and none starts once what they sent back is in.
bool soundSettled() {
    return QTest::qWaitFor(
        [] {
            if (QThreadPool::globalInstance()->activeThreadCount() != 0) return false;
            for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
            return QThreadPool::globalInstance()->activeThreadCount() == 0;
        },
        waitMs);
}

// What the kernel tells of the files of one folder: opens by name, and entries written (a new one
// linked in, or renamed over the old) and read back. Staging names start with a dot.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        fs::create_directories(folder);
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO | IN_ACCESS);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool ok() const { return fd_ >= 0; }

    int opens(const std::string& name) {
        drain();
        return opens_[name];
    }
    int stored() {
        drain();
        return stored_;
    }
    int readBack() {
        drain();
        return readBack_;
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_ISDIR) || event->len == 0) continue;
                if (event->mask & IN_OPEN) ++opens_[event->name];
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->name[0] != '.') ++stored_;
                if (event->mask & IN_ACCESS) ++readBack_;
            }
        }
    }
    int fd_;
    std::map<std::string, int> opens_;
    int stored_ = 0;
    int readBack_ = 0;
};

fs::path soundCache() {
    return *Audio::SignatureCache::defaultFolder();
}

// Silence far longer than a take: hearing it takes a while, on any machine. Made once per run.
const fs::path& longWav() {
    static const TempFolder folder;
    static const fs::path file = writeWav(folder / "LONG.WAV", 3 * 3600);
    return file;
}

// The scene's recorder and camera with a long recording of silence on the recorder's card beside
// its take, heard before anything else.
struct LongSoundDesk : SoundDesk {
    LongSoundDesk() { fs::create_hard_link(longWav(), folder / "SOUND" / "A000.WAV"); }
};

// How often a file of the long one's kind is opened by one reading of its folder and by one
// hearing without a cache: the baseline of the counts below, measured in the same run.
struct Opens {
    int scan = 0;
    int hear = 0;
};
Opens opensOfAShortWav() {
    TempFolder folder;
    writeWav(folder / "card" / "SHORT.WAV", 1);
    FolderWatch watch(folder / "card");
    Opens out;
    MediaReader::scan(folder / "card");
    out.scan = watch.opens("SHORT.WAV");
    Audio::hear(folder / "card" / "SHORT.WAV", std::nullopt, nullptr);
    out.hear = watch.opens("SHORT.WAV") - out.scan;
    return out;
}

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

// Phone events come faster than the long recording is heard: the hearing goes on through them, each
// file is heard once, the progress only goes forward, and the sound places the camera in the end.
TEST(DeskModelSound, AStreamOfReplansNeitherRestartsNorRepeatsTheHearing) {
    const Opens baseline = opensOfAShortWav();
    ASSERT_GT(baseline.hear, 0);
    LongSoundDesk desk;
    FolderWatch card(desk.folder / "SOUND");
    FolderWatch cache(soundCache());
    ASSERT_TRUE(card.ok() && cache.ok());

    // A phone logs a marker every 100 ms.
    SessionDoc phone = *desk.model.doc();
    int markers = 0, duringHearing = 0;
    QTimer events;
    events.setInterval(100);
    QObject::connect(&events, &QTimer::timeout, [&] {
        ++markers;
        addMarker(phone, T + 20 + markers, "MARK " + std::to_string(markers));
        if (!desk.model.hearProgress().empty()) ++duringHearing;
        desk.phones.deliver(phone);
    });
    auto text = [](const FolderProgress& p) { return std::to_string(p.done) + "/" + std::to_string(p.total); };
    std::map<Uuid, FolderProgress> last;
    std::vector<std::string> backwards;
    QObject::connect(&desk.model, &DeskModel::changed, [&] {
        for (const auto& [camera, now] : desk.model.hearProgress()) {
            const auto before = last.find(camera);
            if (before != last.end() && (now.done < before->second.done || now.total < before->second.total))
                backwards.push_back(text(before->second) + " then " + text(now));
            if (now.done > now.total) backwards.push_back("more heard than to hear");
        }
        if (desk.model.hearProgress().empty()) last.clear();
        else for (const auto& [camera, now] : desk.model.hearProgress()) last[camera] = now;
    });
    desk.readBoth();
    events.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.placedBySound(); }, waitMs))
        << desk.cameraClip().note.value_or("") << " after " << markers << " phone events";
    // The replans keep coming after the hearing: what was found stays shown.
    const int heardAt = markers;
    ASSERT_TRUE(QTest::qWaitFor([&] { return markers >= heardAt + 5; }, waitMs));
    events.stop();
    ASSERT_TRUE(soundSettled());
    EXPECT_EQ(desk.cameraClip().method, PlacedClip::Method::audio);
    EXPECT_GE(duringHearing, 3) << "the phone events came while the sound was being heard";
    EXPECT_TRUE(backwards.empty()) << backwards.front();

    EXPECT_EQ(card.opens("A000.WAV"), baseline.scan + baseline.hear) << "the long recording was heard once";
    EXPECT_EQ(cache.stored(), 3) << "each of the three files was decoded once";
    EXPECT_EQ(cache.readBack(), 0) << "nothing heard was heard again";
}

// Replans while the sound is matched: only a match of the newest plans is shown, and until it
// lands the clips keep what the last match found of them.
TEST(DeskModelSound, AReplanDuringMatchingShowsOnlyTheNewestPlansMatch) {
    SoundDesk desk;
    desk.readBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.placedBySound(); }, waitMs));
    ASSERT_TRUE(soundSettled());
    const std::optional<double> found = desk.cameraClip().start;

    // The names the phones give the camera, in order: a shown plan never goes back to an earlier
    // one, as a match of outdated plans would, and the clip stays placed throughout.
    const std::vector<std::string> names{"CAM B", "CAM B RENAMED", "CAM B AGAIN"};
    size_t newest = 0;
    std::vector<std::string> faults;
    QObject::connect(&desk.model, &DeskModel::changed, [&] {
        const CameraPlan& shown = desk.model.plans().at(desk.camera.id);
        const auto name = std::find(names.begin(), names.end(), shown.camera.name);
        const auto now = static_cast<size_t>(name - names.begin());
        if (name == names.end() || now < newest)
            faults.push_back("shown as " + shown.camera.name + " after " + names[newest]);
        else newest = now;
        if (shown.clips.at(0).method != PlacedClip::Method::audio)
            faults.push_back("the clip went " + shown.clips.at(0).methodText());
    });

    // Every worker is kept busy, so that the match stays under way while the phones rename the
    // camera twice.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i) pool->start([released] { released.wait(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool->activeThreadCount() == workers; }, waitMs));
    SessionDoc phone = *desk.model.doc();
    for (const std::string& name : {names[1], names[2]}) {
        Camera& camera = *std::find_if(phone.cameras.begin(), phone.cameras.end(),
                                       [&](const Camera& c) { return c.id == desk.camera.id; });
        camera.name = name;
        camera.updatedAt += 60;
        desk.phones.deliver(phone, PhoneSender::page(QString::fromLatin1(SoundDesk::cameraOperator)));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(desk.model.plans().at(desk.camera.id).camera.name, "CAM B AGAIN");
    release.set_value();
    ASSERT_TRUE(soundSettled());

    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(desk.cameraClip().method, PlacedClip::Method::audio);
    EXPECT_EQ(desk.cameraClip().start, found);
    EXPECT_EQ(desk.model.plans().at(desk.camera.id).camera.name, "CAM B AGAIN");
}

// A folder read again may hold other files under the same names: its files are heard again (from
// the signature cache, the files being the same), the other camera's are not, and the camera keeps
// its placement by sound while the match is made again.
TEST(DeskModelSound, AFolderReadAgainIsHeardAgainAndNothingElse) {
    SoundDesk desk;
    desk.readBoth();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.placedBySound(); }, waitMs));
    ASSERT_TRUE(soundSettled());
    FolderWatch cache(soundCache());
    ASSERT_TRUE(cache.ok());
    bool heardAgain = false;
    QObject::connect(&desk.model, &DeskModel::changed, [&] {
        if (desk.model.hearProgress().count(desk.recorder.id)) heardAgain = true;
        if (desk.model.hearProgress().count(desk.camera.id)) ADD_FAILURE() << "the camera's clip was heard again";
        if (desk.cameraClip().method != PlacedClip::Method::audio)
            ADD_FAILURE() << "the camera's clip went " << desk.cameraClip().methodText();
    });
    desk.model.setFolder(desk.folder / "SOUND", desk.recorder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.placedBySound(); }, waitMs));
    ASSERT_TRUE(soundSettled());
    EXPECT_TRUE(heardAgain);
    EXPECT_EQ(cache.stored(), 0);
    EXPECT_GT(cache.readBack(), 0) << "the recorder's take was looked up again";
    EXPECT_EQ(desk.cameraClip().method, PlacedClip::Method::audio);
}

// STOP while the long recording is heard: its decode stops, nothing of it is kept, and the
// camera stays as its timecode and log place it.
TEST(DeskModelSound, StopWhileALongFileIsHeardStopsItsDecode) {
    LongSoundDesk desk;
    FolderWatch cache(soundCache());
    ASSERT_TRUE(cache.ok());
    desk.readBoth();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return desk.model.reading().empty() && !desk.model.hearProgress().empty(); }, waitMs));
    desk.model.stopListening();
    EXPECT_TRUE(desk.model.hearProgress().empty());
    ASSERT_TRUE(soundSettled());
    EXPECT_TRUE(desk.model.hearProgress().empty());
    EXPECT_EQ(desk.cameraClip().method, PlacedClip::Method::unplaced);
    EXPECT_LE(cache.stored(), 1) << "at most the short take was heard before the stop";
}

}  // namespace
}  // namespace tallyhive
