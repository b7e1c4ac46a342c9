/*
 * Builds the desk states that the window is shown on, and the means to render and inspect that
 * window offscreen. prepareRun() has to come first, because it sets both the environment Qt starts
 * with and the home under which each state makes its scratch folder. A finished session is a
 * made-up document written to a log and opened by the model, while a live one goes straight into
 * the model as its preview. Card folders are answered from a table in memory, except in the demo
 * shoot, which writes and reads real files. A Screen then loads the QML over the state's
 * presenter, so the state must outlive it.
 */
#include "ui_states.h"

#include "support/run_home.h"

#include "cli/demo/demo_shoot.h"
#include "live/platform.h"
#include "time/master_time.h"
#include "ui/qml_types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QThread>
#include <QUrl>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace tallyhive::ui {
namespace {

// Set by prepareRun() and read by each DeskState. While it is empty, the state folders would be
// relative to the working directory, and the constructor empties the folder it picks.
std::filesystem::path runHome;
// One identity for the live states, so that their join code is the same picture on every run.
const Uuid liveSessionID = *Uuid::parse("4F2C9D3E-6A1B-4C8D-9E7F-0A1B2C3D4E5F");
// Incremented before use, so the first state gets folder "1" and two states alive at the same time
// never share a folder.
std::atomic<int> stateCount{0};

// Describes a clip without creating it: the url names a path where nothing is written. The frame
// count is the duration at 25 fps cut to a whole number, so 120 s gives 3000 frames. `created` has
// no default, so each caller decides whether the clip has a creation time.
ClipFile clipFile(const std::filesystem::path& folder, const std::string& name, double duration,
                  std::optional<double> created, std::optional<Timecode> tc = std::nullopt) {
    ClipFile file;
    file.url = (folder / name).string();
    file.duration = duration;
    file.rate = FrameRate{25, false};
    file.frames = static_cast<int64_t>(duration * 25);
    file.created = created;
    file.startTC = tc;
    file.model = "FX6";
    return file;
}

// The owner's id is built from c.name because `name` has been moved from by then. "CAM A" gets
// "PHONE-CAM A", so cameras with different names have different owner ids.
Camera camera(std::string name, std::string model, Camera::Link link, std::string owner,
              Camera::Kind kind = Camera::Kind::camera) {
    Camera c = Camera::create(std::move(name), link);
    c.model = std::move(model);
    c.ownerName = std::move(owner);
    c.kind = kind;
    c.ownerID = "PHONE-" + c.name;
    c.updatedAt = shootStart;
    return c;
}

// Without `to` no stop event is written, which leaves the camera rolling. Events are appended in
// call order, so the caller has to run sortEvents() after the last one.
void recording(SessionDoc& doc, const Camera& c, double from, std::optional<double> to) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, from, c.id));
    if (to) doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, *to, c.id));
}

// The scanned timecode is the time of day at the very moment of the event, so the scan shows no
// offset from master time. It is worked out from the document's rate and zone, so doc.zone must be
// set before this is called.
void scan(SessionDoc& doc, const Camera& c, double at) {
    const Timecode tc = MasterTime::timeOfDay(at, doc.fps, doc.timeZone());
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, at, c.id, tc.string()));
}

// The two empty values stand where scan() passes the camera id and the timecode: a marker belongs
// to the whole session.
void marker(SessionDoc& doc, double at, std::string label) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, at, std::nullopt, std::nullopt, std::move(label)));
}

// Gives up after a minute without telling the caller, who then goes on with whatever state was
// reached. Screen::waitFor() reports the timeout and settles the windows as well.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Points every camera at a folder whose files the scan makes up: no media is read from disk.
void readFolders(DeskState& state, const std::map<std::string, std::vector<ClipFile>>& byFolder) {
    // The table is captured by copy because the scan stays installed in the state after this
    // function returns. A folder missing from the table reads as empty, not as an error, which is
    // how the sound recorder ends up without clips.
    state.scans.use([byFolder](const std::filesystem::path& folder, const MediaReader::Progress&,
                               const std::atomic<bool>*) {
        auto found = byFolder.find(folder.string());
        return FolderContents{found == byFolder.end() ? std::vector<ClipFile>{} : found->second, {}};
    });
    // The path built here must equal the table's key character for character, so callers compose
    // theirs in the same way: state folder, "CARDS", camera name. The made-up scan has to be
    // installed before the first setFolder().
    for (const Camera& c : state.model->doc()->activeCameras())
        state.model->setFolder(state.folder / "CARDS" / c.name, c);
    waitFor([&] { return state.model->reading().empty(); });
}

