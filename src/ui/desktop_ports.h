#pragma once

#include <QString>

#include "desk/dbus_keep_awake.h"
#include "desk/ports.h"
#include "ui/portal_file_chooser.h"

namespace tallyhive {

// The desk model's ports on a Linux desktop: the desktop's file chooser through the XDG desktop portal
// where one runs, else modal QFileDialogs; the file manager over D-Bus; and the sleep inhibitor of the
// desktop portal or the screen saver. Needs a QApplication; main thread.
class DesktopPorts : public DeskPorts {
public:
    // `bus`: where the desktop portal is looked for (the session bus in the application).
    explicit DesktopPorts(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DesktopPorts() override;

    std::vector<std::filesystem::path> chooseLogs(const FileType& type, std::string_view prompt) override;
    std::optional<std::filesystem::path> chooseFolder(std::string_view prompt) override;
    std::optional<std::filesystem::path> chooseSaveLocation(const FileType& type, std::string_view name,
                                                            std::string_view prompt) override;
    // org.freedesktop.FileManager1.ShowItems, else the folder opened as a URL.
    void reveal(const std::filesystem::path& file) override;
    // The desktop portal's or the screen saver's inhibitor (DBusKeepAwake); silent when neither answers.
    AwakeToken keepAwake(std::string_view reason) override { return awake_.keepAwake(reason); }
    void release(AwakeToken token) override { awake_.release(token); }

private:
    QString startFolder() const;

    QString lastFolder_;
    PortalFileChooser portal_;
    DBusKeepAwake awake_;
};

}  // namespace tallyhive
