#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "desk/ports.h"

namespace tallyhive {

// Keeps a Linux desktop from idle sleep over D-Bus: the desktop portal's Inhibit (suspend and idle)
// when the portal answers, else the freedesktop screen saver's Inhibit. Failures are silent: the token
// then holds nothing and releasing it does nothing. Each call waits at most two seconds for the bus, so
// a service that hangs cannot freeze the window for long. Main thread; `bus` is read when called.
class DBusKeepAwake {
public:
    explicit DBusKeepAwake(QDBusConnection bus = QDBusConnection::sessionBus());
    // Whatever is still held goes back: an inhibitor left behind would outlive the session.
    ~DBusKeepAwake();
    DBusKeepAwake(const DBusKeepAwake&) = delete;
    DBusKeepAwake& operator=(const DBusKeepAwake&) = delete;

    AwakeToken keepAwake(std::string_view reason);
    // A token that is not held (or no longer) is ignored.
    void release(AwakeToken token);

    // The name the screen saver shows as the one inhibiting.
    static constexpr std::string_view applicationName = "Tallyhive Desk";

private:
    struct Held {
        QString portalRequest;            // the portal's request object; closing it ends the inhibit
        std::optional<uint> saverCookie;  // the screen saver's cookie
    };

    QDBusConnection bus_;
    uint64_t lastToken_ = 0;
    std::map<uint64_t, Held> held_;
};

}  // namespace tallyhive
