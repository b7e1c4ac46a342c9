#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tallyhive::Platform {

// The few services of the operating system that a live session needs. No state of their own: what they
// remember lives in the settings store (QSettings, "Tallyhive" / "Tallyhive Desk"). Any thread.

// This installation's identity, "deviceID": created on the first call as upper-case UUID text, stored,
// and returned unchanged from then on (also across restarts).
QString deviceID();

// The operator's name for this laptop, "operatorName"; empty when absent. Set by the user in the
// settings file; the application never writes it.
QString operatorName();

// The name the laptop shows to the phones: `operatorName` without blanks (spaces, tabs) at either end,
// in upper case; "LAPTOP" when that leaves nothing.
QString displayName();

// `text`'s UTF-8 bytes as a QR code, error correction level M, every module 12 × 12 pixels, black on
// white with the standard quiet zone of 4 modules, so the side is a multiple of 12. Scale it without
// smoothing (nearest neighbour) to keep the edges hard. Absent when no code can hold the text.
std::optional<QImage> qrCode(const QString& text);

}  // namespace tallyhive::Platform
