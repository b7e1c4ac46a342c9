/*
 * Paints one lane of a shared chart at the item's current size: the setters store a value, signal
 * it and request a repaint, and paint() asks the chart for that lane's rectangles.
 */
#include "ui/sync_map_lane_item.h"

#include "ui/style.h"

#include <QPainter>

namespace tallyhive {

SyncMapLaneItem::SyncMapLaneItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Bars are placed to fractions of a point; smoothing keeps a 1.5-point bar from jumping a pixel.
    setAntialiasing(true);
}

void SyncMapLaneItem::setChart(const QVariant& chart) {
    ChartHandle next = chart.value<ChartHandle>();
    // Compares pointers, so a new chart object with equal data still repaints.
    if (next == chart_) return;
    chart_ = std::move(next);
    emit chartChanged();
    update();
}

void SyncMapLaneItem::setLane(int lane) {
    if (lane == lane_) return;
    lane_ = lane;
    emit laneChanged();
    update();
}

void SyncMapLaneItem::paint(QPainter* painter) {
    painter->fillRect(QRectF(0, 0, width(), height()), Style::laneFill());
    // Until a chart with this lane is set, just the background shows; with three lanes, index 3
    // stops here.
    if (!chart_ || lane_ < 0 || static_cast<size_t>(lane_) >= chart_->laneCount()) return;
    const SyncMapChart::Lane lane = chart_->lane(static_cast<size_t>(lane_), width(), height());
    for (const SyncMapChart::Rect& bar : lane.bars)
        painter->fillRect(QRectF(bar.x, bar.y, bar.width, bar.height), Style::ink());
    for (const SyncMapChart::Rect& bar : lane.heardBars)
        painter->fillRect(QRectF(bar.x, bar.y, bar.width, bar.height), Style::heard());
    for (const SyncMapChart::Rect& marker : lane.markers)
        painter->fillRect(QRectF(marker.x, marker.y, marker.width, marker.height), Style::recRed());
}

}  // namespace tallyhive
