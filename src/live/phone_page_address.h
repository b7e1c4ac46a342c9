#pragma once

#include <QString>
#include <QStringList>

namespace tallyhive {

// Where the phones reach this laptop, as LanAddress (os/lan_address.h) chooses it, in Qt's types:
// the IPv4 addresses of the interfaces that carry a default route (the network the phones share),
// or of every interface that is up when there is none, or the loopback address when there is no
// network at all. Any thread.
namespace PhonePageAddress {

// In the order of the interfaces; never empty.
QStringList candidates();
// `kept` when it is among `candidates`, their first otherwise.
QString chosen(const QStringList& candidates, const QString& kept);
// The interfaces named as carrying a default route by the text of /proc/net/route.
QStringList defaultRouteInterfaces(const QString& routeTable);

}  // namespace PhonePageAddress
}  // namespace tallyhive
