#include "live/platform.h"

#include "session/uuid.h"

#include <QSettings>

#include <mutex>

namespace tallyhive::Platform {
namespace {

QSettings settingsStore() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

// Blanks in the sense of "white space other than line breaks": the space separators and the tab.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

QString deviceID() {
    // Two first calls at once must not each make an identity.
    static std::mutex creating;
    std::lock_guard lock(creating);
    QSettings settings = settingsStore();
    QString id = settings.value(QStringLiteral("deviceID")).toString();
    // An empty stored value counts as absent: an empty identity would match no session as ours.
    if (id.isEmpty()) {
        id = QString::fromStdString(Uuid::random().string());
        settings.setValue(QStringLiteral("deviceID"), id);
    }
    return id;
}

QString operatorName() { return settingsStore().value(QStringLiteral("operatorName")).toString(); }

QString displayName() {
    QString name = operatorName();
    qsizetype first = 0, end = name.size();
    while (first < end && isBlank(name[first])) ++first;
    while (end > first && isBlank(name[end - 1])) --end;
    if (first == end) return QStringLiteral("LAPTOP");
    return name.mid(first, end - first).toUpper();
}

}  // namespace tallyhive::Platform
