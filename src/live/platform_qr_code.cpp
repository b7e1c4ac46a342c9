#include "live/platform.h"

#include <qrencode.h>

#include <cstring>
#include <memory>

namespace tallyhive::Platform {
namespace {

constexpr int modulePixels = 12;
// ISO/IEC 18004 asks for 4 light modules around the symbol; libqrencode adds none and readers rely on it.
constexpr int quietModules = 4;

struct InputDeleter {
    void operator()(QRinput* input) const { QRinput_free(input); }
};
struct CodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<QImage> qrCode(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Far beyond any symbol's capacity (2331 bytes at level M), and it keeps the length within an int.
    if (bytes.size() > 65536) return std::nullopt;
    std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, QR_ECLEVEL_M));
    if (!input) return std::nullopt;
    // An empty input still encodes (a version 1 symbol holding no data); appending zero bytes is refused.
    if (!bytes.isEmpty() && QRinput_append(input.get(), QR_MODE_8, static_cast<int>(bytes.size()),
                                           reinterpret_cast<const unsigned char*>(bytes.constData())) != 0)
        return std::nullopt;
    std::unique_ptr<QRcode, CodeDeleter> code(QRcode_encodeInput(input.get()));
    if (!code || code->width <= 0) return std::nullopt;

    const int modules = code->width + 2 * quietModules;
    const int side = modules * modulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    if (image.isNull()) return std::nullopt;
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        const unsigned char* row = code->data + static_cast<ptrdiff_t>(y) * code->width;
        for (int py = 0; py < modulePixels; ++py) {
            uchar* line = image.scanLine((y + quietModules) * modulePixels + py);
            for (int x = 0; x < code->width; ++x)
                if (row[x] & 1)  // bit 0 is the module's colour, the others are libqrencode's bookkeeping
                    std::memset(line + (x + quietModules) * modulePixels, 0, modulePixels);
        }
    }
    return image;
}

}  // namespace tallyhive::Platform
