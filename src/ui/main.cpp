/*
 * Settles first what needs no window: hosting, help, version and a missing display each end the
 * launch with an exit code. Otherwise it builds one QApplication and tries to hand its files to a
 * window that is already open. Failing that, it wires the ports, clock, peer link and page server
 * into the model, the model into the presenter, and the presenter into QML. The shell joins them
 * last, because it needs the loaded window. Files reach the model by the same call, whether from
 * this command line or from a later launch.
 */
#include "desk/card_folder_scan.h"
#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "live/phone_page_server.h"
#include "ui/desk_presenter.h"
#include "ui/desk_shell.h"
#include "ui/desktop_ports.h"
#include "ui/discovery_check.h"
#include "ui/host_mode.h"
#include "ui/qml_types.h"
#include "ui/served_join_page.h"
#include "ui/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr const char* usage =
    "Usage: tallyhive-desk [LOG...]\n"
    "       tallyhive-desk --host NAME [--fps RATE] [--port PORT] [--resume LOG]\n"
    "Opens the Tallyhive Desk window, with the session logs LOG... opened in it. When the window is\n"
    "already open on this display, the logs are handed to it and this launch ends.\n"
    "With --host, hosts a live session named NAME without a window, display or not: prints the phones'\n"
    "join link and the automatic copy's path, and ends the session for everyone on Ctrl+C or SIGTERM.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Without a display, the tallyhive command does the after-the-shoot work: tallyhive --help.\n";

// What a launch does before any window exists: answer --help and --version, and refuse plainly
// where there is no display to open a window on. Absent when the window should open.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    // The first --help or --version on the line wins, even after file names, and both work without
    // a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tallyhive-desk 0.1");
            return 0;
        }
    }
    // A variable that is set but empty counts as not set.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // Checked before QApplication is built, since Qt aborts the process when it finds no usable
    // platform. QT_QPA_PLATFORM counts as well, because it can name a platform such as offscreen
    // that needs no display.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fputs("tallyhive-desk: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "the tallyhive command works without one\n",
                   stderr);
        return 1;
    }
    return std::nullopt;
}

// Arguments as absolute file paths: plain paths and file: URLs, as file managers pass either.
QStringList filesIn(const QStringList& arguments) {
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A file whose name begins with a dash has to be given as ./-name.
        if (argument.startsWith(u'-')) continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        // Made absolute here because the files may be handed to a process running in another
        // working directory.
        files << QFileInfo(path).absoluteFilePath();
    }
    return files;
}

std::vector<std::filesystem::path> paths(const QStringList& files) {
    std::vector<std::filesystem::path> out;
    for (const QString& file : files) out.emplace_back(file.toStdString());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the display check and before any QApplication, so that hosting works on a
    // machine without a display.
    if (std::optional<int> hosted = tallyhive::runHostMode(argc, argv)) return *hosted;
    if (const std::optional<int> answered = answerWithoutWindow(argc, argv)) return *answered;

    QApplication app(argc, argv);
    // A default QSettings takes its file from the organization and application names, so they are
    // set before any settings are read. phonePageNotice spells out the resulting path and has to
    // change along with them.
    QApplication::setOrganizationName(QStringLiteral("Tallyhive"));
    QApplication::setApplicationName(QStringLiteral("Tallyhive Desk"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallyhive-desk"));
    // QApplication has already removed Qt's own options with their values, so the value of
    // -platform is not taken for a file.
    const QStringList files = filesIn(QApplication::arguments());

    tallyhive::SingleInstance instance(tallyhive::SingleInstance::defaultName());
    if (!instance.listen()) {
        // Handed over even when the list is empty: a bare second launch then just brings the open
        // window forward.
        if (instance.handOver(files)) {
            if (files.isEmpty())
                std::puts("Tallyhive Desk is already open on this display: brought its window to the front.");
            else
                std::printf("Tallyhive Desk is already open on this display: handed it %lld file%s.\n",
                            static_cast<long long>(files.size()), files.size() == 1 ? "" : "s");
            return 0;
        }
        // Nobody took the files: this launch carries on as a window of its own.
    }

    // The objects from here on refer to earlier ones, and locals are destroyed in reverse, so this
    // order keeps each one alive for its users.
    tallyhive::DesktopPorts ports;
    tallyhive::MasterClock& clock = tallyhive::MasterClock::shared();
    tallyhive::PeerLink::Options peerOptions;
    peerOptions.sessionClock = [&clock] { return clock.now(); };
    tallyhive::PeerLink peers(peerOptions);
    tallyhive::PhonePageServer page([&clock] { return clock.now(); }, tallyhive::PhonePageServer::optionsFromSettings());
    tallyhive::PhoneLinks phones({&peers, &page});
    tallyhive::DeskModel model(ports, phones, clock, &tallyhive::scanCardFolder);
    tallyhive::DeskPresenter presenter(model, ports);
    const tallyhive::ServedJoinPage joinPage(page);
    presenter.setJoinPage(&joinPage);
    tallyhive::DiscoveryCheck discovery;
    // The signal reports only later changes, so the present state is copied once by hand.
    presenter.setDiscovery(discovery.state());
    QObject::connect(&discovery, &tallyhive::DiscoveryCheck::changed, &presenter, &tallyhive::DeskPresenter::setDiscovery);

    QQmlApplicationEngine engine;
    tallyhive::registerQmlTypes(engine);
    // Initial properties are applied while the root object is created, so they must be set before
    // load().
    engine.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(&presenter)}});
    engine.load(QUrl(QString::fromLatin1(tallyhive::qmlRoot) + QStringLiteral("Main.qml")));
    // load() returns nothing; an empty root list is how a QML failure shows.
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    if (!window) return 1;
    tallyhive::DeskShell::fitToScreen(*window);
    window->show();

    tallyhive::DeskShell shell(*window, model, phones, presenter);
    // Queued, because quit() has no effect before exec() runs: a finish signalled earlier waits
    // for the event loop.
    QObject::connect(&shell, &tallyhive::DeskShell::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&instance, &tallyhive::SingleInstance::filesReceived, &model, [&](const QStringList& handed) {
        shell.bringBack();
        if (!handed.isEmpty()) model.open(paths(handed));
    });
    if (!files.isEmpty()) model.open(paths(files));
    return app.exec();
}
