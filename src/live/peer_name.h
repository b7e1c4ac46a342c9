#pragma once

#include <QString>

namespace tallyhive {

// The name a device shows on the peer link: the first 24 characters of its display name, "#", then the
// first 4 characters of its device id ("ANNA#1F0C"). Characters are what a reader sees as one
// (grapheme clusters), so an accented letter or an emoji is never cut in half.
QString peerDisplayName(const QString& displayName, const QString& deviceID);

// How a connected peer is listed: the first non-empty piece of its display name split at "#", so the
// device suffix is dropped; empty when there is no such piece.
QString connectedName(const QString& peerDisplayName);

}  // namespace tallyhive
