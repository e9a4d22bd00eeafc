#include "screens/trading_sandbox/advanced_chart_painter.h"

#include "screens/trading_sandbox/quiz_chart_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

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

// Two decimals for the recipes' prices round 100, more for a pair quoted in ten-thousandths, none for bitcoin.
QString priceText(double price, double range, double topPrice) {
    return QString::number(price, 'f', chart_drawing::decimalsForRange(range, topPrice));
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
    const std::optional<chart_drawing::PriceScale> scale = chart_drawing::priceScaleOf(
        _candles, chart_drawing::scaledCandleCount(n, _revealCount, _answered));
    if (!scale) {
        painter.restore();
        return;
    }
    const double topPrice = scale->top;
    const double bottomPrice = scale->bottom;
    const double range = scale->range();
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
        const QColor colour = outcome ? chart_drawing::withOpacity(up ? outcomeUpColour : outcomeDownColour, 0.95)
                                      : (up ? upColour : downColour);
        chart_drawing::CandleLook look{colour, 1, colour};
        if (outcome) {
            look.wickGlow = chart_drawing::withOpacity(colour, 0.3);
            look.wickGlowWidth = 5;
            look.wickGlowSigma = 4;
        }
        chart_drawing::drawCandle(painter, candle, xOf(j), bodyWidth, yOf, look);
    }

    if (_revealCount > 0 && _visibleCount >= _revealCount) {
        const double x = xOf(_revealCount - 1);
        const double bottom = height - plotBottomMargin;
        if (!_answered)
            chart_drawing::paintLineGlow(painter, x, plotTop, bottom, 3,
                                         chart_drawing::withOpacity(decisionColour, 0.2 + 0.2 * _pulse), 4);
        painter.setPen(
            QPen(chart_drawing::withOpacity(decisionColour, _answered ? 0.35 : 0.7), 1.5, Qt::SolidLine, Qt::FlatCap));
        chart_drawing::drawDashes(painter, QPointF(x, plotTop), QPointF(x, bottom), 3, 6);
        if (_answered)
            _drawAnswerIndicator(painter, _isBuy);
    }

    const QuizCandle &last = _candles.at(shown - 1);
    const double yLast = yOf(last.close);
    painter.setPen(QPen(chart_drawing::withOpacity(Qt::white, 0.3), 1, Qt::SolidLine, Qt::FlatCap));
    chart_drawing::drawDashes(painter, QPointF(xOf(shown - 1), yLast), QPointF(width - scaleWidth, yLast), 3, 6);
    const QString tag = priceText(last.close, range, topPrice);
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
    painter.setPen(chart_drawing::withOpacity(Qt::white, 0.5));
    for (int k = 0; k <= 5; ++k) {
        const double price = topPrice - range * k / 5;
        drawTextAt(painter, QPointF(size.width() - 49, k * plotHeight / 5 + 9), priceText(price, range, topPrice));
    }
}

void AdvancedChartPainter::_drawSRLevel(QPainter &painter, const QSizeF &size, bool isSupport, double y) const {
    painter.setPen(
        QPen(chart_drawing::withOpacity(isSupport ? upColour : downColour, 0.4), 1, Qt::SolidLine, Qt::FlatCap));
    chart_drawing::drawDashes(painter, QPointF(leftMargin, y), QPointF(size.width() - scaleWidth, y), 5, 10);
}

void AdvancedChartPainter::_drawAnswerIndicator(QPainter &painter, bool isBuy) const {
    const QColor colour = isBuy ? buyColour : sellColour;
    const QRectF badge(QPointF(16, 23), QPointF(86, 51));
    chart_drawing::paintGlow(painter, badge, 6, chart_drawing::withOpacity(colour, 0.3), 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chart_drawing::withOpacity(colour, 0.2));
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
    // The range of the candles before the decision point: the outcome has no say in the open question.
    double lo = candles.front().low;
    double hi = candles.front().high;
    for (int i = 0; i < m; ++i) {
        lo = std::min(lo, candles.at(i).low);
        hi = std::max(hi, candles.at(i).high);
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
