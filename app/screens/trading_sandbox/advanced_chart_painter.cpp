#include "screens/trading_sandbox/advanced_chart_painter.h"

#include "ui/painted_glow.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace chart_quiz {

namespace {

constexpr double leftMargin = 8;
constexpr double scaleWidth = 55;
constexpr double plotTop = 15;
constexpr double plotBottomMargin = 25;

const QColor gridColour(0x2A, 0x2E, 0x39);
const QColor upColour(0xFF26A69A);
const QColor downColour(0xFFEF5350);
const QColor outcomeUpColour(0xFF00E676);
const QColor outcomeDownColour(0xFFFF5252);
const QColor decisionColour(0xFFFFD60A);
const QColor buyColour(0xFF00D46E);
const QColor sellColour(0xFFFF3B30);

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QString twoDecimals(double price) {
    return QString::number(price, 'f', 2);
}

QFont fontOf(int pixelSize, int weight, double letterSpacing = 0) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void drawTextAt(QPainter &painter, const QPointF &topLeft, const QString &text) {
    painter.drawText(QRectF(topLeft, QSizeF(1000, 100)), Qt::AlignLeft | Qt::AlignTop, text);
}

// A dashed horizontal or vertical line drawn as its own segments, `dash` long every `period`, from `from`.
void drawDashes(QPainter &painter, const QPointF &from, const QPointF &to, double dash, double period) {
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    if (length <= 0)
        return;
    const QPointF unit = delta / length;
    for (double at = 0; at < length; at += period)
        painter.drawLine(from + unit * at, from + unit * std::min(at + dash, length));
}

// Blurred glows are made once per shape and colour and kept: the same glows come back on every pulse tick.
// The image holds the opaque colour; the colour's own alpha is applied as opacity when it is drawn, which
// gives the same pixels because the blur is linear.
QCache<QString, QImage> &glowImages() {
    static QCache<QString, QImage> cache(8 * 1024 * 1024);
    return cache;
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

// A line's glow: the stroke as a rectangle along the line.
void paintLineGlow(QPainter &painter, double x, double y1, double y2, double stroke, const QColor &colour,
                   double sigma) {
    const double top = std::min(y1, y2);
    const double height = std::max(std::abs(y2 - y1), 1.0);
    paintGlow(painter, QRectF(x - stroke / 2, top, stroke, height), 0, colour, sigma);
}

} // namespace

AdvancedChartPainter::AdvancedChartPainter(QList<QuizCandle> candles, int visibleCount, int revealCount, bool answered,
                                           bool isBuy, double pulse)
    : _candles(std::move(candles))
    , _visibleCount(visibleCount)
    , _revealCount(revealCount)
    , _answered(answered)
    , _isBuy(isBuy)
    , _pulse(pulse) {}

bool AdvancedChartPainter::shouldRepaint(const AdvancedChartPainter &oldPainter) const {
    return oldPainter._visibleCount != _visibleCount || oldPainter._answered != _answered ||
           oldPainter._pulse != _pulse;
}

void AdvancedChartPainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    _drawGrid(painter, size);

    const qsizetype n = _candles.size();
    const double width = size.width();
    const double height = size.height();
    const double plotHeight = height - 40;
    const double slot = n > 0 ? (width - leftMargin - scaleWidth) / double(n) : 0;
    if (n == 0 || _visibleCount <= 0 || plotHeight <= 0 || slot <= 0) {
        painter.restore();
        return;
    }
    double lo = _candles.front().low;
    double hi = _candles.front().high;
    for (const QuizCandle &candle : _candles) {
        lo = std::min(lo, candle.low);
        hi = std::max(hi, candle.high);
    }
    // A flat series (or one with broken prices) has no scale to draw on.
    if (!(hi > lo) || !std::isfinite(hi - lo)) {
        painter.restore();
        return;
    }
    const double margin = 0.12 * (hi - lo);
    const double topPrice = hi + margin;
    const double bottomPrice = lo - margin;
    const double range = topPrice - bottomPrice;
    const auto yOf = [&](double price) {
        return (topPrice - price) / range * plotHeight + plotTop;
    };
    const auto xOf = [&](double j) {
        return (j + 0.5) * slot + leftMargin;
    };
    const double bodyWidth = std::clamp(0.7 * slot, 2.0, 12.0);

    _drawPriceScale(painter, size, bottomPrice, topPrice, plotHeight);
    for (const PriceLevel &level : _findKeyLevels(_candles, _revealCount))
        _drawSRLevel(painter, size, level.isSupport, yOf(level.price));

