/*
 * Asks the user for files and folders, and shows a file in the file manager. Each choice goes to
 * the desktop portal first. An empty optional from it brings up the Qt dialog instead, while an
 * empty list counts as an answer, so no second dialog opens after it. The choosers share
 * lastFolder_: each starts from it by way of startFolder(), and a successful choice updates it.
 */
#include "ui/desktop_ports.h"

#include "ui/q_string.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tallyhive {
namespace {

// A desktop service that does not answer must not freeze the window for D-Bus's default 25 s.
constexpr int busTimeoutMs = 2000;


// toStdString gives UTF-8, which a Linux path keeps as its bytes unchanged.
std::filesystem::path fromQt(const QString& path) { return std::filesystem::path(path.toStdString()); }

// The type's name and its patterns, each also in upper case: some choosers match case by case.
PortalFileChooser::Filter portalFilterOf(const FileType& type) {
    PortalFileChooser::Filter filter{toQString(type.name), {}};
    for (const std::string& extension : type.extensions) {
        filter.patterns << QStringLiteral("*.") + toQString(extension);
        const QString upper = QStringLiteral("*.") + toQString(extension).toUpper();
        // An extension without letters has no second form: "mov" gives *.mov and *.MOV, "001" only
        // *.001.
        if (upper != filter.patterns.back()) filter.patterns << upper;
    }
    return filter;
}

// "Tallyhive session log (*.tallyhive *.TALLYHIVE)": some desktops' dialogs match case by case.
QString filterOf(const FileType& type) {
    const PortalFileChooser::Filter filter = portalFilterOf(type);
    return filter.name + QStringLiteral(" (") + filter.patterns.join(u' ') + QStringLiteral(")");
}

}  // namespace

// The given bus serves the portal alone; reveal() goes to the session bus whatever was passed
// here.
DesktopPorts::DesktopPorts(QDBusConnection bus) : portal_(std::move(bus)) {}

DesktopPorts::~DesktopPorts() = default;

QString DesktopPorts::startFolder() const {
    // Checked at each call, because the remembered folder may have been on a card that is no
    // longer mounted.
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
    // A documents folder that does not exist would land in the dialog as a proposed file name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

std::vector<std::filesystem::path> DesktopPorts::chooseLogs(const FileType& type, std::string_view prompt) {
    const std::optional<QStringList> asked = portal_.openFiles(toQString(prompt), portalFilterOf(type), startFolder());
    const QStringList chosen =
        asked ? *asked : QFileDialog::getOpenFileNames(nullptr, toQString(prompt), startFolder(), filterOf(type));
    std::vector<std::filesystem::path> out;
    for (const QString& file : chosen) out.push_back(fromQt(file));
    // An empty choice leaves the remembered folder as it was; with several files the first one
    // decides.
    if (!chosen.isEmpty()) lastFolder_ = QFileInfo(chosen.front()).absolutePath();
    return out;
}

std::optional<std::filesystem::path> DesktopPorts::chooseFolder(std::string_view prompt) {
    const std::optional<QStringList> asked = portal_.openFolder(toQString(prompt), startFolder());
    // value(0) of an empty list is an empty string, so an empty portal answer and a cancelled Qt
    // dialog both end in the check below.
    const QString folder = asked ? asked->value(0) : QFileDialog::getExistingDirectory(nullptr, toQString(prompt), startFolder());
    if (folder.isEmpty()) return std::nullopt;
    // For a folder this is its parent: after /media/A001 the next chooser opens in /media, where
    // the neighbouring folders are listed.
    lastFolder_ = QFileInfo(folder).absolutePath();
    return fromQt(folder);
}

std::optional<std::filesystem::path> DesktopPorts::chooseSaveLocation(const FileType& type, std::string_view name,
                                                                      std::string_view prompt) {
    const std::optional<QStringList> asked = portal_.saveFile(toQString(prompt), portalFilterOf(type), startFolder(), toQString(name));
    // The Qt dialog takes folder and name as one path, where the portal takes them apart.
    const QString proposed = QDir(startFolder()).filePath(toQString(name));
    const QString file = asked ? asked->value(0) : QFileDialog::getSaveFileName(nullptr, toQString(prompt), proposed, filterOf(type));
    if (file.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(file).absolutePath();
    return fromQt(file);
}

void DesktopPorts::reveal(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    if (manager.isValid()) {
        // Must come before the call, which blocks until the answer or the timeout.
        manager.setTimeout(busTimeoutMs);
        const QDBusMessage answer = manager.call(QStringLiteral("ShowItems"),
                                                 QStringList{QUrl::fromLocalFile(path).toString()}, QString());
        // An error or a timeout is no reply message, so control falls through to opening the
        // containing folder.
        if (answer.type() == QDBusMessage::ReplyMessage) return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace tallyhive
