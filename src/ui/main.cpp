#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "live/phone_page_server.h"
#include "media/media_reader.h"
#include "ui/desk_presenter.h"
#include "ui/desktop_ports.h"
#include "ui/discovery_check.h"
#include "ui/host_mode.h"
#include "ui/qml_types.h"
#include "ui/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace {

// Arguments as absolute file paths: plain paths and file: URLs, as file managers pass either.
QStringList filesIn(const QStringList& arguments) {
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(u'-')) continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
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
    if (std::optional<int> hosted = tallyhive::runHostMode(argc, argv)) return *hosted;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tallyhive"));
    QApplication::setApplicationName(QStringLiteral("Tallyhive Desk"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallyhive-desk"));
    const QStringList files = filesIn(QApplication::arguments());

    tallyhive::SingleInstance instance(tallyhive::SingleInstance::defaultName());
    if (!instance.listen()) {
        if (instance.handOver(files)) return 0;
        // Nobody took the files: this launch carries on as a window of its own.
    }

    tallyhive::DesktopPorts ports;
    tallyhive::MasterClock& clock = tallyhive::MasterClock::shared();
    tallyhive::PeerLink::Options peerOptions;
    peerOptions.sessionClock = [&clock] { return clock.now(); };
    tallyhive::PeerLink peers(peerOptions);
    tallyhive::PhonePageServer page([&clock] { return clock.now(); }, tallyhive::PhonePageServer::optionsFromSettings());
    tallyhive::PhoneLinks phones({&peers, &page});
    tallyhive::DeskModel model(ports, phones, clock, &tallyhive::MediaReader::clips);
    tallyhive::DeskPresenter presenter(model, ports);
    presenter.setPhonePage(&page);
    tallyhive::DiscoveryCheck discovery;
    presenter.setDiscovery(discovery.state());
    QObject::connect(&discovery, &tallyhive::DiscoveryCheck::changed, &presenter, &tallyhive::DeskPresenter::setDiscovery);

    QQmlApplicationEngine engine;
    tallyhive::registerQmlTypes(engine);
    engine.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(&presenter)}});
    engine.load(QUrl(QString::fromLatin1(tallyhive::qmlRoot) + QStringLiteral("Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    if (!window) return 1;
    window->show();

    QObject::connect(&instance, &tallyhive::SingleInstance::filesReceived, &model, [&](const QStringList& handed) {
        window->show();
        window->raise();
        window->requestActivate();
        if (!handed.isEmpty()) model.open(paths(handed));
    });
    if (!files.isEmpty()) model.open(paths(files));
    return app.exec();
}