// CAM A has four logged recordings of 120, 120, 60 and 60 s, CAM B has only timecode scans, and
// SOUND has no events. The clips in sessionOfThreeCameras() are timed against these numbers, so
// change both together.
SessionDoc threeCameraDoc() {
    SessionDoc doc = SessionDoc::create("SHOOT 12 MAR", FrameRate{25, false}, shootStart);
    doc.zone = 0;
    doc.endedAt = shootStart + 900;
    const Camera a = camera("CAM A", "fx6", Camera::Link::bluetooth, "OPERATOR 1");
    const Camera b = camera("CAM B", "a7s iii", Camera::Link::scan, "OPERATOR 2");
    const Camera sound = camera("SOUND", "mixpre-6", Camera::Link::wifi, "SOUND", Camera::Kind::recorder);
    doc.cameras = {a, b, sound};
    recording(doc, a, shootStart + 60, shootStart + 180);
    recording(doc, a, shootStart + 300, shootStart + 420);
    recording(doc, a, shootStart + 600, shootStart + 660);
    recording(doc, a, shootStart + 700, shootStart + 760);
    scan(doc, b, shootStart + 30);
    scan(doc, b, shootStart + 500);
    marker(doc, shootStart + 250, "MARK 1");
    // The events were added camera by camera: the marker at 250 s stands behind a scan at 500 s
    // until this sort.
    sortEvents(doc.events);
    return doc;
}

// The stream is a temporary that closes at the end of its statement, so the log is complete on
// disk before the caller opens it. The file name is the same for every document, and
// ui_screenshots opens the log a second time under that name.
std::filesystem::path writeLog(const std::filesystem::path& folder, const SessionDoc& doc) {
    const std::filesystem::path file = folder / "SHOOT 12 MAR.tallyhive";
    std::ofstream(file, std::ios::binary) << doc.encoded();
    return file;
}

}  // namespace

const QString FixedJoinPage::fingerprintText = QStringLiteral(
    "3A:7F:C2:19:E4:5B:08:D6:91:2E:AC:47:F0:63:B8:1D:5C:9A:E2:04:7B:D3:68:F1:2A:C5:90:4E:B7:13:6D:E8");

// The clock is set before the model is built, so the model never sees another time. The folder is
// emptied first, in case an earlier run in the same home left files under this number.
DeskState::DeskState(std::optional<SessionDoc> preview, std::optional<double> now) {
    if (now) environment.now = *now;
    folder = runHome / "states" / std::to_string(++stateCount);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    model = std::make_unique<DeskModel>(ports, phones, clock, scans.scan(), std::move(preview));
    presenter = std::make_unique<DeskPresenter>(*model, ports);
}

