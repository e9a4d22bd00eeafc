#include "features/depth_map/presentation/cvd_painter.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <vector>

namespace depth_map {

namespace {

QColor cvdStripColour(quint32 argb, double opacity) {
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

CvdPainter::CvdPainter(const CappedList<PricePoint> &history, DepthMapView view) : _history(history), _view(view) {}

void CvdPainter::paint(QPainter &painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    const qint64 windowMs = _view.windowMs();
    if (_history.size() < 2 || windowMs <= 0 || !(w > 0) || !(h > 0))
        return;

    const qint64 startMs = _view.timeStart;
    const qint64 endMs = _view.timeEnd;
    std::vector<const PricePoint *> visible;
    double minValue = 0;
    double maxValue = 0;
    for (const PricePoint &point : _history) {
        if (point.time < startMs || point.time > endMs)
            continue;
        if (visible.empty()) {
            minValue = maxValue = point.value;
        } else {
            minValue = std::min(minValue, point.value);
            maxValue = std::max(maxValue, point.value);
        }
        visible.push_back(&point);
    }
    const double range = maxValue - minValue;
    if (visible.size() < 2 || !(range > 0))
        return;

    painter.save();
    painter.setClipRect(QRectF(0, 0, w, h));
    painter.setRenderHint(QPainter::Antialiasing);

    if (minValue < 0 && maxValue > 0) {
        const double zeroY = h - (0 - minValue) / range * h;
        painter.setPen(QPen(QColor::fromRgba(0x15FFFFFF), 0.5));
        painter.drawLine(QLineF(0, zeroY, w, zeroY));
    }

    QPainterPath line;
    QPainterPath area;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const QPointF at(double(visible[i]->time - startMs) / double(windowMs) * w,
                         h - (visible[i]->value - minValue) / range * h);
        if (i == 0) {
            line.moveTo(at);
            area.moveTo(at.x(), h);
        }
        if (i > 0)
            line.lineTo(at);
        area.lineTo(at);
        if (i + 1 == visible.size())
            area.lineTo(at.x(), h);
    }
    area.closeSubpath();

    // Zero counts as buying, as everywhere on the heat map.
    const quint32 argb = visible.back()->value >= 0 ? buyColour : sellColour;
    painter.setPen(Qt::NoPen);
    painter.setBrush(cvdStripColour(argb, 0.06));
    painter.drawPath(area);
    QPen pen(cvdStripColour(argb, 0.6), 1);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

} // namespace depth_map