    const int shown = int(std::clamp<qsizetype>(_visibleCount, 0, n));
    for (int j = 0; j < shown; ++j) {
        const QuizCandle &candle = _candles.at(j);
        const bool up = candle.open <= candle.close;
        const bool outcome = _answered && j >= _revealCount;
        const QColor colour =
            outcome ? withOpacity(up ? outcomeUpColour : outcomeDownColour, 0.95) : (up ? upColour : downColour);
        const double x = xOf(j);
        const double yHigh = yOf(candle.high);
        const double yLow = yOf(candle.low);
        if (outcome)
            paintLineGlow(painter, x, yHigh, yLow, 5, withOpacity(colour, 0.3), 4);
        painter.setPen(QPen(colour, 1));
        painter.drawLine(QPointF(x, yHigh), QPointF(x, yLow));
        const double yOpen = yOf(candle.open);
        const double yClose = yOf(candle.close);
        const double bodyHeight = std::max(std::abs(yOpen - yClose), 1.0);
        const double middle = (yOpen + yClose) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x - bodyWidth / 2, middle - bodyHeight / 2, bodyWidth, bodyHeight), 1, 1);
    }

    if (_revealCount > 0 && _visibleCount >= _revealCount) {
        const double x = xOf(_revealCount - 1);
        const double bottom = height - plotBottomMargin;
        if (!_answered)
            paintLineGlow(painter, x, plotTop, bottom, 3, withOpacity(decisionColour, 0.2 + 0.2 * _pulse), 4);
        painter.setPen(QPen(withOpacity(decisionColour, _answered ? 0.35 : 0.7), 1.5, Qt::SolidLine, Qt::FlatCap));
        drawDashes(painter, QPointF(x, plotTop), QPointF(x, bottom), 3, 6);
        if (_answered)
            _drawAnswerIndicator(painter, _isBuy);
    }

    const QuizCandle &last = _candles.at(shown - 1);
    const double yLast = yOf(last.close);
    painter.setPen(QPen(withOpacity(Qt::white, 0.3), 1, Qt::SolidLine, Qt::FlatCap));
    drawDashes(painter, QPointF(xOf(shown - 1), yLast), QPointF(width - scaleWidth, yLast), 3, 6);
    const QString tag = twoDecimals(last.close);
    const QFont tagFont = fontOf(11, 700);
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag);
    painter.setPen(Qt::NoPen);
    painter.setBrush(last.close >= last.open ? upColour : downColour);
    painter.drawRoundedRect(QRectF(width - 51, yLast - 10, tagWidth + 8, 20), 4, 4);
    painter.setFont(tagFont);
    painter.setPen(Qt::white);
    drawTextAt(painter, QPointF(width - 47, yLast - 7), tag);
    painter.restore();
}

void AdvancedChartPainter::_drawGrid(QPainter &painter, const QSizeF &size) const {
    painter.setPen(QPen(gridColour, 0.5));
    for (int k = 1; k <= 5; ++k) {
        const double y = k * size.height() / 6;
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
    for (int k = 1; k <= 7; ++k) {
        const double x = k * size.width() / 8;
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    }
}

void AdvancedChartPainter::_drawPriceScale(QPainter &painter, const QSizeF &size, double bottomPrice, double topPrice,
                                           double plotHeight) const {
    const double range = topPrice - bottomPrice;
    painter.setFont(fontOf(10, 400));
    painter.setPen(withOpacity(Qt::white, 0.5));
    for (int k = 0; k <= 5; ++k) {
        const double price = topPrice - range * k / 5;
        drawTextAt(painter, QPointF(size.width() - 49, k * plotHeight / 5 + 9), twoDecimals(price));
    }
}

void AdvancedChartPainter::_drawSRLevel(QPainter &painter, const QSizeF &size, bool isSupport, double y) const {
    painter.setPen(QPen(withOpacity(isSupport ? upColour : downColour, 0.4), 1, Qt::SolidLine, Qt::FlatCap));
    drawDashes(painter, QPointF(leftMargin, y), QPointF(size.width() - scaleWidth, y), 5, 10);
}

void AdvancedChartPainter::_drawAnswerIndicator(QPainter &painter, bool isBuy) const {
    const QColor colour = isBuy ? buyColour : sellColour;
    const QRectF badge(QPointF(16, 23), QPointF(86, 51));
    paintGlow(painter, badge, 6, withOpacity(colour, 0.3), 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.2));
    painter.drawRoundedRect(badge, 6, 6);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(badge, 6, 6);
    painter.setFont(fontOf(16, 700));
    drawTextAt(painter, QPointF(22, 28), isBuy ? QStringLiteral("↑") : QStringLiteral("↓"));
    painter.setFont(fontOf(14, 900, 1));
    drawTextAt(painter, QPointF(40, 29), isBuy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
}

QList<AdvancedChartPainter::PriceLevel> AdvancedChartPainter::_findKeyLevels(const QList<QuizCandle> &candles,
                                                                             int revealCount) {
    const int m = int(std::clamp<qsizetype>(revealCount, 0, candles.size()));
    if (m < 5)
        return {};
    double lo = candles.front().low;
    double hi = candles.front().high;
    for (const QuizCandle &candle : candles) {
        lo = std::min(lo, candle.low);
        hi = std::max(hi, candle.high);
    }
    const double tolerance = 0.01 * (hi - lo);

    // Swing points in the order found, each side merged on its own: a level within the tolerance of one
    // already kept on its side adds nothing.
    QList<PriceLevel> found;
    const auto keep = [&](double price, bool isSupport) {
        for (const PriceLevel &level : std::as_const(found)) {
            if (level.isSupport == isSupport && std::abs(level.price - price) < tolerance)
                return;
        }
        found.append({price, isSupport});
    };
    for (int i = 2; i <= m - 3; ++i) {
        const QuizCandle &c = candles.at(i);
        if (c.high > candles.at(i - 1).high && c.high > candles.at(i + 1).high)
            keep(c.high, false);
        if (c.low < candles.at(i - 1).low && c.low < candles.at(i + 1).low)
            keep(c.low, true);
    }

    // Per side the two nearest the decision close, so that a bounce off support shows its support.
    const double close = candles.at(m - 1).close;
    QList<PriceLevel> result;
    for (const bool isSupport : {false, true}) {
        QList<PriceLevel> side;
        for (const PriceLevel &level : std::as_const(found)) {
            if (level.isSupport == isSupport)
                side.append(level);
        }
        std::stable_sort(side.begin(), side.end(), [close](const PriceLevel &a, const PriceLevel &b) {
            return std::abs(a.price - close) < std::abs(b.price - close);
        });
        result.append(side.mid(0, 2));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const PriceLevel &a, const PriceLevel &b) { return a.price > b.price; });
    return result;
}

} // namespace chart_quiz
