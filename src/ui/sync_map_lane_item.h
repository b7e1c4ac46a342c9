#pragma once

#include <QQuickPaintedItem>
#include <QVariant>

#include <memory>

#include "chart/sync_map_chart.h"

namespace tallyhive {

using ChartHandle = std::shared_ptr<const SyncMapChart>;

// One lane of the sync map chart, drawn from the chart's own geometry (the same code draws the
// command line's SVG), so the window and the picture agree to the point. QML: `SyncMapLane`.
class SyncMapLaneItem : public QQuickPaintedItem {
    Q_OBJECT
    // A ChartHandle, as the desk presenter hands it out.
    Q_PROPERTY(QVariant chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(int lane READ lane WRITE setLane NOTIFY laneChanged)

public:
    explicit SyncMapLaneItem(QQuickItem* parent = nullptr);

    QVariant chart() const { return QVariant::fromValue(chart_); }
    void setChart(const QVariant& chart);
    int lane() const { return lane_; }
    void setLane(int lane);

    void paint(QPainter* painter) override;

signals:
    void chartChanged();
    void laneChanged();

private:
    ChartHandle chart_;
    int lane_ = 0;
};

}  // namespace tallyhive

Q_DECLARE_METATYPE(tallyhive::ChartHandle)
