#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallyhive {

// The desktop's own file chooser through the XDG desktop portal (org.freedesktop.portal.FileChooser),
// the dialog a GNOME or KDE user meets in every other application. Each call waits, modally, for the
// user's answer. Main thread.
class PortalFileChooser {
public:
    // A file type the chooser offers: its name and patterns ("*.tallyhive").
    struct Filter {
        QString name;
        QStringList patterns;
    };

    // Talks to the portal on `bus` (the session bus in the application).
    explicit PortalFileChooser(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether a portal runs, or can be started, on the bus.
    bool available() const;

    // The chosen files or folder as local paths: empty when the user cancelled, absent when the portal
    // could not be asked or gave no answer (then Qt's own dialog serves).
    std::optional<QStringList> openFiles(const QString& title, const Filter& filter, const QString& folder);
    std::optional<QStringList> openFolder(const QString& title, const QString& folder);
    std::optional<QStringList> saveFile(const QString& title, const Filter& filter, const QString& folder,
                                        const QString& name);

private:
    std::optional<QStringList> ask(const QString& method, const QString& title, QVariantMap options);

    QDBusConnection bus_;
};

}  // namespace tallyhive
