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

std::filesystem::path fromQt(const QString& path) { return std::filesystem::path(path.toStdString()); }

// "Tallyhive session log (*.tallyhive *.TALLYHIVE)": some desktops' dialogs match case by case.
QString filterOf(const FileType& type) {
    QStringList patterns;
    for (const std::string& extension : type.extensions) {
        patterns << QStringLiteral("*.") + toQString(extension);
        const QString upper = QStringLiteral("*.") + toQString(extension).toUpper();
        if (upper != patterns.back()) patterns << upper;
    }
    return toQString(type.name) + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
}

}  // namespace

DesktopPorts::DesktopPorts() = default;

DesktopPorts::~DesktopPorts() = default;

QString DesktopPorts::startFolder() const {
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
    // A documents folder that does not exist would land in the dialog as a proposed file name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

std::vector<std::filesystem::path> DesktopPorts::chooseLogs(const FileType& type, std::string_view prompt) {
    const QStringList chosen = QFileDialog::getOpenFileNames(nullptr, toQString(prompt), startFolder(), filterOf(type));
    std::vector<std::filesystem::path> out;
    for (const QString& file : chosen) out.push_back(fromQt(file));
    if (!chosen.isEmpty()) lastFolder_ = QFileInfo(chosen.front()).absolutePath();
    return out;
}

std::optional<std::filesystem::path> DesktopPorts::chooseFolder(std::string_view prompt) {
    const QString folder = QFileDialog::getExistingDirectory(nullptr, toQString(prompt), startFolder());
    if (folder.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(folder).absolutePath();
    return fromQt(folder);
}

std::optional<std::filesystem::path> DesktopPorts::chooseSaveLocation(const FileType& type, std::string_view name,
                                                                      std::string_view prompt) {
    const QString proposed = QDir(startFolder()).filePath(toQString(name));
    const QString file = QFileDialog::getSaveFileName(nullptr, toQString(prompt), proposed, filterOf(type));
    if (file.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(file).absolutePath();
    return fromQt(file);
}

void DesktopPorts::reveal(const std::filesystem::path& file) {
    const QString path = QString::fromStdString(file.string());
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    if (manager.isValid()) {
        manager.setTimeout(busTimeoutMs);
        const QDBusMessage answer = manager.call(QStringLiteral("ShowItems"),
                                                 QStringList{QUrl::fromLocalFile(path).toString()}, QString());
        if (answer.type() == QDBusMessage::ReplyMessage) return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace tallyhive
