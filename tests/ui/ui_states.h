#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include "desk/desk_model.h"
#include "desk/desk_fixtures.h"
#include "desk/scripted_ports.h"
#include "live/master_clock.h"
#include "ui/desk_presenter.h"
#include "ui/join_page.h"
#include "ui/style.h"

namespace tallyhive::ui {

// 12 Mar 2025 09:41:00 UTC; every state's session starts here, in UTC.
inline constexpr double shootStart = 1741772460;

// A desk model in a known state with everything it needs, and the presenter over it.
struct DeskState {
    // `now` is where the clock stands from the first screen on.
    explicit DeskState(std::optional<SessionDoc> preview = std::nullopt, std::optional<double> now = std::nullopt);
    ~DeskState();

    StillClock environment;
    MasterClock clock{environment};
    ScriptedPorts ports;
    RecordingPhoneLink phones;
    ReplaceableScan scans;
    std::unique_ptr<DeskModel> model;
    std::unique_ptr<DeskPresenter> presenter;
    std::filesystem::path folder;  // scratch space for logs and saved files, removed with the state
};

// No session, nothing said: the first screen a user meets.
std::unique_ptr<DeskState> welcome();
// No session, and the message of a file that is not a session log.
std::unique_ptr<DeskState> welcomeWithMessage();
// A finished session of three cameras: one with clips placed by their logged recordings and one that
// is not, one placed by timecode, and a sound recorder whose folder is empty; a marker; the log saved.
std::unique_ptr<DeskState> sessionOfThreeCameras();
// The same session with `cameras` cameras of `clips` clips each (for measuring).
std::unique_ptr<DeskState> largeSession(int cameras, int clips);
// A live session 200 s old: one camera rolling, one waiting for a timecode scan, one locked, markers.
std::unique_ptr<DeskState> liveSession(int cameras = 3);
// A live session with no cameras yet.
std::unique_ptr<DeskState> liveWithoutCameras();
// The demo shoot that `tallyhive demo` writes, made for real: both logs opened, every card folder
// read and the sound heard, as a new user sees it. Null when it could not be written or never settled.
std::unique_ptr<DeskState> demoShoot();

// A phone page that serves with a fixed certificate at fixed addresses, on port 8443: the join panel
// the same on every run and every machine.
class FixedJoinPage : public JoinPage {
public:
    static const QString fingerprintText;

    explicit FixedJoinPage(QStringList addresses = {QStringLiteral("192.168.1.20")}) : addresses_(std::move(addresses)) {}

    bool serving() const override { return true; }
    QString fingerprint() const override { return fingerprintText; }
    QStringList addresses() const override { return addresses_; }
    QString origin(const QString& address) const override { return QStringLiteral("https://%1:8443").arg(address); }

private:
    QStringList addresses_;
};

// The window on a state, offscreen, at `width` × `height`.
class Screen {
public:
    Screen(DeskPresenter& presenter, int width = Style::windowWidth, int height = Style::windowHeight);
    ~Screen();

    QQuickWindow* window() const { return window_; }
    // Renders the window now.
    QImage grab();
    // The first item named `objectName`, visible or not; null when there is none.
    QQuickItem* find(const QString& objectName) const;
    // Every item named `objectName`, in the visual tree's order.
    QList<QQuickItem*> findAll(const QString& objectName) const;
    // Every visible text on screen (Text and TextInput items), in tree order.
    QStringList texts() const;
    // Colour at `point` of a grab, in window coordinates.
    static QColor at(const QImage& image, QPointF point);
    // Whether two colours agree within `tolerance` per 8-bit channel.
    static bool near(const QColor& a, const QColor& b, int tolerance = 3);
    // Whether `image` holds `colour` (within `tolerance` per channel) anywhere in `rect`.
    static bool holds(const QImage& image, const QRectF& rect, const QColor& colour, int tolerance = 12);
    // `item`'s rectangle in window coordinates.
    static QRectF rectOf(const QQuickItem* item);
    // Delivers what is queued and lays the windows out: bindings, loaders and list views settle.
    static void settle();
    // Runs the event loop until `done` holds (then settles), at most a minute; false when it never did.
    static bool waitFor(const std::function<bool()>& done);

private:
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
};

// Where a run's home is: a fresh temporary folder, or always /tmp/NAME (emptied first) for pictures.
enum class Home { temporary, fixed };

// Sets up a test run's environment before Qt starts: a home of its own, settings and documents in it,
// offscreen software rendering and an English locale. Returns the home.
std::filesystem::path prepareRun(const char* name, Home home = Home::temporary);

}  // namespace tallyhive::ui
