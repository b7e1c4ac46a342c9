/*
 * Asks the desktop over D-Bus to stay awake and later withdraws the request. Whichever service
 * accepts gives back a handle, which is filed under a new token number; releasing that token looks
 * the handle up and sends the closing call that fits it.
 */
#include "desk/dbus_keep_awake.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

namespace tallyhive {
namespace {

// This limits each call, not the whole request: keepAwake() may make two, so services that never
// answer can hold it for about four seconds.
constexpr int busTimeoutMs = 2000;

// The inhibit flags of the desktop portal.
constexpr uint inhibitSuspend = 4;
// Sent together with suspend as 4 | 8 = 12.
constexpr uint inhibitIdle = 8;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString saverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DBusKeepAwake::DBusKeepAwake(QDBusConnection bus) : bus_(std::move(bus)) {}

// The loop ends even if the bus fails, because release() erases the entry before it makes its
// call.
DBusKeepAwake::~DBusKeepAwake() {
    while (!held_.empty()) release(AwakeToken{held_.begin()->first});
}

AwakeToken DBusKeepAwake::keepAwake(std::string_view reason) {
    Held held;
    if (bus_.isConnected()) {
        QDBusMessage inhibit = QDBusMessage::createMethodCall(
            portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        // No window to name: the portal then asks nobody and inhibits for the whole application.
        inhibit << QString() << (inhibitSuspend | inhibitIdle)
                << QVariantMap{{QStringLiteral("reason"), qt(reason)}};
        QDBusReply<QDBusObjectPath> request = bus_.call(inhibit, QDBus::Block, busTimeoutMs);
        // An error reply, a timeout or an empty path leaves portalRequest empty, and that is what
        // leads on to the screen saver.
        if (request.isValid() && !request.value().path().isEmpty())
            held.portalRequest = request.value().path();

        if (held.portalRequest.isEmpty()) {
            QDBusMessage saver = QDBusMessage::createMethodCall(saverService, saverPath, saverService,
                                                                QStringLiteral("Inhibit"));
            saver << qt(applicationName) << qt(reason);
            QDBusReply<uint> cookie = bus_.call(saver, QDBus::Block, busTimeoutMs);
            // Kept as an optional so that a cookie of 0 still counts as one to give back.
            if (cookie.isValid()) held.saverCookie = cookie.value();
        }
    }
    // A token is given out even when neither service accepted; its entry then has no handle.
    // Numbers count up from 1, so a released token does not match a later entry.
    const AwakeToken token{++lastToken_};
    held_[token.id] = held;
    return token;
}

void DBusKeepAwake::release(AwakeToken token) {
    auto found = held_.find(token.id);
    if (found == held_.end()) return;
    // Copied because erase() destroys the entry, while its handle is still needed for the call.
    const Held held = found->second;
    held_.erase(found);
    if (!held.portalRequest.isEmpty()) {
        // The portal represents each request as an object, so Close goes to the path it returned
        // and not to the portal's own.
        bus_.call(QDBusMessage::createMethodCall(portalService, held.portalRequest,
                                                 QStringLiteral("org.freedesktop.portal.Request"),
                                                 QStringLiteral("Close")),
                  QDBus::Block, busTimeoutMs);
    } else if (held.saverCookie) {
        QDBusMessage uninhibit = QDBusMessage::createMethodCall(saverService, saverPath, saverService,
                                                                QStringLiteral("UnInhibit"));
        uninhibit << *held.saverCookie;
        bus_.call(uninhibit, QDBus::Block, busTimeoutMs);
    }
}

}  // namespace tallyhive
