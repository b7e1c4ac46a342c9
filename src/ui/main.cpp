/*
 * Starts the desk program: it settles what the command line asks for and, for a window, builds the
 * session's objects, loads the QML and runs the event loop. The arguments are parsed before the
 * application object exists, because help, version and host mode do without it, and again once the
 * toolkit has taken out its own options. A launch that finds another instance listening hands over
 * its files and exits. The objects in main() hold references to earlier ones, so their order of
 * declaration is also what keeps those alive long enough.
 */
#include "desk/card_folder_scan.h"
#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "live/phone_page_server.h"
#include "ui/desk_arguments.h"
#include "ui/desk_presenter.h"
#include "ui/desk_shell.h"
#include "ui/desktop_ports.h"
#include "ui/discovery_check.h"
#include "ui/host_mode.h"
#include "ui/presenters/brand.h"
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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tallyhive::DeskArguments;

// Returns the exit status as well as printing, so that main() can leave with a single return.
int refuse(const std::string& problem) {
    std::fputs(tallyhive::deskUsageError(problem).c_str(), stderr);
    return DeskArguments::usageStatus;
}

// Asked before QApplication is built, because its constructor ends the whole process when it
// cannot reach a display, leaving no chance of a message of our own.
bool hasDisplay(int argc, char** argv) {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to nothing, as in DISPLAY=, counts as not set.
        return value && *value;
    };
    // QT_QPA_PLATFORM may name a platform that needs no display server, such as offscreen, so it
    // is enough by itself.
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return true;
    // The toolkit's own choice of where to draw, as in -platform offscreen.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-platform" || argument == "--platform" || argument.starts_with("-platform=") ||
            argument.starts_with("--platform="))
            return true;
    }
    return false;
}

// Arguments as absolute file paths: plain paths and file: URLs, as file managers pass either.
QStringList filesIn(const std::vector<std::string>& arguments) {
    QStringList files;
    for (const std::string& given : arguments) {
        const QString argument = QString::fromLocal8Bit(given);
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        // A relative path is resolved here, against this process's working directory, since the
        // list may go to an instance that was started in another one.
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
    std::string problem;
    // The toolkit takes options of its own, but only once the window's application exists.
    const std::optional<DeskArguments> asked = DeskArguments::parse(
        std::vector<std::string>(argv + 1, argv + argc), DeskArguments::Unknown::leftToTheToolkit, problem);
    // No value means the parse failed and `problem` holds the reason.
    if (!asked) return refuse(problem);
    const std::string version(tallyhive::AppBrand::version);
    switch (asked->action) {
    case DeskArguments::Action::help:
        std::fputs(tallyhive::deskHelpText(tallyhive::PhonePageServer::defaultPort).c_str(), stdout);
        return 0;
    case DeskArguments::Action::version: std::printf("tallyhive-desk %s\n", version.c_str()); return 0;
    case DeskArguments::Action::host: return tallyhive::runHostMode(*asked, argc, argv);
    case DeskArguments::Action::window: break;
    }
    if (!hasDisplay(argc, argv)) {
        // With no window there is no toolkit to take the options left to it: one nobody knows is
        // said as such, not hidden behind the missing display.
        if (!DeskArguments::parse(std::vector<std::string>(argv + 1, argv + argc), DeskArguments::Unknown::refused,
                                  problem))
            return refuse(problem);
        std::fputs("tallyhive-desk: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "the tallyhive command works without one\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    // A QSettings made without arguments finds its store by these names, so they are set before
    // the objects below are built.
    QApplication::setOrganizationName(QStringLiteral("Tallyhive"));
    QApplication::setApplicationName(QStringLiteral("Tallyhive Desk"));
    QApplication::setApplicationVersion(QString::fromStdString(version));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallyhive-desk"));
    std::vector<std::string> left;  // what the toolkit left of the arguments
    // QApplication has removed the options it knows by now; mid(1) drops the program's name.
    for (const QString& argument : QApplication::arguments().mid(1))
        left.push_back(argument.toLocal8Bit().toStdString());
    // This time an unknown option is refused, as nobody is left to take it. From "-platform
    // offscreen day.tallyhive" only the file remains, and the files to open come from this parse,
    // not the first.
    const std::optional<DeskArguments> opening =
        DeskArguments::parse(left, DeskArguments::Unknown::refused, problem);
    if (!opening) return refuse(problem);
    const QStringList files = filesIn(opening->files);

    tallyhive::SingleInstance instance(tallyhive::SingleInstance::defaultName());
    // Listening fails when the name cannot be taken, usually because a window is already open.
    // Handing over an empty list is still worth doing, as it brings that window to the front.
    if (!instance.listen()) {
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

    tallyhive::DesktopPorts ports;
    tallyhive::MasterClock& clock = tallyhive::MasterClock::shared();
    tallyhive::PeerLink::Options peerOptions;
    // The peer link, the phone page and the model all get the same MasterClock, so that they agree
    // on the session's time.
    peerOptions.sessionClock = [&clock] { return clock.now(); };
    peerOptions.relays = true;
    tallyhive::PeerLink peers(peerOptions);
    tallyhive::PhonePageServer page([&clock] { return clock.now(); }, tallyhive::PhonePageServer::optionsFromSettings());
    tallyhive::PhoneLinks phones({&peers, &page});
    tallyhive::DeskModel model(ports, phones, clock, &tallyhive::scanCardFolder);
    tallyhive::DeskPresenter presenter(model, ports);
    const tallyhive::ServedJoinPage joinPage(page);
    presenter.setJoinPage(&joinPage);
    // The callback keeps a reference to `peers`, which is declared before the presenter and so
    // outlives it.
    presenter.setSessionClock([&peers] { return peers.sessionClockProblem().toStdString(); });
    tallyhive::DiscoveryCheck discovery;
    // A connection delivers only later changes, so the state known so far is set by hand first.
    presenter.setDiscovery(discovery.state());
    QObject::connect(&discovery, &tallyhive::DiscoveryCheck::changed, &presenter, &tallyhive::DeskPresenter::setDiscovery);

    QQmlApplicationEngine engine;
    tallyhive::registerQmlTypes(engine);
    // Initial properties are given to the root object as it is created, so they must be set before
    // load().
    engine.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(&presenter)}});
    engine.load(QUrl(QString::fromLatin1(tallyhive::qmlRoot) + QStringLiteral("Main.qml")));
    // load() returns nothing; a QML file that fails to load shows only as an empty list of root
    // objects.
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    if (!window) return 1;
    // Fitted before show(), so the window does not appear at one size and then jump to another.
    tallyhive::DeskShell::fitToScreen(*window);
    window->show();

    tallyhive::DeskShell shell(*window, model, phones, presenter);
    // Queued, so quit() runs from the event loop after the shell's own code that emitted the
    // signal has returned.
    QObject::connect(&shell, &tallyhive::DeskShell::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // A later launch without files sends an empty list: the window comes back and nothing is
    // opened.
    QObject::connect(&instance, &tallyhive::SingleInstance::filesReceived, &model, [&](const QStringList& handed) {
        shell.bringBack();
        if (!handed.isEmpty()) model.open(paths(handed));
    });
    // This launch's own files are opened last, when the window, the shell and the connections are
    // all in place.
    if (!files.isEmpty()) model.open(paths(files));
    return app.exec();
}
