#include "features/depth_map/presentation/cqc_painter.h"

#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace depth_map {

namespace {

// One price bucket's trades.
struct CqcLevel {
    double price = 0;
    double buyVolume = 0;
    double sellVolume = 0;
    int buyCount = 0;
    int sellCount = 0;

    double total() const { return buyVolume + sellVolume; }
};

QColor cqcColour(quint32 argb, double opacity = 1) {
    QColor colour = QColor::fromRgba(argb);
    if (opacity < 1)
        colour.setAlphaF(float(opacity));
    return colour;
}

QFont cqcFont(double pixelSize, int weight, double letterSpacing = 0) {
    // DejaVu Sans draws every digit at one width, so the columns of figures stay aligned.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

double cqcTextWidth(QPainter &painter, const QString &text, const QFont &font) {
    return QFontMetricsF(font, painter.device()).horizontalAdvance(text);
}

void cqcText(QPainter &painter, QPointF topLeft, const QString &text, const QColor &colour, double fontSize,
             bool bold = false) {
    const QFont font = cqcFont(fontSize, bold ? 700 : 500);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(topLeft, QSizeF(metrics.horizontalAdvance(text) + 1, metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void cqcTextRight(QPainter &painter, QPointF topRight, const QString &text, const QColor &colour, double fontSize) {
    const double width = cqcTextWidth(painter, text, cqcFont(fontSize, 500));
    cqcText(painter, QPointF(topRight.x() - width, topRight.y()), text, colour, fontSize);
}

void cqcLine(QPainter &painter, QLineF line, const QColor &colour, double width) {
    painter.setPen(QPen(colour, width));
    painter.drawLine(line);
}

void cqcFill(QPainter &painter, const QRectF &rect, const QColor &colour) {
    painter.fillRect(rect, colour);
}

void cqcHeaderLabel(QPainter &painter, const QString &text, double left, double width) {
    const QFont font = cqcFont(10, 700, 1);
    const QFontMetricsF metrics(font, painter.device());
    const double textWidth = metrics.horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(cqcColour(0xFFFFFFFF, 0.6));
    painter.drawText(QRectF(left + (width - textWidth) / 2, 5, textWidth + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// On the label grid: within half a bucket of a multiple of the label step (the remainder may come
// out just under the step for a bucket computed in binary).
bool cqcOnLabelStep(double price, const CqcPainter::Steps &steps) {
    const double rest = std::fmod(std::abs(price), steps.label);
    return std::min(rest, steps.label - rest) < steps.bucket / 2;
}

} // namespace

CqcPainter::Steps CqcPainter::stepsFor(double mid) {
    if (mid > 50000)
        return {10, 20, 0};
    if (mid > 10000)
        return {5, 10, 0};
    if (mid > 1000)
        return {1, 2, 0};
    if (mid > 100)
        return {0.1, 0.5, 0};
    return {0.01, 0.05, 2};
}

int CqcPainter::labelDecimals(const Steps &steps, int priceDigits) {
    // 0.5 needs one decimal, 0.05 two: fewer would round neighbouring labels to one text.
    int stepDecimals = 0;
    for (double step = steps.label; stepDecimals < 8 && std::abs(step - std::round(step)) > 1e-6; step *= 10)
        ++stepDecimals;
    return std::max({steps.decimals, std::clamp(priceDigits, 0, 8), stepDecimals});
}

CqcPainter::Columns CqcPainter::columnsFor(double width) {
    Columns c;
    c.w = std::clamp(width - 34 - 62 - 72 - 4, 50.0, 800.0);
    c.a = c.w + 36;
    c.b = c.a + 63;
    c.j = c.b + 36;
    return c;
}

QString CqcPainter::volumeText(double total) {
    const double n = roundHalfAwayFromZero(total);
    if (n < 1000000)
        return fixedDecimals(n, 0);
    return fixedDecimals(total / 1000000, 1) + u'M';
}

QString CqcPainter::valueText(double value) {
    if (value >= 10000000)
        return fixedDecimals(value / 1000000, 1) + u'M';
    return fixedDecimals(value, 1);
}

CqcPainter::CqcPainter(const CappedList<AggTrade> &trades, DepthMapView view, double currentPrice, int priceDigits)
    : _trades(trades), _view(view), _currentPrice(currentPrice), _priceDigits(priceDigits) {}

void CqcPainter::paint(QPainter &painter, QSizeF size) const {
    const double width = size.width();
    const double band = size.height() - bottomHeight - _view.volumeBandHeight; // the plot's height beside us
    const double minPrice = _view.priceMin;
    const double maxPrice = _view.priceMax;
    const double range = maxPrice - minPrice;
    if (!(band > 0) || !(range > 0) || !(width > 0))
        return;

    painter.save();
    cqcFill(painter, QRectF(QPointF(0, 0), size), OrvantaTheme::heatProfileGround);

    const Steps steps = stepsFor((minPrice + maxPrice) / 2);
    const int labelDigits = labelDecimals(steps, _priceDigits);
    const double f = steps.bucket;
    std::vector<CqcLevel> levels; // in the order of their first trade
    std::unordered_map<double, std::size_t> indexOf;
    double sumQ = 0;
    double sumPQ = 0;
    for (const AggTrade &trade : _trades) {
        sumQ += trade.quantity;
        sumPQ += trade.price * trade.quantity;
        const double bucket = std::round(trade.price / f) * f;
        if (!(bucket >= minPrice - f && bucket <= maxPrice + f))
            continue;
        auto [it, added] = indexOf.try_emplace(bucket, levels.size());
        if (added)
            levels.push_back(CqcLevel{bucket});
        CqcLevel &level = levels[it->second];
        if (trade.isBuyerMaker) {
            level.sellVolume += trade.quantity;
            ++level.sellCount;
        } else {
            level.buyVolume += trade.quantity;
            ++level.buyCount;
        }
    }
    const double vwap = sumQ > 0 ? sumPQ / sumQ : 0;
    const Columns c = columnsFor(width);

    std::size_t largest = 0;
    double maxTotal = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].total() > maxTotal) {
            maxTotal = levels[i].total();
            largest = i;
        }
    }

    painter.setClipRect(QRectF(0, 0, width, band));
    if (maxTotal > 0) {
        const double cp = _currentPrice > 0 ? std::round(_currentPrice / f) * f : 0;
        const double g = std::max(f / range * band, 6.0);
        const double labelSize = std::clamp(g, 7.0, 12.0);
        const double figureSize = std::clamp(g - 1, 7.0, 11.0);
        const QColor separator = QColor::fromRgba(0x0CFFFFFF);
        for (double x : {34.0, c.a - 1, c.b - 1, c.j - 1})
            cqcLine(painter, QLineF(x, 0, x, band), separator, 0.5);
        if (vwap > minPrice && vwap < maxPrice) {
            const double y = _view.priceToY(vwap, band);
            cqcLine(painter, QLineF(0, y, width, y), cqcColour(vwapColour, 0.45), 1);
        }

        std::vector<std::size_t> order(levels.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&levels](std::size_t l, std::size_t r) { return levels[l].price > levels[r].price; });
        for (std::size_t index : order) {
            const CqcLevel &level = levels[index];
            const double p = level.price;
            const double y = _view.priceToY(p, band);
            if (y < -g || y > band + g)
                continue;
            const double rowTop = y - g / 2;
            const bool isLargest = index == largest;
            const bool isCurrent = cp > 0 && std::abs(p - cp) < 0.6 * f;
            // A tie goes to the sellers, as everywhere on the heat map.
            const quint32 dominant = level.buyVolume > level.sellVolume ? buyColour : sellColour;
            const double figureTop = rowTop + (g - figureSize) / 2;

            if (isCurrent) {
                cqcFill(painter, QRectF(0, rowTop, width, g), cqcColour(buyColour, 0.07));
                painter.setPen(QPen(cqcColour(buyColour, 0.5), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(0.5, rowTop + 0.5, width - 1, g - 1));
            }
            cqcFill(painter, QRectF(37, rowTop + 1, level.total() / maxTotal * (c.w - 4), g - 2),
                    cqcColour(dominant, isLargest ? 0.72 : 0.48));
            if (isLargest)
                cqcLine(painter, QLineF(0, y, width, y), cqcColour(largestColour, 0.22), 0.5);
            cqcText(painter, QPointF(39, figureTop), volumeText(level.total()),
                    cqcColour(dominant, isLargest ? 1 : 0.9), figureSize, isLargest);
            if (cqcOnLabelStep(p, steps)) {
                const QString label = fixedDecimals(p, labelDigits);
                double size = labelSize;
                while (size > smallestLabel && cqcTextWidth(painter, label, cqcFont(size, 500)) > labelRoom)
                    size -= 1;
                cqcTextRight(painter, QPointF(32, rowTop + (g - size) / 2), label, cqcColour(0xFFFFFFFF, 0.4), size);
            }
            cqcText(painter, QPointF(c.a + 2, figureTop), valueText(level.total() * p),
                    cqcColour(dominant, isCurrent ? 0.95 : 0.78), figureSize);
            if (level.buyCount > 0) {
                cqcFill(painter, QRectF(c.b, rowTop + 1, 35, g - 2), cqcColour(buyColour, isCurrent ? 0.18 : 0.1));
                cqcTextRight(painter, QPointF(c.j - 3, figureTop), QString::number(level.buyCount),
                             cqcColour(buyColour, isCurrent ? 0.95 : 0.8), figureSize);
            }
            if (level.sellCount > 0) {
                cqcFill(painter, QRectF(c.j, rowTop + 1, 35, g - 2), cqcColour(sellColour, isCurrent ? 0.18 : 0.1));
                cqcTextRight(painter, QPointF(c.j + 33, figureTop), QString::number(level.sellCount),
                             cqcColour(sellColour, isCurrent ? 0.95 : 0.8), figureSize);
            }
            cqcLine(painter, QLineF(34, rowTop + g, width, rowTop + g), QColor::fromRgba(0x06FFFFFF), 0.5);
        }
    }
    painter.setClipping(false);

    drawHeader(painter, width, c);
    drawBottom(painter, width, band + _view.volumeBandHeight);
    painter.restore();
}

void CqcPainter::drawHeader(QPainter &painter, double width, const Columns &c) const {
    cqcFill(painter, QRectF(0, 0, width, headerHeight), QColor::fromRgba(0xFF080C14));
    cqcLine(painter, QLineF(0, 21.5, width, 21.5), QColor::fromRgba(0x18FFFFFF), 0.5);
    cqcHeaderLabel(painter, QStringLiteral("CQC"), 35, c.w);
    cqcHeaderLabel(painter, QStringLiteral("SVP"), c.a, 62);
    cqcHeaderLabel(painter, QStringLiteral("CTC"), c.b, 72);
}

void CqcPainter::drawBottom(QPainter &painter, double width, double top) const {
    cqcFill(painter, QRectF(0, top, width, bottomHeight), OrvantaTheme::heatProfileGround);
    cqcLine(painter, QLineF(0, top, width, top), QColor::fromRgba(0x12FFFFFF), 0.5);
}

} // namespace depth_map