// The presenter was built on the model, so it goes first. Both are gone before their folder is
// removed, and the error code keeps a failed removal from throwing out of the destructor.
DeskState::~DeskState() {
    presenter.reset();
    model.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::unique_ptr<DeskState> welcome() { return std::make_unique<DeskState>(); }

std::unique_ptr<DeskState> welcomeWithMessage() {
    auto state = std::make_unique<DeskState>();
    const std::filesystem::path bad = state->folder / "notes.tallyhive";
    // The extension is that of a log and the content is not, so it is the content that has to be
    // turned down.
    std::ofstream(bad) << "these are not the logs you are looking for";
    state->model->open({bad});
    return state;
}

std::unique_ptr<DeskState> sessionOfThreeCameras() {
    auto state = std::make_unique<DeskState>();
    const SessionDoc doc = threeCameraDoc();
    // Three days after the start, well past the session's end at 900 s.
    state->environment.now = shootStart + 86400 * 3;
    state->model->open({writeLog(state->folder, doc)});

    const std::filesystem::path cards = state->folder / "CARDS";
    const std::filesystem::path a = cards / "CAM A", b = cards / "CAM B";
    const TimeZone utc = *TimeZone::fixed(0);
    auto tcAt = [&](double t) { return MasterTime::timeOfDay(t, FrameRate{25, false}, utc); };
    // CAM A's first three clips match its recordings in length and are created one second after
    // the stop: the recording that stops at 180 s pairs with the clip created at 181 s. The
    // fourth, 17 s long and created at 861 s, fits neither the length nor the stop of the
    // recording from 700 to 760 s. CAM B's first two clips carry timecode, and its third has
    // neither timecode nor creation time.
    readFolders(*state, {
        {a.string(),
         {clipFile(a, "A001C001_250312AB.MP4", 120, shootStart + 181), clipFile(a, "A001C002_250312AB.MP4", 120, shootStart + 421),
          clipFile(a, "A001C003_250312AB.MP4", 60, shootStart + 661), clipFile(a, "A001C004_250312AB.MP4", 17, shootStart + 861)}},
        {b.string(),
         {clipFile(b, "C0001.MP4", 95, shootStart + 100, tcAt(shootStart + 5)),
          clipFile(b, "C0002.MP4", 240, shootStart + 520, tcAt(shootStart + 410)),
          clipFile(b, "C0003.MP4", 3, std::nullopt)}},
    });
    // The answer and its folder must be in place before saveLog() runs. The path differs from that
    // of the opened log, which therefore stays as it was written.
    state->ports.saveAnswers.push_back(state->folder / "Saved Logs" / "SHOOT 12 MAR.tallyhive");
    std::filesystem::create_directories(state->folder / "Saved Logs");
    state->model->saveLog();
    return state;
}

// Each clip has a 40 s slot with 30 s of recording, shifted by one second per camera. For camera 1
// and clip 2 that is a start at 81 s, a stop at 111 s and a file created at 112 s. The last
// recording stops by endedAt as long as there are at most 11 cameras, and names stay letters up to
// 26.
std::unique_ptr<DeskState> largeSession(int cameras, int clips) {
    auto state = std::make_unique<DeskState>();
    SessionDoc doc = SessionDoc::create("BIG SHOOT", FrameRate{25, false}, shootStart);
    doc.zone = 0;
    doc.endedAt = shootStart + clips * 40.0;
    std::map<std::string, std::vector<ClipFile>> folders;
    for (int c = 0; c < cameras; ++c) {
        const Camera cam = camera("CAM " + std::string(1, static_cast<char>('A' + c)), "fx6", Camera::Link::bluetooth,
                                  "OPERATOR " + std::to_string(c + 1));
        doc.cameras.push_back(cam);
        const std::filesystem::path folder = state->folder / "CARDS" / cam.name;
        auto& files = folders[folder.string()];
        for (int i = 0; i < clips; ++i) {
            const double from = shootStart + i * 40.0 + c;
            recording(doc, cam, from, from + 30);
            // Counting from 10000 keeps the numbers at five digits for up to 90000 clips, so
            // sorting by name gives the order of recording.
            files.push_back(clipFile(folder, "C" + std::to_string(10000 + i) + ".MP4", 30, from + 31));
        }
    }
    sortEvents(doc.events);
    state->environment.now = shootStart + 86400 * 3;
    state->model->open({writeLog(state->folder, doc)});
    readFolders(*state, folders);
    return state;
}

std::unique_ptr<DeskState> demoShoot() {
    auto state = std::make_unique<DeskState>();
    const std::filesystem::path shoot = state->folder / "Tallyhive Demo";
    // write() gives a value that tests true when it fails. Returning here destroys the state,
    // which also removes what was written so far.
    if (DemoShoot::write(shoot)) return nullptr;
    std::vector<std::filesystem::path> logs;
    for (const std::string& name : DemoShoot::logFiles()) logs.push_back(shoot / name);
    state->model->open(logs);
    if (!state->model->doc()) return nullptr;
    state->model->setImportReport({});  // read and closed
    for (const DemoShoot::Card& card : DemoShoot::cards())
        for (const Camera& camera : state->model->doc()->cameras)
            if (camera.name == card.camera) state->model->setFolder(shoot / card.folder, camera);
    // Settled once every folder is read and the sound has placed what only it can.
    const DeskModel& model = *state->model;
    // Empty reading and hearing lists are not enough to count as settled: at least one clip must
    // also have been placed by its sound. If that does not happen within a minute, the result is
    // null.
    const bool settled = Screen::waitFor([&] {
        if (!model.reading().empty() || !model.hearProgress().empty()) return false;
        for (const CameraPlan& plan : model.cameraPlans())
            for (const PlacedClip& clip : plan.clips)
                if (clip.method == PlacedClip::Method::audio) return true;
        return false;
    });
    // The move has to be spelled out, because a local inside a conditional expression is not moved
    // implicitly and a unique_ptr cannot be copied.
    return settled ? std::move(state) : nullptr;
}

std::unique_ptr<DeskState> liveSession(int cameras) {
    const double now = shootStart + 200;
    // endedAt stays unset, unlike in the finished sessions, and the document is handed over as the
    // preview with no log written.
    SessionDoc doc = SessionDoc::create("SHOOT 12 MAR", FrameRate{25, false}, shootStart);
    doc.zone = 0;
    doc.id = liveSessionID;
    // The owner is this machine's own device id, which is why ui_screenshots stores a fixed one
    // before it builds any state.
    doc.ownerID = Platform::deviceID().toStdString();
    const Camera a = camera("CAM A", "fx6", Camera::Link::bluetooth, "OPERATOR 1");
    const Camera b = camera("CAM B", "a7s iii", Camera::Link::scan, "OPERATOR 2");
    const Camera c = camera("CAM C", "bmpcc 6k", Camera::Link::wifi, "OPERATOR 3");
    doc.cameras = {a, b, c};
    recording(doc, a, shootStart + 20, shootStart + 80);
    // No stop: at 200 s this camera has been rolling for 50 s. CAM B gets no events at all, so it
    // is the one still waiting for a scan.
    recording(doc, a, shootStart + 150, std::nullopt);
    scan(doc, c, shootStart + 40);
    recording(doc, c, shootStart + 45, shootStart + 130);
    // Adds cameras beyond the three above, so a count of 3 or less changes nothing. Odd i leaves
    // the second recording open: i = 3 makes CAM 4, rolling since 103 s, and i = 4 makes CAM 5,
    // which stops at 180 s.
    for (int i = 3; i < cameras; ++i) {
        const Camera more = camera("CAM " + std::to_string(i + 1), "fx3", Camera::Link::bluetooth, "OPERATOR");
        doc.cameras.push_back(more);
        recording(doc, more, shootStart + 10 + i, shootStart + 60 + i);
        recording(doc, more, shootStart + 100 + i, i % 2 ? std::nullopt : std::optional(shootStart + 180.0));
    }
    marker(doc, shootStart + 60, "MARK 1");
    marker(doc, shootStart + 170, "MARK 2");
    sortEvents(doc.events);
    auto state = std::make_unique<DeskState>(doc, now);
    return state;
}

std::unique_ptr<DeskState> liveWithoutCameras() {
    SessionDoc doc = SessionDoc::create("SHOOT 12 MAR", FrameRate{25, false}, shootStart);
    doc.zone = 0;
    doc.id = liveSessionID;
    doc.ownerID = Platform::deviceID().toStdString();
    auto state = std::make_unique<DeskState>(doc, shootStart + 42);
    return state;
}

// --- Screen ---

Screen::Screen(DeskPresenter& presenter, int width, int height) {
    // Types and initial properties must both be in place before load(), which creates the window
    // and evaluates its bindings.
    registerQmlTypes(engine_);
    engine_.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(&presenter)}});
    engine_.load(QUrl(QString::fromLatin1(qmlRoot) + QStringLiteral("Main.qml")));
    if (engine_.rootObjects().isEmpty()) return;
    // The engine owns the window, so this pointer is never deleted here. If loading fails or the
    // root is not a window it stays null, and find(), findAll(), texts() and grab() then return
    // empty results.
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().front());
    if (!window_) return;
    window_->resize(width, height);
    window_->show();
    settle();
}

