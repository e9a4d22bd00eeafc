#include "screens/trading_sandbox/quiz_chart_drawing.h"

#include "ui/painted_glow.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace chart_quiz::chart_drawing {

namespace {

// Blurred glows are made once per shape and colour and kept: the same glows come back on every pulse tick.
// The image holds the opaque colour; the colour's own alpha is applied as opacity when it is drawn, which
// gives the same pixels because the blur is linear.
QCache<QString, QImage> &glowImages() {
    static QCache<QString, QImage> cache(8 * 1024 * 1024);
    return cache;
}

} // namespace

std::optional<PriceScale> priceScaleOf(const QList<QuizCandle> &candles, qsizetype count) {
    const qsizetype used = std::min(count, candles.size());
    if (used <= 0)
        return std::nullopt;
    double lo = candles.front().low;
    double hi = candles.front().high;
    for (qsizetype i = 0; i < used; ++i) {
        lo = std::min(lo, candles.at(i).low);
        hi = std::max(hi, candles.at(i).high);
    }
    if (!(hi > lo) || !std::isfinite(hi - lo))
        return std::nullopt;
    const double margin = 0.12 * (hi - lo);
    return PriceScale{hi + margin, lo - margin};
}

qsizetype scaledCandleCount(qsizetype candleCount, int revealCount, bool answered) {
    if (answered || revealCount <= 0)
        return candleCount;
    return std::min<qsizetype>(revealCount, candleCount);
}

int decimalsForRange(double range, double topPrice) {
    const int fewest = std::abs(topPrice) >= 10000 ? 0 : 2;
    if (!(range > 0) || !std::isfinite(range))
        return fewest;
    // Labels a fifth of the range apart differ in the last decimal shown.
    const int needed = int(std::ceil(-std::log10(range / 5))) + 1;
    return std::clamp(needed, fewest, 6);
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

void drawDashes(QPainter &painter, const QPointF &from, const QPointF &to, double dash, double period) {
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    if (!(length > 0) || !std::isfinite(length) || !(period > 0))
        return;
    const QPointF unit = delta / length;
    for (double at = 0; at < length; at += period)
        painter.drawLine(from + unit * at, from + unit * std::min(at + dash, length));
}

void paintGlow(QPainter &painter, const QRectF &shape, double radius, const QColor &colour, double sigma) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int width = std::max(1, int(std::lround(shape.width() * ratio)));
    const int height = std::max(1, int(std::lround(shape.height() * ratio)));
    const int margin = int(std::ceil(3 * sigma * ratio));
    const QRgb rgb = colour.rgb();
    const QString key = QStringLiteral("%1x%2 r%3 s%4 #%5 @%6")
                            .arg(width)
                            .arg(height)
                            .arg(radius)
                            .arg(sigma)
                            .arg(rgb, 8, 16)
                            .arg(ratio);
    QImage *image = glowImages().object(key);
    if (!image) {
        QImage mask(width + 2 * margin, height + 2 * margin, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 255));
            p.drawRoundedRect(QRectF(margin, margin, width, height), radius * ratio, radius * ratio);
        }
        painted_glow::blurMask(mask, sigma * ratio);
        auto *glow = new QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        glow->fill(QColor::fromRgb(rgb));
        {
            QPainter p(glow);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        glow->setDevicePixelRatio(ratio);
        image = glow;
        glowImages().insert(key, glow, int(glow->sizeInBytes()));
    }
    painter.save();
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(QPointF(shape.x() - margin / ratio, shape.y() - margin / ratio), *image);
    painter.restore();
}

void paintLineGlow(QPainter &painter, double x, double y1, double y2, double stroke, const QColor &colour,
                   double sigma) {
    const double top = std::min(y1, y2);
    const double height = std::max(std::abs(y2 - y1), 1.0);
    paintGlow(painter, QRectF(x - stroke / 2, top, stroke, height), 0, colour, sigma);
}

void drawCandle(QPainter &painter, const QuizCandle &candle, double x, double bodyWidth,
                const std::function<double(double)> &yOf, const CandleLook &look) {
    const double yHigh = yOf(candle.high);
    const double yLow = yOf(candle.low);
    const double yOpen = yOf(candle.open);
    const double yClose = yOf(candle.close);
    const double bodyHeight = std::max(std::abs(yOpen - yClose), 1.0);
    const QRectF body(x - bodyWidth / 2, (yOpen + yClose) / 2 - bodyHeight / 2, bodyWidth, bodyHeight);
    if (look.wickGlow.isValid())
        paintLineGlow(painter, x, yHigh, yLow, look.wickGlowWidth, look.wickGlow, look.wickGlowSigma);
    painter.setPen(QPen(look.wick, look.wickWidth));
    painter.drawLine(QPointF(x, yHigh), QPointF(x, yLow));
    painter.setPen(Qt::NoPen);
    if (look.bodyGlow.isValid()) {
        const double grow = look.bodyGlowGrow / 2;
        paintGlow(painter, body.adjusted(-grow, -grow, grow, grow), look.bodyGlowRadius, look.bodyGlow,
                  look.bodyGlowSigma);
    }
    painter.setBrush(look.body);
    painter.drawRoundedRect(body, look.bodyRadius, look.bodyRadius);
}

} // namespace chart_quiz::chart_drawing
