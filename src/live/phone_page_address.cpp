/*
 * Gathers this laptop's IPv4 addresses in up to two passes: first from the interfaces named in the
 * kernel's route table, then, if that gives none, from each running interface. chosen picks one
 * address from such a list and holds on to an earlier choice for as long as it is still listed.
 */
#include "live/phone_page_address.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

namespace tallyhive::PhonePageAddress {
namespace {

QStringList addressesOf(const QNetworkInterface& interface) {
    QStringList out;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
        const QHostAddress address = entry.ip();
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            out << address.toString();
    }
    return out;
}

bool isUsable(const QNetworkInterface& interface) {
    // An interface can be switched on and still have no connection, so being up is not enough.
    return interface.flags().testFlag(QNetworkInterface::IsUp) &&
           interface.flags().testFlag(QNetworkInterface::IsRunning) &&
           !interface.flags().testFlag(QNetworkInterface::IsLoopBack);
}

}  // namespace

QStringList defaultRouteInterfaces(const QString& routeTable) {
    QStringList out;
    const QStringList lines = routeTable.split(u'\n');
    // Columns: Iface Destination Gateway Flags ...; a default route has destination and mask 0.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].split(u'\t', Qt::SkipEmptyParts);
        // The mask is the eighth column, index 7; the empty piece after the last newline is passed
        // over here as well.
        if (columns.size() < 8) continue;
        const QString name = columns[0].trimmed();
        if (columns[1] == QStringLiteral("00000000") && columns[7].trimmed() == QStringLiteral("00000000") &&
            !out.contains(name))
            out << name;
    }
    return out;
}

QStringList candidates() {
    QStringList out;
    QFile table(QStringLiteral("/proc/net/route"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const QString& name : defaultRouteInterfaces(QString::fromLatin1(table.read(256 * 1024)))) {
            const QNetworkInterface interface = QNetworkInterface::interfaceFromName(name);
            if (interface.isValid() && isUsable(interface)) out << addressesOf(interface);
        }
    }
    // Also reached when a default route exists but its interface has no IPv4 address, as on a
    // network with IPv6 only.
    if (out.isEmpty()) {
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
            if (isUsable(interface)) out << addressesOf(interface);
    }
    out.removeDuplicates();
    if (out.isEmpty()) out << QStringLiteral("127.0.0.1");
    return out;
}

QString chosen(const QStringList& candidates, const QString& kept) {
    if (candidates.contains(kept)) return kept;
    return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace tallyhive::PhonePageAddress