Screen::~Screen() = default;

// Settles first so that changes made just before the call are in the picture. The image is null
// without a window, which the caller has to check.
QImage Screen::grab() {
    settle();
    return window_ ? window_->grabWindow() : QImage();
}

void Screen::settle() {
    // No waiting for a time: what is queued is delivered, and a render of every shown window runs
    // the polish that lays out columns and makes list rows. A few rounds catch what those post.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isExposed()) (void)quick->grabWindow();
    }
}

// `done` is called again on every round, so it should be cheap and free of side effects. If it
// holds at once, the loop is skipped and the windows are still settled.
bool Screen::waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    // Generous: a loaded machine may take long, a passing test never waits for the deadline.
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    settle();
    return true;
}

namespace {

// Depth first, with a parent tested before its children. `item` must not be null.
QQuickItem* findVisual(QQuickItem* item, const QString& objectName) {
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findVisual(child, objectName)) return found;
    return nullptr;
}

// Goes on below a match, so an item nested in another of the same name is listed too, after its
// parent.
void findAllVisual(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& out) {
    if (item->objectName() == objectName) out << item;
    for (QQuickItem* child : item->childItems()) findAllVisual(child, objectName, out);
}

}  // namespace

QList<QQuickItem*> Screen::findAll(const QString& objectName) const {
    QList<QQuickItem*> out;
    if (window_) findAllVisual(window_->contentItem(), objectName, out);
    return out;
}

