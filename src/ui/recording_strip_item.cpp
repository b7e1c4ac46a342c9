/*
 * Paints a recording strip and limits how often it is repainted. A new strip or a new size leads
 * to redrawIfMoved, which compares rounded shapes with those of the last requested redraw and asks
 * for a repaint only when they differ. Painting then works from the strip itself.
 */
#include "ui/recording_strip_item.h"

#include "ui/style.h"

#include <QPainter>

#include <cmath>

namespace tallyhive {

// Shapes can start and end between pixels, and a scan is 1.5 wide, so their edges are blended.
RecordingStripItem::RecordingStripItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RecordingStripItem::setStrip(const QVariant& strip) {
    // A variant that holds no RecordingStrip and cannot be converted yields a default one, which
    // draws only the grey ground.
    RecordingStrip next = strip.value<RecordingStrip>();
    if (next == strip_) return;
    strip_ = std::move(next);
    emit stripChanged();
    redrawIfMoved();
}

void RecordingStripItem::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    // The shapes depend on the item's size and not on where it sits, so a mere move is ignored.
    if (now.size() != before.size()) redrawIfMoved();
}

void RecordingStripItem::redrawIfMoved() {
    // Snapped to a quarter of a point: finer than any screen shows, coarse enough to ignore drift.
    std::vector<RecordingStrip::Shape> shapes = strip_.shapes(width());
    for (RecordingStrip::Shape& shape : shapes) {
        // An x of 10.1 becomes 10 and 10.13 becomes 10.25.
        shape.x = std::round(shape.x * 4) / 4;
        shape.width = std::round(shape.width * 4) / 4;
    }
    if (shapes == drawn_) return;
    drawn_ = std::move(shapes);
    update();
}

void RecordingStripItem::paint(QPainter* painter) {
    const double h = height();
    painter->fillRect(QRectF(0, 0, width(), h), Style::grey(0.9));
    // Computed afresh and unrounded; `drawn_` serves only the comparison. Later shapes cover
    // earlier ones, so markers end up on top.
    for (const RecordingStrip::Shape& shape : strip_.shapes(width())) {
        QColor fill;
        switch (shape.fill) {
        case RecordingStrip::Shape::Fill::open: fill = Style::recRed(); break;
        case RecordingStrip::Shape::Fill::finished: fill = Style::ink(); break;
        case RecordingStrip::Shape::Fill::scan: fill = Style::grey(0.55); break;
        case RecordingStrip::Shape::Fill::marker: fill = Style::recRed(); break;
        }
        painter->fillRect(QRectF(shape.x, 0, shape.width, h), fill);
    }
}

}  // namespace tallyhive
