#include "features/depth_map/presentation/candle_overlay_painter.h"

#include "features/depth_map/presentation/direct_blend.h"

#include "core/log.h"
#include "utils/fixed_decimals.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace depth_map {

namespace {

const QColor candleRising = QColor::fromRgba(0xFF00DD66);
const QColor candleFalling = QColor::fromRgba(0xFFFF2233);
const QColor candleOutline = QColor::fromRgba(0x66000000);

constexpr std::array<qint64, 16> candleNiceIntervals{1000,    2000,    5000,    10000,   15000,  30000,
                                                     60000,   120000,  180000,  300000,  600000, 900000,
                                                     1800000, 3600000, 7200000, 14400000};

// Rounds toward negative infinity, so that buckets stay aligned also before the epoch.
qint64 candleFloorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CandleBucketAccum {
    OhlcCandle candle;
    qint64 latestMs;
};

} // namespace

CandleOverlayPainter::CandleOverlayPainter(const std::vector<OhlcCandle> &candles, DepthMapView view, qint64 intervalMs)
    : _candles(candles), _view(view), _intervalMs(intervalMs) {}

qint64 CandleOverlayPainter::niceDisplayInterval(qint64 intervalMs, double pxPerCandle) {
    if (intervalMs <= 0)
        return intervalMs;
    // A width that is not positive asks for the coarsest interval.
    const double target = pxPerCandle > 0 ? std::ceil(double(intervalMs) / pxPerCandle) : double(maxDisplayIntervalMs);
    for (const qint64 entry : candleNiceIntervals)
        if (double(entry) >= target && entry % intervalMs == 0)
            return entry;
    // The cap is the largest multiple under 4 h, so that buckets always hold whole candles also for an
    // interval that does not divide 4 h. In reals: a huge target must not overflow before the cap.
    const qint64 cap = std::max(intervalMs, maxDisplayIntervalMs / intervalMs * intervalMs);
    const double multiple = double(intervalMs) * std::ceil(target / double(intervalMs));
    return std::max(intervalMs, qint64(std::min(multiple, double(cap))));
}

std::vector<OhlcCandle> CandleOverlayPainter::aggregateTimeAligned(const std::vector<OhlcCandle> &candles,
                                                                   qint64 displayMs, qint64 startMs, qint64 endMs) {
    std::vector<OhlcCandle> merged;
    if (displayMs <= 0)
        return merged;
    std::map<qint64, CandleBucketAccum> buckets;
    for (const OhlcCandle &c : candles) {
        const qint64 t = c.time;
        if (t < startMs - 2 * displayMs || t > endMs + displayMs)
            continue;
        const qint64 key = candleFloorDiv(t, displayMs) * displayMs;
        auto [it, inserted] = buckets.try_emplace(key, CandleBucketAccum{c, t});
        if (inserted) {
            it->second.candle.time = key;
            continue;
        }
        OhlcCandle &b = it->second.candle;
        b.high = std::max(b.high, c.high);
        b.low = std::min(b.low, c.low);
        if (t > it->second.latestMs) {
            b.close = c.close;
            it->second.latestMs = t;
        }
        b.buyVolume += c.buyVolume;
        b.sellVolume += c.sellVolume;
        b.tradeCount += c.tradeCount;
    }
    merged.reserve(buckets.size());
    for (const auto &[key, accum] : buckets)
        merged.push_back(accum.candle);
    return merged;
}