// The tolerance is inclusive and alpha is ignored: with 3, a red of 100 agrees with 103 but not
// with 104.
bool Screen::near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The order of the searches decides which item wins when a name occurs more than once: the visual
// tree comes first.
QQuickItem* Screen::find(const QString& objectName) const {
    if (!window_) return nullptr;
    // Delegates of repeaters and views hang only in the visual tree.
    if (QQuickItem* item = findVisual(window_->contentItem(), objectName)) return item;
    // Items declared in the window are the window's QObject children, not its content item's.
    if (auto* item = window_->findChild<QQuickItem*>(objectName)) return item;
    return window_->contentItem()->findChild<QQuickItem*>(objectName);
}

namespace {

// A hidden item ends the descent, since its children are not shown either. Only visibility counts:
// a text that is fully transparent or scrolled out of view is still listed.
void collect(const QQuickItem* item, QStringList& out) {
    if (!item->isVisible()) return;
    const char* kind = item->metaObject()->className();
    // A type that QML extends, for example a Text with properties of its own, gets a class name
    // with a suffix. inherits() finds those, where the exact comparison does not.
    if (qstrcmp(kind, "QQuickText") == 0 || qstrcmp(kind, "QQuickTextInput") == 0 ||
        item->inherits("QQuickText") || item->inherits("QQuickTextInput")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty()) out << text;
    }
    for (const QQuickItem* child : item->childItems()) collect(child, out);
}

}  // namespace

QStringList Screen::texts() const {
    QStringList out;
    if (window_) collect(window_->contentItem(), out);
    return out;
}

// Scales window coordinates to the image's pixels and cuts off fractions: at a ratio of 2, the
// point (10.5, 4) reads pixel (21, 8).
QColor Screen::at(const QImage& image, QPointF point) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio));
}

// `rect` is taken as image pixels, which equal window coordinates at a device pixel ratio of 1.
// Its edges are widened to whole pixels, so 1.5 to 3.2 covers columns 1 to 3, and it is then
// clipped to the image. A rectangle outside the image gives false.
bool Screen::holds(const QImage& image, const QRectF& rect, const QColor& colour, int tolerance) {
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// `item` must not be null, so check the result of find() first.
QRectF Screen::rectOf(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Must run before the application object and before the first DeskState. The variables set with a
// final 0 keep a value the caller already exported, so a run can be shown on a real display, while
// those with a 1 are always replaced.
std::filesystem::path prepareRun(const char* name, Home home) {
    if (home == Home::fixed) {
        // The same paths on every run and machine, so that pictures showing them do not change.
        const std::filesystem::path fixed = std::filesystem::path("/tmp") / name;
        std::error_code ignored;
        std::filesystem::remove_all(fixed, ignored);
        std::filesystem::create_directories(fixed);
        // Creating the folder leaves its access to the umask, and a runtime folder is expected to
        // be open to its owner alone.
        std::filesystem::permissions(fixed, std::filesystem::perms::owner_all);  // it is the runtime folder too
        runHome = testing::useAsRunHome(fixed);
    } else {
        runHome = testing::makeRunHome(name);
    }
    ::setenv("XDG_RUNTIME_DIR", runHome.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 0);
    ::setenv("TZ", "UTC", 1);
    // Numbers and dates formatted with the default locale then look the same whatever language the
    // machine is set to.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    return runHome;
}

}  // namespace tallyhive::ui
