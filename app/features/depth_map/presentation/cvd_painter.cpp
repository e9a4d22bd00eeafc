#include "features/depth_map/presentation/cvd_painter.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace depth_map {

namespace {

QColor cvdStripColour(quint32 argb, double opacity) {
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(float(opacity));
    return colour;
}

// A full history puts several points into each pixel column of the strip; a column's first, lowest,
// highest and last point draw the same 1-px line as all of them, at a fraction of the stroking cost.
std::vector<QPointF> cvdPerPixelColumn(const std::vector<QPointF> &points) {
    std::vector<QPointF> kept;
    kept.reserve(points.size() / 2);
    std::size_t begin = 0;
    while (begin < points.size()) {
        const double column = std::floor(points[begin].x());
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        while (end < points.size() && std::floor(points[end].x()) == column) {
            if (points[end].y() > points[low].y())
                low = end;
            if (points[end].y() < points[high].y())
                high = end;
            ++end;
        }
        const std::size_t last = end - 1;
        const std::size_t inOrder[] = {begin, std::min(low, high), std::max(low, high), last};
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || inOrder[k] != inOrder[k - 1])
                kept.push_back(points[inOrder[k]]);
        begin = end;
    }
    return kept;
}

// The area under a line of more points than the strip has pixel columns, one column at a time from
// the line's height at the column's middle. Filled as one path, a zigzag of thousands of full-height
// edges overflows the rasteriser's cell pool and takes it most of a second.
void cvdAreaByColumn(QPainter &painter, const std::vector<QPointF> &points, double h, const QColor &colour) {
    const double first = points.front().x();
    const double last = points.back().x();
    std::size_t i = 0;
    for (double c = std::floor(first); c <= last; ++c) {
        const double left = std::max(c, first);
        const double right = std::min(c + 1, last);
        if (!(right > left))
            continue;
        const double x = (left + right) / 2;
        while (i + 2 < points.size() && points[i + 1].x() < x)
            ++i;
        const QPointF &a = points[i];
        const QPointF &b = points[i + 1];
        const double dx = b.x() - a.x();
        const double y = dx > 0 ? a.y() + (b.y() - a.y()) * std::clamp((x - a.x()) / dx, 0.0, 1.0) : b.y();
        painter.fillRect(QRectF(left, y, right - left, h - y), colour);
    }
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

    std::vector<QPointF> points;
    points.reserve(visible.size());
    for (const PricePoint *point : visible)
        points.emplace_back(double(point->time - startMs) / double(windowMs) * w,
                            h - (point->value - minValue) / range * h);
    if (points.size() > 4 * std::size_t(w) + 4)
        points = cvdPerPixelColumn(points);

    QPainterPath line;
    line.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);

    // Zero counts as buying, as everywhere on the heat map.
    const quint32 argb = visible.back()->value >= 0 ? buyColour : sellColour;
    const QColor areaColour = cvdStripColour(argb, 0.06);
    if (points.size() > std::size_t(w)) {
        cvdAreaByColumn(painter, points, h, areaColour);
    } else {
        QPainterPath area;
        area.moveTo(points.front().x(), h);
        for (const QPointF &p : points)
            area.lineTo(p);
        area.lineTo(points.back().x(), h);
        area.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(areaColour);
        painter.drawPath(area);
    }
    QPen pen(cvdStripColour(argb, 0.6), 1);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

} // namespace depth_map
