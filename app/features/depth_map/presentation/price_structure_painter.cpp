#include "features/depth_map/presentation/price_structure_painter.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

#include <algorithm>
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

QColor structureAtOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

QPen structureRoundPen(const QColor &colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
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

bool structureInWindow(const PricePoint &point, const DepthMapView &view) {
    return point.time >= view.timeStart && point.time <= view.timeEnd;
}

// One path through every `step`-th point that lies in the window; empty when none does.
QPainterPath structurePolyline(const CappedList<PricePoint> &points, std::size_t step, const DepthMapView &view,
                               double w, double h) {
    QPainterPath path;
    bool started = false;
    for (std::size_t i = 0; i < points.size(); i += step) {
        const PricePoint &point = points[i];
        if (!structureInWindow(point, view))
            continue;
        const QPointF at(view.timeToX(point.time, w), view.priceToY(point.value, h));
        if (started) {
            path.lineTo(at);
        } else {
            path.moveTo(at);
            started = true;
        }
    }
    return path;
}

} // namespace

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
    if (!(w > 0) || !(h > 0) || !(_view.priceMax - _view.priceMin > 0))
        return;
    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawPriceTrail(painter, w, h);
    drawVwap(painter, w, h);
    drawSessionLevels(painter, w, h);
    drawRangeZones(painter, w, h);
    painter.restore();
}

void PriceStructurePainter::drawPriceTrail(QPainter &painter, double w, double h) const {
    if (_priceHistory.size() < 2)
        return;
    const QPainterPath path = structurePolyline(_priceHistory, decimationStep(_priceHistory.size(), 800), _view, w, h);
    if (path.isEmpty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(structureRoundPen(structureAtOpacity(structureTrail, _candlesShown ? 0.03 : 0.1), 4));
    painter.drawPath(path);
    painter.setPen(_candlesShown ? structureRoundPen(structureAtOpacity(Qt::white, 0.12), 0.8)
                                 : structureRoundPen(structureAtOpacity(Qt::white, 0.9), 1.5));
    painter.drawPath(path);
}

void PriceStructurePainter::drawVwap(QPainter &painter, double w, double h) const {
    if (_vwapHistory.size() < 2)
        return;
    const QPainterPath path = structurePolyline(_vwapHistory, decimationStep(_vwapHistory.size(), 600), _view, w, h);
    if (path.isEmpty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(structureRoundPen(structureAtOpacity(structureVwap, 0.4), 1.2));
    painter.drawPath(path);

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
    painter.setPen(QPen(structureAtOpacity(colour, 0.22), 0.7));
    painter.drawLines(dashes.data(), int(dashes.size()));
    structureLabel(painter, label, structureFont(700, 0.5), structureAtOpacity(colour, 0.35), 4.0, w, y);
}

void PriceStructurePainter::drawRangeZones(QPainter &painter, double w, double h) const {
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
        painter.setPen(QPen(structureAtOpacity(structureZone, 0.08), 0.5));
        painter.setBrush(structureAtOpacity(structureZone, 0.04));
        painter.drawRect(QRectF(QPointF(x1, yTop), QPointF(x2, yBottom)));
        painter.setBrush(Qt::NoBrush);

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
    painter.setPen(structureRoundPen(structureAtOpacity(up ? structureBreakUp : structureBreakDown, 0.35), 1.5));
    const QLineF lines[] = {{x, y, x, tipY}, {x - 4, tipY - 4 * d, x, tipY}, {x + 4, tipY - 4 * d, x, tipY}};
    painter.drawLines(lines, 3);
}

} // namespace depth_map
