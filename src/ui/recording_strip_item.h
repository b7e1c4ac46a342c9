#pragma once

#include <QQuickPaintedItem>
#include <QVariant>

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

signals:
    void stripChanged();

private:
    RecordingStrip strip_;
};

}  // namespace tallyhive

Q_DECLARE_METATYPE(tallyhive::RecordingStrip)
