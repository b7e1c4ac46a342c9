#include "live/phone_page_address.h"

#include "os/lan_address.h"

namespace tallyhive::PhonePageAddress {
namespace {

QStringList toQStrings(const std::vector<std::string>& texts) {
    QStringList out;
    for (const std::string& text : texts) out << QString::fromStdString(text);
    return out;
}

}  // namespace

// The choice itself is the core's (LanAddress), so that the command line's link names the same
// address as the window's.
QStringList defaultRouteInterfaces(const QString& routeTable) {
    return toQStrings(LanAddress::defaultRouteInterfaces(routeTable.toStdString()));
}

QStringList candidates() {
    QStringList out = toQStrings(LanAddress::candidates());
    if (out.isEmpty()) out << QStringLiteral("127.0.0.1");
    return out;
}

QString chosen(const QStringList& candidates, const QString& kept) {
    std::vector<std::string> texts;
    for (const QString& candidate : candidates) texts.push_back(candidate.toStdString());
    return QString::fromStdString(LanAddress::chosen(texts, kept.toStdString()));
}

}  // namespace tallyhive::PhonePageAddress
