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

// The line's height at `x` on its segment from point `i` to the next.
double cvdHeightAt(const std::vector<QPointF> &points, std::size_t i, double x) {
    const QPointF &a = points[i];
    const QPointF &b = points[i + 1];
    const double dx = b.x() - a.x();
    return dx > 0 ? a.y() + (b.y() - a.y()) * std::clamp((x - a.x()) / dx, 0.0, 1.0) : b.y();
}

// A line of more points than the strip has pixel columns, and the area under it, one column at a time.
// The area reaches up to the line's height at the column's middle: filled as one path, a zigzag of
// thousands of full-height edges overflows the rasteriser's cell pool and takes it most of a second. The
// line spans from the highest to the lowest height it takes in the column (its points there and where it
// crosses the column's edges), half a pixel wider either way, as a 1-px line covers: stroked, each
// segment costs its own pixels, and a delta that swings over the whole strip from point to point (equal
// trades either way) drew some 400,000 pixels a frame. The columns do not overlap, so no pixel is drawn
// twice by either.
void cvdByColumn(QPainter &painter, const std::vector<QPointF> &points, double h, const QColor &areaColour,
                 const QColor &lineColour) {
    const double first = points.front().x();
    const double last = points.back().x();
    std::size_t i = 0; // the segment under the column's left edge
    for (double c = std::floor(first); c <= last; ++c) {
        const double left = std::max(c, first);
        const double right = std::min(c + 1, last);
        if (!(right > left))
            continue;
        while (i + 2 < points.size() && points[i + 1].x() <= left)
            ++i;
        std::size_t middle = i;
        const double x = (left + right) / 2;
        while (middle + 2 < points.size() && points[middle + 1].x() < x)
            ++middle;
        const double y = cvdHeightAt(points, middle, x);
        painter.fillRect(QRectF(left, y, right - left, h - y), areaColour);

        double top = cvdHeightAt(points, i, left);
        double bottom = top;
        std::size_t j = i;
        while (j + 2 < points.size() && points[j + 1].x() < right) {
            ++j;
            top = std::min(top, points[j].y());
            bottom = std::max(bottom, points[j].y());
        }
        const double end = cvdHeightAt(points, j, right);
        top = std::min(top, end);
        bottom = std::max(bottom, end);
        painter.fillRect(QRectF(left, top - 0.5, right - left, bottom - top + 1), lineColour);
        i = j;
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

    // Zero counts as buying, as everywhere on the heat map.
    const quint32 argb = visible.back()->value >= 0 ? buyColour : sellColour;
    const QColor areaColour = cvdStripColour(argb, 0.06);
    const QColor lineColour = cvdStripColour(argb, 0.6);
    if (points.size() > std::size_t(w)) {
        cvdByColumn(painter, points, h, areaColour, lineColour);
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
        QPainterPath line;
        line.moveTo(points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            line.lineTo(points[i]);
        QPen pen(lineColour, 1);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
    painter.restore();
}

} // namespace depth_map
