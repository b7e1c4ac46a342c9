/*
 * Builds a peer's name from up to 24 characters, "#" and up to 4 of the device id, counting
 * graphemes so that no visible character is split, and gets the part before "#" back.
 */
#include "live/peer_name.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace tallyhive {
namespace {

QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && graphemes.toNextBoundary() != -1) ++taken;
    if (taken < count) return text;
    return text.left(static_cast<int>(graphemes.position()));
}

}  // namespace

QString peerDisplayName(const QString& displayName, const QString& deviceID) {
    return firstCharacters(displayName, 24) + QLatin1Char('#') + firstCharacters(deviceID, 4);
}

QString connectedName(const QString& peerDisplayName) {
    // Empty pieces are skipped, so "#1234" gives "1234".
    const QStringList pieces = peerDisplayName.split(QLatin1Char('#'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.front();
}

}  // namespace tallyhive
