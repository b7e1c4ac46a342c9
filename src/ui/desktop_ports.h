#pragma once

#include <QString>

#include <map>

#include "desk/ports.h"

namespace tallyhive {

// The desk model's ports on a Linux desktop: modal QFileDialogs (the desktop's own dialogs where the
// platform theme offers them), the file manager over D-Bus, and the sleep inhibitor of the desktop
// portal or the screen saver. Needs a QApplication; main thread.
class DesktopPorts : public DeskPorts {
public:
    DesktopPorts();
    ~DesktopPorts() override;

    std::vector<std::filesystem::path> chooseLogs(const FileType& type, std::string_view prompt) override;
    std::optional<std::filesystem::path> chooseFolder(std::string_view prompt) override;
    std::optional<std::filesystem::path> chooseSaveLocation(const FileType& type, std::string_view name,
                                                            std::string_view prompt) override;
    // org.freedesktop.FileManager1.ShowItems, else the folder opened as a URL.
    void reveal(const std::filesystem::path& file) override;
    // org.freedesktop.portal.Inhibit (idle and suspend), else org.freedesktop.ScreenSaver.Inhibit.
    // Silent when neither answers: the token is then released as a no-op.
    AwakeToken keepAwake(std::string_view reason) override;
    void release(AwakeToken token) override;

private:
    struct Held {
        QString portalRequest;  // object path of the portal's inhibit request
        uint screenSaverCookie = 0;
    };
    QString startFolder() const;

    QString lastFolder_;
    uint64_t lastToken_ = 0;
    std::map<uint64_t, Held> held_;
};

}  // namespace tallyhive
