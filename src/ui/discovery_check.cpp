/*
 * Follows the Avahi daemon on the system bus. The watcher only prompts look(), which asks the bus
 * afresh and signals when the result differs from state_.
 */
#include "ui/discovery_check.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace tallyhive {
namespace {

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");

}  // namespace

DiscoveryCheck::DiscoveryCheck(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        watcher_ = new QDBusServiceWatcher(avahiService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DiscoveryCheck::look);
    }
    // Nobody can be connected yet, so whoever creates the check has to read state() for the first
    // result.
    look();
}

void DiscoveryCheck::look() {
    QDBusConnection bus = QDBusConnection::systemBus();
    Discovery now = Discovery::noSystemBus;
    // A failed query yields false and so counts as no daemon.
    if (bus.isConnected() && bus.interface())
        now = bus.interface()->isServiceRegistered(avahiService).value() ? Discovery::available : Discovery::noAvahi;
    if (now == state_) return;
    state_ = now;
    emit changed(state_);
}

}  // namespace tallyhive
