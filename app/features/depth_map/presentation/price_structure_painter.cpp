#include "features/depth_map/presentation/price_structure_painter.h"

#include "features/depth_map/presentation/direct_blend.h"
#include "features/depth_map/presentation/panel_parts.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace depth_map {

namespace {

const QColor structureTrail = QColor::fromRgba(0xFF00DDFF);
const QColor structureVwap = QColor::fromRgba(0xFFFFCC00);
const QColor structureVwapLabel = QColor::fromRgba(0x66FFCC00);
const QColor structureHigh = QColor::fromRgba(0xFF00CC88);
const QColor structureLow = QColor::fromRgba(0xFFEE5544);
const QColor structureZone = QColor::fromRgba(0xFFAABBFF);
const QColor structureBreakUp = QColor::fromRgba(0xFF00DD66);
const QColor structureBreakDown = QColor::fromRgba(0xFFFF2233);

constexpr std::size_t structureMinZoneCandles = 10;
constexpr double structureMaxZoneRatio = 0.0015;

// Rounded ends; the joins stay bevelled: points of the decimated lines lie a pixel or two apart, where
// round joins look the same and cost the trail's glow twice the time.
QPen structureRoundPen(const QColor &colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

QFont structureFont(int weight, double letterSpacing = 0) {
    QFont font;
    font.setPixelSize(7);
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// A label with its left edge at `left` and its bottom 2 px above `lineY`; a `right` edge instead keeps
// that edge 4 px inside it.
void structureLabel(QPainter &painter, const QString &text, const QFont &font, const QColor &colour,
                    std::optional<double> left, double right, double lineY) {
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(text);
    const double x = left ? *left : right - width - 4;
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(x, lineY - metrics.height() - 2, width + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QPainterPath structurePath(const std::vector<QPointF> &points) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// A pixel index for a coordinate far off the image too (a price far outside the range maps far away).
int structurePixel(double v) {
    return int(std::clamp(v, -1e9, 1e9));
}

} // namespace

// The wide lines straight into the painter's image: the painter's stroker spends several milliseconds a
// frame on the trail's glow of some 800 jagged points. A pixel's coverage is that of the nearest segment
// (the line as one shape, with round ends and joins, never laid twice where it crosses itself), taken
// from the distance of the pixel's centre, and the line's colour is blended source-over inside `clip`.
class StructureLineBlender final {
public:
    // Null when the painter cannot be bypassed (another device or format, a transform, a clip of the
    // caller's other than a rectangle, a scaled image).
    static std::optional<StructureLineBlender> of(QPainter &painter, const QRectF &clip) {
        QImage *image = direct_blend::imageOf(painter, true);
        if (!image || !direct_blend::rectangularClip(painter))
            return std::nullopt;
        return StructureLineBlender(
            image, direct_blend::pixelsCentredIn(clip, *image).intersected(direct_blend::callerClip(painter, *image)));
    }

    void stroke(const std::vector<QPointF> &points, double width, QRgb rgb, double opacity) {
        if (points.size() < 2)
            return;
        const double half = width / 2;
        const double reach = half + 0.5;
        double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
        for (const QPointF &p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const QRect area = QRect(QPoint(std::max(structurePixel(std::floor(left - reach)), _bounds.left()),
                                        std::max(structurePixel(std::floor(top - reach)), _bounds.top())),
                                 QPoint(std::min(structurePixel(std::ceil(right + reach)), _bounds.right()),
                                        std::min(structurePixel(std::ceil(bottom + reach)), _bounds.bottom())));
        if (area.isEmpty())
            return;
        // The mask is laid out as the image's pixels down to the clip's last row, so that a mask index is
        // a pixel's index too; it is all zero between strokes: each stroke clears what it set.
        const std::size_t cells = maskRow() * std::size_t(_bounds.bottom() + 1);
        if (_mask.size() < cells)
            _mask.resize(cells, 0);
        _touched.clear();
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            coverSegment(area, points[i], points[i + 1], half);

        // Only the pixels the line covers: its bounding box is mostly empty.
        const double alpha = std::clamp(opacity, 0.0, 1.0);
        auto *pixels = reinterpret_cast<quint32 *>(_bits);
        // The touched pixels lie row over row along the line, each row's far from the last's: they are
        // asked for ahead of their blends.
        constexpr std::size_t ahead = 16;
        const std::size_t count = _touched.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + ahead < count)
                __builtin_prefetch(pixels + _touched[i + ahead], 1);
            const std::size_t index = _touched[i];
            const quint32 a = quint32(_mask[index] * alpha + 0.5);
            _mask[index] = 0;
            if (a == 0)
                continue;
            quint32 &pixel = pixels[index];
            pixel = direct_blend::premultiplied(rgb, a) + direct_blend::byteMul(pixel, 255 - a);
        }
    }

    // An antialiased box as the painter draws it: the fill at `fillOpacity`, then the outline of `penWidth`
    // (a band half of it either side of the edge) at `penOpacity`. A tall box otherwise goes through the
    // painter's thread pool.
    void fillBox(const QRectF &box, QRgb rgb, double fillOpacity, double penWidth, double penOpacity) const {
        const double half = penWidth / 2;
        direct_blend::fillCovered(_bits, _stride, _bounds, box, {}, rgb, fillOpacity);
        direct_blend::fillCovered(_bits, _stride, _bounds, box.adjusted(-half, -half, half, half),
                                  box.adjusted(half, half, -half, -half), rgb, penOpacity);
    }

private:
    // The mask's row length: the image's, in pixels.
    std::size_t maskRow() const { return std::size_t(_stride) / sizeof(quint32); }

    StructureLineBlender(QImage *image, QRect bounds)
        : _bits(image->bits())
        , _stride(image->bytesPerLine())
        , _bounds(bounds)
        , _mask(scratch().mask)
        , _touched(scratch().touched) {}

    // Kept from frame to frame, so that a frame allocates nothing once the sizes settle.
    struct Scratch {
        std::vector<quint8> mask;
        std::vector<std::size_t> touched;
    };
    static Scratch &scratch() {
        thread_local Scratch buffers;
        return buffers;
    }

    // Raises the mask to this segment's coverage around it.
    void coverSegment(const QRect &area, QPointF a, QPointF b, double half) {
        const double reach = half + 0.5;
        const int x1 = std::max(structurePixel(std::floor(std::min(a.x(), b.x()) - reach)), area.left());
        const int x2 = std::min(structurePixel(std::ceil(std::max(a.x(), b.x()) + reach)), area.right());
        const int y1 = std::max(structurePixel(std::floor(std::min(a.y(), b.y()) - reach)), area.top());
        const int y2 = std::min(structurePixel(std::ceil(std::max(a.y(), b.y()) + reach)), area.bottom());
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length2 = dx * dx + dy * dy;
        // A product and a min/max pair rather than a division and branches: the pixel loop is the
        // trail's whole cost.
        const double inverseLength2 = length2 > 0 ? 1 / length2 : 0;
        for (int y = y1; y <= y2; ++y) {
            quint8 *row = _mask.data() + std::size_t(y) * maskRow();
            const double py = y + 0.5 - a.y();
            for (int x = x1; x <= x2; ++x) {
                const double px = x + 0.5 - a.x();
                const double t = std::min(std::max((px * dx + py * dy) * inverseLength2, 0.0), 1.0);
                const double ex = px - t * dx;
                const double ey = py - t * dy;
                const double d2 = ex * ex + ey * ey;
                if (d2 >= reach * reach)
                    continue;
                const double d = std::sqrt(d2);
                const quint8 coverage = quint8(direct_blend::overlap(d - 0.5, d + 0.5, -half, half) * 255 + 0.5);
                quint8 &m = row[x];
                if (m == 0 && coverage != 0)
                    _touched.push_back(std::size_t(&m - _mask.data()));
                m = std::max(m, coverage);
            }
        }
    }

    uchar *_bits;
    qsizetype _stride;
    QRect _bounds;
    std::vector<quint8> &_mask;
    std::vector<std::size_t> &_touched; // indices into _mask, each once
};

PriceStructurePainter::PriceStructurePainter(const CappedList<PricePoint> &priceHistory,
                                             const CappedList<PricePoint> &vwapHistory,
                                             const std::vector<OhlcCandle> &candles, double highestPrice,
                                             double lowestPrice, DepthMapView view, bool candlesShown)
    : _priceHistory(priceHistory)
    , _vwapHistory(vwapHistory)
    , _candles(candles)
    , _highestPrice(highestPrice)
    , _lowestPrice(lowestPrice)
    , _view(view)
    , _candlesShown(candlesShown) {}

std::vector<QPointF> PriceStructurePainter::linePoints(const CappedList<PricePoint> &points, const DepthMapView &view,
                                                       double w, double h) {
    std::vector<QPointF> kept;
    const qint64 runMs = std::max<qint64>(qint64(2 * double(view.windowMs()) / w), 1);
    // The window's points lie in one run of the list, oldest first.
    std::size_t i = std::size_t(std::lower_bound(points.begin(), points.end(), view.timeStart,
                                                 [](const PricePoint &p, qint64 t) { return p.time < t; }) -
                                points.begin());
    qint64 lastRun = std::numeric_limits<qint64>::min();
    std::size_t newest = points.size();
    for (; i < points.size(); ++i) {
        const PricePoint &point = points[i];
        if (point.time > view.timeEnd)
            break;
        if (!std::isfinite(point.value))
            continue;
        newest = i;
        const qint64 run = point.time / runMs - (point.time % runMs < 0 ? 1 : 0);
        if (run == lastRun)
            continue;
        lastRun = run;
        kept.emplace_back(view.timeToX(point.time, w), view.priceToY(point.value, h));
    }
    if (newest < points.size()) {
        const QPointF last(view.timeToX(points[newest].time, w), view.priceToY(points[newest].value, h));
        if (kept.empty() || kept.back() != last)
            kept.push_back(last);
    }
    return kept;
}

std::size_t PriceStructurePainter::decimationStep(std::size_t count, std::size_t perPoints) {
    return std::max<std::size_t>(count / perPoints, 1);
}

std::vector<PriceStructurePainter::Zone> PriceStructurePainter::findZones(const std::vector<OhlcCandle> &candles) {
    std::vector<Zone> zones;
    const std::size_t n = candles.size();
    if (n < structureMinZoneCandles + 2)
        return zones;
    std::size_t i = 0;
    while (i < n - structureMinZoneCandles) {
        double hi = candles[i].high;
        double lo = candles[i].low;
        std::size_t j = i;
        while (j + 1 < n) {
            const double newHi = std::max(hi, candles[j + 1].high);
            const double newLo = std::min(lo, candles[j + 1].low);
            const double mid = (newHi + newLo) / 2;
            if (!(mid > 0) || !((newHi - newLo) / mid <= structureMaxZoneRatio))
                break;
            ++j;
            hi = newHi;
            lo = newLo;
        }
        if (j - i + 1 < structureMinZoneCandles) {
            ++i;
            continue;
        }
        zones.push_back({i, j, hi, lo});
        i = j + 1;
    }
    return zones;
}

void PriceStructurePainter::paint(QPainter &painter, QSizeF size) const {
    const QRectF plot = chartPlotRect(size, _view.volumeBandHeight);
    const double w = plot.width();
    const double h = plot.height();
    if (!(w > 0) || !(h > 0) || !(_view.priceMax - _view.priceMin > 0) || _view.windowMs() <= 0)
        return;
    std::optional<StructureLineBlender> blender = StructureLineBlender::of(painter, plot);
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool moving = _parts != Parts::fixed;
    const bool fixed = _parts != Parts::moving;
    if (moving)
        drawPriceTrail(painter, w, h, blender ? &*blender : nullptr);
    if (moving)
        drawVwap(painter, w, h, blender ? &*blender : nullptr);
    if (fixed)
        drawVwapLabel(painter, w, h);
    if (fixed)
        drawSessionLevels(painter, w, h);
    if (moving)
        drawRangeZones(painter, w, h, blender ? &*blender : nullptr);
    painter.restore();
}

void PriceStructurePainter::drawPriceTrail(QPainter &painter, double w, double h, StructureLineBlender *blender) const {
    if (_priceHistory.size() < 2)
        return;
    const std::vector<QPointF> points = linePoints(_priceHistory, _view, w, h);
    if (points.size() < 2)
        return;
    const double glowOpacity = _candlesShown ? 0.03 : 0.1;
    const double coreOpacity = _candlesShown ? 0.12 : 0.9;
    const double coreWidth = _candlesShown ? 0.8 : 1.5;
    if (blender) {
        blender->stroke(points, 4, structureTrail.rgb(), glowOpacity);
        blender->stroke(points, coreWidth, QColor(Qt::white).rgb(), coreOpacity);
        return;
    }
    const QPainterPath path = structurePath(points);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(structureRoundPen(atOpacity(structureTrail, glowOpacity), 4));
    painter.drawPath(path);
    painter.setPen(structureRoundPen(atOpacity(Qt::white, coreOpacity), coreWidth));
    painter.drawPath(path);
}

void PriceStructurePainter::drawVwap(QPainter &painter, double w, double h, StructureLineBlender *blender) const {
    if (_vwapHistory.size() < 2)
        return;
    const std::vector<QPointF> points = linePoints(_vwapHistory, _view, w, h);
    if (points.empty())
        return;
    if (blender) {
        blender->stroke(points, 1.2, structureVwap.rgb(), 0.4);
    } else if (points.size() >= 2) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(structureRoundPen(atOpacity(structureVwap, 0.4), 1.2));
        painter.drawPath(structurePath(points));
    }
}

void PriceStructurePainter::drawVwapLabel(QPainter &painter, double w, double h) const {
    if (_vwapHistory.size() < 2)
        return;
    // The label sits at the latest VWAP, visible or not, so it always names the current value.
    const double last = _vwapHistory.back().value;
    if (!(last >= _view.priceMin && last <= _view.priceMax))
        return;
    structureLabel(painter, QStringLiteral("VWAP"), structureFont(600), structureVwapLabel, std::nullopt, w,
                   _view.priceToY(last, h));
}

void PriceStructurePainter::drawSessionLevels(QPainter &painter, double w, double h) const {
    // The chart passes 0 for a lowest price still unknown; NaN fails every test here too.
    if (!(_highestPrice > 0) || !(_lowestPrice > 0) || !(_highestPrice > _lowestPrice))
        return;
    drawDashedLevel(painter, w, h, structureHigh, QStringLiteral("HI"), _highestPrice);
    drawDashedLevel(painter, w, h, structureLow, QStringLiteral("LO"), _lowestPrice);
}

void PriceStructurePainter::drawDashedLevel(QPainter &painter, double w, double h, const QColor &colour,
                                            const QString &label, double price) const {
    if (price < _view.priceMin || price > _view.priceMax)
        return;
    const double y = _view.priceToY(price, h);
    std::vector<QLineF> dashes;
    dashes.reserve(std::size_t(w / 10) + 1);
    for (double x = 0; x < w; x += 10)
        dashes.emplace_back(x, y, std::min(x + 6, w), y);
    painter.setPen(QPen(atOpacity(colour, 0.22), 0.7));
    painter.drawLines(dashes.data(), int(dashes.size()));
    structureLabel(painter, label, structureFont(700, 0.5), atOpacity(colour, 0.35), 4.0, w, y);
}

void PriceStructurePainter::drawRangeZones(QPainter &painter, double w, double h, StructureLineBlender *blender) const {
    const std::vector<Zone> zones = findZones(_candles);
    const std::size_t n = _candles.size();
    for (const Zone &zone : zones) {
        if (_candles[zone.last].time < _view.timeStart || _candles[zone.first].time > _view.timeEnd)
            continue;
        const double x1 = std::clamp(_view.timeToX(_candles[zone.first].time, w), 0.0, w);
        const double x2 = std::clamp(_view.timeToX(_candles[zone.last].time, w), 0.0, w);
        if (!(x2 > x1 + 2))
            continue;
        const double yTop = _view.priceToY(zone.high, h);
        const double yBottom = _view.priceToY(zone.low, h);
        const QRectF box(QPointF(x1, yTop), QPointF(x2, yBottom));
        if (blender && box.height() >= 0) {
            blender->fillBox(box, structureZone.rgb(), 0.04, 0.5, 0.08);
        } else {
            painter.setPen(QPen(atOpacity(structureZone, 0.08), 0.5));
            painter.setBrush(atOpacity(structureZone, 0.04));
            painter.drawRect(box);
            painter.setBrush(Qt::NoBrush);
        }

        // A breakout needs a traded price: without one there is nothing to compare the zone with
        // (taken as 0 it would always read as a break downwards).
        if (zone.last + 3 < n || _priceHistory.empty())
            continue;
        const double lastPrice = _priceHistory.back().value;
        if (lastPrice > zone.high)
            drawBreakoutArrow(painter, true, x2, yTop);
        else if (lastPrice < zone.low)
            drawBreakoutArrow(painter, false, x2, yBottom);
    }
}

void PriceStructurePainter::drawBreakoutArrow(QPainter &painter, bool up, double x, double y) {
    const double d = up ? -1 : 1;
    const double tipY = y + 12 * d;
    painter.setPen(structureRoundPen(atOpacity(up ? structureBreakUp : structureBreakDown, 0.35), 1.5));
    const QLineF lines[] = {{x, y, x, tipY}, {x - 4, tipY - 4 * d, x, tipY}, {x + 4, tipY - 4 * d, x, tipY}};
    painter.drawLines(lines, 3);
}

} // namespace depth_map
