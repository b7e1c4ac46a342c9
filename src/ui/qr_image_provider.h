#pragma once

#include <QQuickImageProvider>

namespace tallyhive {

// "image://qr/<percent-encoded text>": the text as a QR image (Platform::qrCode). Shown without
// smoothing; an empty image when no code can hold the text.
class QrImageProvider : public QQuickImageProvider {
public:
    QrImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tallyhive
