#include "ui/qr_image_provider.h"

#include "live/platform.h"

#include <QUrl>

namespace tallyhive {

QrImageProvider::QrImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage QrImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    // The requested size is ignored: the item scales the image itself, without smoothing.
    const QString text = QUrl::fromPercentEncoding(id.toUtf8());
    std::optional<QImage> image = Platform::qrCode(text);
    if (!image) return {};
    if (size) *size = image->size();
    return *image;
}

}  // namespace tallyhive