void CandleOverlayPainter::paint(QPainter &painter, QSizeF size) const {
    if (_candles.empty() || _intervalMs <= 0)
        return;
    const QRectF plot = chartPlotRect(size, _view.volumeBandHeight);
    const double w = plot.width();
    const double h = plot.height();
    if (!(w > 0) || !(h > 0) || !(_view.priceMax - _view.priceMin > 0))
        return;
    const qint64 startMs = _view.timeStart;
    const qint64 endMs = _view.timeEnd;
    if (startMs >= endMs)
        return;

    double pxPerCandle = double(_intervalMs) / double(endMs - startMs) * w;
    qint64 displayMs = _intervalMs;
    std::vector<OhlcCandle> display;
    if (pxPerCandle >= 1 || _candles.size() < 2) {
        for (const OhlcCandle &c : _candles)
            if (c.time >= startMs - _intervalMs && c.time <= endMs)
                display.push_back(c);
    } else {
        displayMs = niceDisplayInterval(_intervalMs, pxPerCandle);
        display = aggregateTimeAligned(_candles, displayMs, startMs, endMs);
        pxPerCandle = double(displayMs) / double(endMs - startMs) * w;
    }
    if (display.empty())
        return;

    // Straight into the image where it can: a handful of tall antialiased shapes a frame otherwise go
    // through the painter's rasteriser and its thread pool.
    QImage *image = direct_blend::rectangularClip(painter) ? direct_blend::imageOf(painter, true) : nullptr;
    const QRect bounds =
        image ? direct_blend::pixelsCentredIn(plot, *image).intersected(direct_blend::callerClip(painter, *image))
              : QRect();
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double bodyWidth = std::max(0.7 * pxPerCandle, 2.0);
    const double wickWidth = std::max(0.5, std::min(0.15 * pxPerCandle, 1.5));
    const QPen outline(candleOutline, 0.5);
    int rendered = 0;
    for (const OhlcCandle &c : display) {
        const double x = _view.timeToX(c.time, w) + pxPerCandle / 2;
        if (x < -bodyWidth || x > w + bodyWidth)
            continue;
        const QColor &colour = c.close >= c.open ? candleRising : candleFalling;
        const double yHigh = _view.priceToY(c.high, h);
        const double yLow = _view.priceToY(c.low, h);
        const double yOpen = _view.priceToY(c.open, h);
        const double yClose = _view.priceToY(c.close, h);

        const double wickTop = std::min(yHigh, yLow);
        const double wickBottom = std::max(std::max(yHigh, yLow), wickTop + 1);
        const QRectF body(x - bodyWidth / 2, std::min(yOpen, yClose), bodyWidth,
                          std::max(std::abs(yOpen - yClose), 2.0));
        if (image) {
            // The wick's square caps reach half its width past both ends; the outline is the band half
            // its pen's width either side of the body's edge. A pen under a pixel wide is drawn, as the
            // painter draws it, a pixel wide at its width as opacity.
            const auto drawn = [](double width) {
                return std::pair{std::max(width, 1.0) / 2, std::min(width, 1.0)};
            };
            const auto [half, wickOpacity] = drawn(wickWidth);
            // The opaque body hides the wick on the rows and columns it wholly covers: the wick is laid
            // above and below those rows only (split at whole rows, each row's coverage is the same).
            const QRectF wick(QPointF(x - half, wickTop - half), QPointF(x + half, wickBottom + half));
            double hiddenTop = std::ceil(body.top());
            double hiddenBottom = std::floor(body.bottom());
            if (!(std::floor(wick.left()) >= std::ceil(body.left()) &&
                  std::ceil(wick.right()) <= std::floor(body.right())) ||
                !(hiddenTop < hiddenBottom))
                hiddenTop = hiddenBottom = wick.bottom();
            for (const QRectF part : {QRectF(QPointF(wick.left(), wick.top()),
                                             QPointF(wick.right(), std::clamp(hiddenTop, wick.top(), wick.bottom()))),
                                      QRectF(QPointF(wick.left(), std::clamp(hiddenBottom, wick.top(), wick.bottom())),
                                             QPointF(wick.right(), wick.bottom()))})
                direct_blend::fillCovered(image->bits(), image->bytesPerLine(), bounds, part, {}, colour.rgb(),
                                          wickOpacity);
            direct_blend::fillCovered(image->bits(), image->bytesPerLine(), bounds, body, {}, colour.rgb(), 1);
            const auto [pen, penOpacity] = drawn(outline.widthF());
            direct_blend::fillCovered(image->bits(), image->bytesPerLine(), bounds, body.adjusted(-pen, -pen, pen, pen),
                                      body.adjusted(pen, pen, -pen, -pen), candleOutline.rgb(),
                                      candleOutline.alphaF() * penOpacity);
            ++rendered;
            continue;
        }
        painter.setPen(QPen(colour, wickWidth));
        painter.drawLine(QLineF(x, wickTop, x, wickBottom));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(body);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(body);
        ++rendered;
    }
    painter.restore();

    if (rendered != _lastLoggedCount) {
        _lastLoggedCount = rendered;
        Log::print(QStringLiteral("[CANDLE] rendered=%1 bars=%2 displayTF=%3ms candlePxW=%4")
                       .arg(rendered)
                       .arg(display.size())
                       .arg(displayMs)
                       .arg(fixedDecimals(pxPerCandle, 1)));
    }
}

} // namespace depth_map
