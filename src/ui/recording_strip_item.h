#pragma once

#include <QQuickPaintedItem>
#include <QVariant>

#include <vector>

#include "ui/presenters/recording_strip.h"

namespace tallyhive {

// A camera's recording strip in the live view, drawn from RecordingStrip's geometry. QML:
// `RecordingStripView`.
class RecordingStripItem : public QQuickPaintedItem {
    Q_OBJECT
    // A RecordingStrip value.
    Q_PROPERTY(QVariant strip READ strip WRITE setStrip NOTIFY stripChanged)

public:
    explicit RecordingStripItem(QQuickItem* parent = nullptr);

    QVariant strip() const { return QVariant::fromValue(strip_); }
    void setStrip(const QVariant& strip);

    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;

signals:
    void stripChanged();

private:
    // Redraws only when what the strip shows moves by a visible amount: ten rebuilds a second of a
    // long session mostly move nothing on screen.
    void redrawIfMoved();

    RecordingStrip strip_;
    std::vector<RecordingStrip::Shape> drawn_;
};

}  // namespace tallyhive

Q_DECLARE_METATYPE(tallyhive::RecordingStrip)
