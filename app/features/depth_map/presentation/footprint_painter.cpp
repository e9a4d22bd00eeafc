#include "features/depth_map/presentation/footprint_painter.h"

#include "features/depth_map/presentation/direct_blend.h"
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
#include <optional>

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

// The cells straight into the painter's image, as the painter fills a rectangle without antialiasing
// (the pixels between its rounded edges) and strokes its thin outline (a one-pixel ring through the
// pixels its edges cross, at the pen's width as coverage). Cells a hundred pixels and more high
// otherwise send every fill and outline through the painter's thread pool, which costs more than the
// pixels on a busy or single core.
class FootprintCellBlender final {
public:
    // Null when the painter cannot be bypassed (another device or format, a transform, a clip of the
    // caller's other than a rectangle, a scaled image, antialiasing on).
    static std::optional<FootprintCellBlender> of(QPainter &painter, const QRectF &clip) {
        QImage *image = direct_blend::imageOf(painter, true);
        if (!image || painter.testRenderHint(QPainter::Antialiasing) || !direct_blend::rectangularClip(painter))
            return std::nullopt;
        return FootprintCellBlender(
            image, direct_blend::pixelsCentredIn(clip, *image).intersected(direct_blend::callerClip(painter, *image)));
    }

    void cell(const QRectF &rect, quint32 fill, quint32 outline) const {
        const auto crossed = [](double v) {
            return int(std::floor(v));
        };
        if (!(std::isfinite(rect.left()) && std::isfinite(rect.right()) && std::isfinite(rect.top()) &&
              std::isfinite(rect.bottom())))
            return;
        direct_blend::fillPlain(_bits, _stride, _bounds, rect, fill);
        const int left = crossed(rect.left()), right = crossed(rect.right());
        const int top = crossed(rect.top()), bottom = crossed(rect.bottom());
        const quint32 outlineInverse = 255 - (outline >> 24);
        const auto row = [&](int y) {
            if (y < _bounds.top() || y > _bounds.bottom())
                return;
            const int from = std::max(left, _bounds.left());
            const int to = std::min(right, _bounds.right());
            if (from <= to)
                direct_blend::blendRun(direct_blend::lineOf(_bits, _stride, y) + from, to - from + 1, outline,
                                       outlineInverse);
        };
        row(top);
        if (bottom != top)
            row(bottom);
        for (const int x : {left, right}) {
            if (x < _bounds.left() || x > _bounds.right() || (x == right && right == left))
                continue;
            for (int y = std::max(top + 1, _bounds.top()); y <= std::min(bottom - 1, _bounds.bottom()); ++y) {
                quint32 &pixel = direct_blend::lineOf(_bits, _stride, y)[x];
                pixel = outline + direct_blend::byteMul(pixel, outlineInverse);
            }
        }
    }

    // A colour as the premultiplied pixel of a fill, and of a thin outline `width` px wide.
    static quint32 fillPixel(const QColor &colour) {
        return direct_blend::premultiplied(colour.rgb(), quint32(colour.alpha()));
    }
    static quint32 outlinePixel(const QColor &colour, double width) {
        return direct_blend::byteMul(fillPixel(colour), quint32(std::clamp(width, 0.0, 1.0) * 255 + 0.5));
    }

private:
    FootprintCellBlender(QImage *image, QRect bounds)
        : _bits(image->bits()), _stride(image->bytesPerLine()), _bounds(bounds) {}

    uchar *_bits;
    qsizetype _stride;
    QRect _bounds;
};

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

    const std::optional<FootprintCellBlender> blender = FootprintCellBlender::of(painter, plot);
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    const QPen buyPen(atOpacity(footprintBuyCell, 0.12), 0.5);
    const QPen sellPen(atOpacity(footprintSellCell, 0.12), 0.5);
    const QColor buyFill = atOpacity(footprintBuyCell, 0.08);
    const QColor sellFill = atOpacity(footprintSellCell, 0.08);
    const quint32 buyPixels[2] = {FootprintCellBlender::fillPixel(buyFill),
                                  FootprintCellBlender::outlinePixel(buyPen.color(), buyPen.widthF())};
    const quint32 sellPixels[2] = {FootprintCellBlender::fillPixel(sellFill),
                                   FootprintCellBlender::outlinePixel(sellPen.color(), sellPen.widthF())};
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
            if (blender) {
                const quint32 *pixels = buyDominant ? buyPixels : sellPixels;
                blender->cell(rect, pixels[0], pixels[1]);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(buyDominant ? buyFill : sellFill);
                painter.drawRect(rect);
                painter.setPen(buyDominant ? buyPen : sellPen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
            }
            if (figures) {
                drawCellText(painter, QPointF(x - textWidth / 2, y), footprintSellText, cell.sellVolume, textWidth);
                drawCellText(painter, QPointF(x + textWidth / 2, y), footprintBuyText, cell.buyVolume, textWidth);
            }
        }
    }
    painter.restore();
}

} // namespace depth_map
