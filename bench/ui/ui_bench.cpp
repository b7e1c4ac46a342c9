// The window's figures, each beside the same figure for an empty window measured in the same run:
// start-up to the first frame, the session screen with 8 cameras of 500 clips (build, scrolling), how
// soon the window is still after opening a log, and the CPU and frames a running live view of 20
// cameras takes per second (goal: under 50 ms/s, 5 % of one core). Offscreen, software rendering.
#include "ui_states.h"

#include "ui/qml_types.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTimer>

#include <time.h>
#include <cstdio>
#include <functional>
#include <utility>
#include <memory>

using namespace tallyhive;
using namespace tallyhive::ui;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop, sleeping while idle, for `ms`.
void run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Loads `qml` (a window that is not yet shown) with `desk` as its desk; shows it and returns the
// milliseconds from loading to its first frame.
double firstFrame(QQmlApplicationEngine& engine, const QByteArray& qml, const QUrl& url, DeskPresenter* desk) {
    QElapsedTimer timer;
    timer.start();
    registerQmlTypes(engine);
    if (desk) engine.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(desk)}});
    if (qml.isEmpty())
        engine.load(url);
    else
        engine.loadData(qml);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return -1;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->resize(1180, 760);
    window->show();
    loop.exec();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

const QByteArray emptyWindow = "import QtQuick\nWindow { width: 1180; height: 760; color: \"white\" }";
const QUrl mainWindow(QString::fromLatin1(qmlRoot) + QStringLiteral("Main.qml"));

// Mean milliseconds to render one frame while the flickable named `name` scrolls down 40 points a frame.
double scrollFrame(QQuickWindow* window, QQuickItem* flickable, int frames) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        if (flickable) {
            const double top = flickable->property("contentHeight").toDouble() - flickable->height();
            flickable->setProperty("contentY", std::fmod(i * 40.0, std::max(1.0, top)));
        }
        QCoreApplication::processEvents();
        (void)window->grabWindow();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
}

// CPU seconds per wall second while the event loop runs for `ms`, calling `tick` at 60 Hz.
double cpuPerSecond(int ms, const std::function<void()>& tick = {}) {
    QTimer clock;
    if (tick) {
        QObject::connect(&clock, &QTimer::timeout, tick);
        clock.start(16);
    }
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    run(ms);
    return (cpuSeconds() - cpu) / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
}

// Frames the window renders per wall second while the event loop runs for `ms`, calling `tick` at 60 Hz.
double framesPerSecond(QQuickWindow* window, int ms, const std::function<void()>& tick) {
    QTimer clock;
    if (tick) {
        QObject::connect(&clock, &QTimer::timeout, tick);
        clock.start(16);
    }
    int frames = 0;
    const QMetaObject::Connection counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    QElapsedTimer timer;
    timer.start();
    run(ms);
    QObject::disconnect(counting);
    return frames / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
}

// Runs `change`, then the event loop until the window has rendered no frame for `quietMs`; returns
// the milliseconds from the change to its last frame and the CPU milliseconds spent until then.
std::pair<double, double> settleAfter(QQuickWindow* window, const std::function<void()>& change, int quietMs = 500) {
    QElapsedTimer timer, sinceFrame;
    double lastFrame = 0, cpuAtLastFrame = 0;
    const double cpu = cpuSeconds();
    const QMetaObject::Connection counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        lastFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        cpuAtLastFrame = cpuSeconds();
        sinceFrame.restart();
    });
    timer.start();
    sinceFrame.start();
    change();
    while (sinceFrame.elapsed() < quietMs && timer.elapsed() < 20000) run(20);
    QObject::disconnect(counting);
    return {lastFrame, (std::max(cpuAtLastFrame, cpu) - cpu) * 1000};
}

