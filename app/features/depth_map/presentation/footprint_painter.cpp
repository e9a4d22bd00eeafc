#include "features/depth_map/presentation/footprint_painter.h"

#include "features/depth_map/presentation/panel_parts.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace depth_map {

namespace {

const QColor footprintBuyCell = QColor::fromRgba(0xFF00AA44);
const QColor footprintSellCell = QColor::fromRgba(0xFFDD2222);
const QColor footprintSellText = QColor::fromRgba(0xFFDD4444);
const QColor footprintBuyText = QColor::fromRgba(0xFF00CC55);

constexpr qint64 footprintDefaultSpacingMs = 5000;
constexpr double footprintDefaultStep = 5;
constexpr double footprintMinCellWidth = 8;
constexpr double footprintMinCellHeight = 10;
constexpr double footprintVolumeFloor = 0.001;

// Figures in a column of cells line up: DejaVu Sans draws every digit at one width.
const QFont &footprintFigureFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(7);
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}

} // namespace

FootprintPainter::FootprintPainter(const CappedList<FootprintCandle> &candles, DepthMapView view)
    : _candles(candles), _view(view) {}

qint64 FootprintPainter::candleSpacingMs(const CappedList<FootprintCandle> &candles) {
    for (std::size_t i = 0; i + 1 < candles.size() && i + 1 < 10; ++i) {
        const qint64 gap = candles[i + 1].time() - candles[i].time();
        if (gap >= 1)
            return gap;
    }
    return footprintDefaultSpacingMs;
}

double FootprintPainter::priceStep(const CappedList<FootprintCandle> &candles) {
    if (candles.empty() || candles.front().cells().size() < 2)
        return footprintDefaultStep;
    double lowest = std::numeric_limits<double>::infinity();
    double second = lowest;
    for (const FootprintCell &cell : candles.front().cells()) {
        if (cell.price < lowest) {
            second = lowest;
            lowest = cell.price;
        } else if (cell.price < second) {
            second = cell.price;
        }
    }
    return std::abs(second - lowest);
}

QString FootprintPainter::cellFigure(double value) {
    if (!(value >= footprintVolumeFloor))
        return {};
    // Halves away from zero; hundreds of figures a frame, so without the exact-decimal printing.
    const int decimals = value >= 10 ? 0 : value >= 1 ? 1 : 2;
    const double scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

void FootprintPainter::drawCellText(QPainter &painter, QPointF centre, const QColor &colour, double value,
                                    double maxWidth) {
    const QString text = cellFigure(value);
    if (text.isEmpty())
        return;
    const QFont &font = footprintFigureFont();
    const QFontMetricsF metrics(font, painter.device());
    // A figure wider than its half of the cell keeps its left edge at the half's start. Drawn at its
    // baseline: hundreds of figures a frame skip the painter's text layout.
    const double width = std::min(metrics.horizontalAdvance(text), maxWidth);
    painter.setFont(font);
    painter.setPen(atOpacity(colour, 0.7));
    painter.drawText(QPointF(centre.x() - width / 2, centre.y() - metrics.height() / 2 + metrics.ascent()), text);
}

void FootprintPainter::paint(QPainter &painter, QSizeF size) const {
    if (_candles.empty())
        return;
    const double range = _view.priceMax - _view.priceMin;
    const qint64 windowMs = _view.windowMs();
    if (!(range > 0) || windowMs <= 0)
        return;
    const QRectF plot = chartPlotRect(size, _view.volumeBandHeight);
    const double w = plot.width();
    const double h = plot.height();
    if (!(w > 0) || !(h > 0))
        return;

    const double g = std::max(double(candleSpacingMs(_candles)) / double(windowMs) * w * 0.8, footprintMinCellWidth);
    const double s = priceStep(_candles) / range * h;
    const double cellHeight = s > footprintMinCellHeight ? s : footprintMinCellHeight;
    const bool figures = g > 25 && s > 8;
    const double textWidth = (g - 2) / 2;

    painter.save();
    painter.setClipRect(plot);
    const QPen buyPen(atOpacity(footprintBuyCell, 0.12), 0.5);
    const QPen sellPen(atOpacity(footprintSellCell, 0.12), 0.5);
    const QColor buyFill = atOpacity(footprintBuyCell, 0.08);
    const QColor sellFill = atOpacity(footprintSellCell, 0.08);
    for (const FootprintCandle &candle : _candles) {
        const qint64 t = candle.time();
        if (t < _view.timeStart || t > _view.timeEnd)
            continue;
        const double x = _view.timeToX(t, w);
        if (x + g < 0 || x - g > w)
            continue;
        for (const FootprintCell &cell : candle.cells()) {
            if (!(cell.price >= _view.priceMin && cell.price <= _view.priceMax) ||
                !(cell.buyVolume + cell.sellVolume >= footprintVolumeFloor))
                continue;
            const bool buyDominant = cell.buyVolume > cell.sellVolume;
            const double y = _view.priceToY(cell.price, h);
            const QRectF rect(x - (g - 1) / 2, y - cellHeight / 2, g - 1, cellHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(buyDominant ? buyFill : sellFill);
            painter.drawRect(rect);
            painter.setPen(buyDominant ? buyPen : sellPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            if (figures) {
                drawCellText(painter, QPointF(x - textWidth / 2, y), footprintSellText, cell.sellVolume, textWidth);
                drawCellText(painter, QPointF(x + textWidth / 2, y), footprintBuyText, cell.buyVolume, textWidth);
            }
        }
    }
    painter.restore();
}

} // namespace depth_map
