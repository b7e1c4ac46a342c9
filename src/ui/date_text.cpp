#include "ui/date_text.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace tallyhive {

QString dateText(double t, const TimeZone& zone) {
    // QDateTime holds milliseconds in 64 bits; a log may carry any double.
    if (!std::isfinite(t) || std::abs(t) > 1e14) return {};
    const auto offset = static_cast<int>(zone.offsetAt(t));
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(t * 1000)), Qt::OffsetFromUTC, offset);
    return QLocale().toString(at, QStringLiteral("d MMM yyyy / HH:mm")).toUpper();
}

}  // namespace tallyhive