void row(const char* what, double value, double baseline, const char* unit) {
    std::printf("%-46s %10.2f %-6s  empty window %8.2f %-6s  ratio %6.1f\n", what, value, unit, baseline, unit,
                baseline > 0 ? value / baseline : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    prepareRun("ui-bench");
    QApplication app(argc, argv);
    QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"))
        .setValue(QStringLiteral("clock.server"), QStringLiteral("127.0.0.1:9"));

    // Cold: the empty window pays for loading Qt Quick, the desk window for compiling its own QML.
    auto welcome = welcomeWithMessage();
    auto emptyEngine = std::make_unique<QQmlApplicationEngine>();
    const double emptyStart = firstFrame(*emptyEngine, emptyWindow, {}, nullptr);
    QQmlApplicationEngine welcomeEngine;
    const double deskStart = firstFrame(welcomeEngine, {}, mainWindow, welcome->presenter.get());
    row("start-up to first frame (welcome)", deskStart, emptyStart, "ms");
    auto* emptyQuick = qobject_cast<QQuickWindow*>(emptyEngine->rootObjects().value(0));
    const double emptyFrame = scrollFrame(emptyQuick, nullptr, 60);
    const double emptyCpu = cpuPerSecond(3000);

    auto big = largeSession(8, 500);
    QQmlApplicationEngine sessionEngine;
    const double sessionBuild = firstFrame(sessionEngine, {}, mainWindow, big->presenter.get());
    row("session screen, 8 cameras x 500 clips: build", sessionBuild, emptyStart, "ms");
    auto* sessionWindow = qobject_cast<QQuickWindow*>(sessionEngine.rootObjects().value(0));
    QQuickItem* body = sessionWindow->findChild<QQuickItem*>(QStringLiteral("sessionBody"));
    const double sessionFrame = scrollFrame(sessionWindow, body, 120);
    row("session screen, 8 x 500: scrolling frame", sessionFrame, emptyFrame, "ms");
    QElapsedTimer rebuild;
    rebuild.start();
    for (int i = 0; i < 10; ++i) emit big->model->changed();
    std::printf("%-46s %10.2f ms\n", "session screen, 8 x 500: rebuild after a change",
                static_cast<double>(rebuild.nsecsElapsed()) / 1e6 / 10);
    sessionWindow->close();

    // Opening a log on the welcome screen: the session screen appears, then nothing moves.
    auto* welcomeWindow = qobject_cast<QQuickWindow*>(welcomeEngine.rootObjects().value(0));
    // The desk window with nothing happening: what the live view's CPU is set beside.
    const double idleCpu = cpuPerSecond(3000);
    row("idle desk window (welcome): CPU per second", idleCpu * 1000, emptyCpu * 1000, "ms/s");
    auto finished = sessionOfThreeCameras();
    const auto [settleMs, settleCpu] = settleAfter(welcomeWindow, [&] {
        welcome->model->open({finished->folder / "SHOOT 12 MAR.tallyhive"});
    });
    row("opening a log: last frame after the open", settleMs, emptyFrame, "ms");
    row("opening a log: CPU until then", settleCpu, emptyFrame, "ms");
    welcomeWindow->close();

    auto live = liveSession(20);
    QQmlApplicationEngine liveEngine;
    firstFrame(liveEngine, {}, mainWindow, live->presenter.get());
    const double begin = live->environment.now;
    QElapsedTimer wall;
    wall.start();
    const std::function<void()> tick = [&] { live->environment.now = begin + static_cast<double>(wall.elapsed()) / 1000; };
    const double liveCpu = cpuPerSecond(3000, tick);
    row("live view, 20 cameras: CPU per second", liveCpu * 1000, emptyCpu * 1000, "ms/s");
    std::printf("%-46s %10.2f ms/s  idle desk window %5.2f ms/s  goal under 50 ms/s (5 %% of one core)\n",
                "live view, 20 cameras: beside the idle window", liveCpu * 1000, idleCpu * 1000);
    auto* liveWindow = qobject_cast<QQuickWindow*>(liveEngine.rootObjects().value(0));
    const double liveFrames = framesPerSecond(liveWindow, 2000, tick);
    const double emptyFrames = framesPerSecond(emptyQuick, 2000, {});
    row("live view, 20 cameras: frames per second", liveFrames, emptyFrames, "fps");
    return 0;
}
