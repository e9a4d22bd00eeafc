#include "screens/trading_sandbox/advanced_pattern_chart_painter.h"

#include "screens/trading_sandbox/quiz_chart_drawing.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace chart_quiz {

namespace {

constexpr double patternLeftMargin = 12;
constexpr double patternRightMargin = 55;
constexpr double patternPlotTop = 20;
constexpr double patternPlotBottomMargin = 25;
// More lines than any sane step gives; a step that underflows against the prices cannot loop for ever.
constexpr int patternMaxGridLines = 200;

const QColor patternUp(0xFF00D46E);
const QColor patternDown(0xFFFF3B30);
const QColor patternOutcomeUp(0xFF00FF88);
const QColor patternOutcomeDown(0xFFFF6B6B);
const QColor patternDecision(0xFFFFD60A);
const QColor patternHighMarker(0xFF00CFFF);
const QColor patternLowMarker(0xFF00D46E);

QFont patternMonoFont(int pixelSize, int weight = 400) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QPen patternGridPen() {
    return QPen(chart_drawing::withOpacity(Qt::white, 0.04), 1);
}

} // namespace

AdvancedPatternChartPainter::AdvancedPatternChartPainter(QList<QuizCandle> candles, int visibleCount, int revealCount,
                                                         bool answered, double pulse)
    : _candles(std::move(candles))
    , _visibleCount(visibleCount)
    , _revealCount(revealCount)
    , _answered(answered)
    , _pulse(pulse) {}

bool AdvancedPatternChartPainter::shouldRepaint(const AdvancedPatternChartPainter &oldPainter) const {
    return oldPainter._visibleCount != _visibleCount || oldPainter._answered != _answered ||
           oldPainter._pulse != _pulse;
}

double AdvancedPatternChartPainter::_calculatePriceStep(double range) {
    if (!(range > 0) || !std::isfinite(range))
        return 0;
    const double base = std::pow(10.0, std::floor(std::log10(range / 5)));
    const double x = range / 5 / base;
    // Range / 5 of 0.1 lands a hair above 2 in binary; such a value still counts as 2.
    constexpr double slack = 1 + 1e-9;
    if (x <= 1 * slack)
        return base;
    if (x <= 2 * slack)
        return 2 * base;
    if (x <= 5 * slack)
        return 5 * base;
    return 10 * base;
}

QString AdvancedPatternChartPainter::_formatPrice(double price) {
    const int decimals = price >= 100 ? 2 : price >= 1 ? 4 : 5;
    return QString::number(price, 'f', decimals);
}

QList<double> AdvancedPatternChartPainter::_gridPrices(double bottomPrice, double topPrice) {
    const double step = _calculatePriceStep(topPrice - bottomPrice);
    QList<double> prices;
    if (!(step > 0) || !std::isfinite(step))
        return prices;
    const double first = std::floor(bottomPrice / step);
    // Each line from its own multiple, so no error builds up along the way.
    for (int k = 0; k < patternMaxGridLines; ++k) {
        const double price = (first + k) * step;
        if (price > topPrice + step * 1e-9)
            break;
        prices.append(price);
    }
    return prices;
}

AdvancedPatternChartPainter::SwingMarkers
AdvancedPatternChartPainter::_findSwingMarkers(const QList<QuizCandle> &candles) {
    SwingMarkers markers;
    const int n = int(candles.size());
    for (int i = 2; i <= n - 3; ++i) {
        bool high = true;
        bool low = true;
        for (const int j : {i - 2, i - 1, i + 1, i + 2}) {
            high = high && candles.at(i).high > candles.at(j).high;
            low = low && candles.at(i).low < candles.at(j).low;
        }
        if (high && markers.highs.size() < 4)
            markers.highs.append(i);
        if (low && markers.lows.size() < 4)
            markers.lows.append(i);
    }
    return markers;
}

void AdvancedPatternChartPainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qsizetype n = _candles.size();
    const double width = size.width();
    const double height = size.height();
    const double plotHeight = height - 45;
    const double slot = n > 0 ? (width - patternLeftMargin - patternRightMargin) / double(n) : 0;
    const std::optional<chart_drawing::PriceScale> scale = chart_drawing::priceScaleOf(
        _candles, chart_drawing::scaledCandleCount(n, _revealCount, _answered));
    // Nothing shown, no room, or a flat series (or one with broken prices): the plain grid alone.
    if (n == 0 || _visibleCount <= 0 || plotHeight <= 0 || slot <= 0 || !scale) {
        _drawGrid(painter, size);
        painter.restore();
        return;
    }
    const double topPrice = scale->top;
    const double bottomPrice = scale->bottom;
    const double range = scale->range();
    const auto yOf = [&](double price) {
        return (topPrice - price) / range * plotHeight + patternPlotTop;
    };
    const auto xOf = [&](double j) {
        return (j + 0.5) * slot + patternLeftMargin;
    };
    const double bodyWidth = std::clamp(0.6 * slot, 3.0, 12.0);

    _drawAdvancedGrid(painter, size, bottomPrice, topPrice, range, plotHeight);

    const int shown = int(std::clamp<qsizetype>(_visibleCount, 0, n));
    for (int j = 0; j < shown; ++j) {
        const QuizCandle &candle = _candles.at(j);
        const bool up = candle.open <= candle.close;
        chart_drawing::CandleLook look;
        look.wickWidth = 1.2;
        look.bodyRadius = 1;
        if (_answered && j >= _revealCount) {
            const QColor colour = chart_drawing::withOpacity(up ? patternOutcomeUp : patternOutcomeDown, 0.9);
            look.wick = colour;
            look.body = colour;
            look.wickGlow = chart_drawing::withOpacity(colour, 0.3);
            look.wickGlowWidth = 4;
            look.wickGlowSigma = 3;
            look.bodyGlow = look.wickGlow;
            look.bodyGlowGrow = 4;
            look.bodyGlowRadius = 2;
            look.bodyGlowSigma = 4;
        } else {
            const QColor colour = up ? patternUp : patternDown;
            look.wick = chart_drawing::withOpacity(colour, 0.8);
            look.body = colour;
        }
        chart_drawing::drawCandle(painter, candle, xOf(j), bodyWidth, yOf, look);
    }

    // The colour follows the last candle drawn, so it never tells the outcome before the answer.
    const QuizCandle &last = _candles.at(shown - 1);
    const bool rising = shown > 1 && last.close >= _candles.at(shown - 2).close;
    _drawCurrentPriceLine(painter, size, yOf(last.close), last.close, rising);

    if (_answered)
        _drawPatternMarkers(painter, slot, plotHeight, range, topPrice);

    if (!_answered && _revealCount > 0 && _visibleCount >= _revealCount) {
        const double x = xOf(_revealCount - 1);
        const double bottom = height - patternPlotBottomMargin;
        chart_drawing::paintLineGlow(painter, x, patternPlotTop, bottom, 6,
                                     chart_drawing::withOpacity(patternDecision, 0.3 * _pulse), 8);
        painter.setPen(QPen(chart_drawing::withOpacity(patternDecision, 0.7), 2, Qt::SolidLine, Qt::FlatCap));
        chart_drawing::drawDashes(painter, QPointF(x, patternPlotTop), QPointF(x, bottom), 5, 10);
        QPainterPath chevron;
        chevron.moveTo(x - 8, 8);
        chevron.lineTo(x, 16);
        chevron.lineTo(x + 8, 8);
        painter.setPen(QPen(patternDecision, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
    }
    painter.restore();
}

void AdvancedPatternChartPainter::_drawGrid(QPainter &painter, const QSizeF &size) const {
    painter.setPen(patternGridPen());
    for (int k = 1; k <= 5; ++k) {
        const double y = k * size.height() / 6;
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
    for (int k = 1; k <= 7; ++k) {
        const double x = k * size.width() / 8;
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    }
}

void AdvancedPatternChartPainter::_drawAdvancedGrid(QPainter &painter, const QSizeF &size, double bottomPrice,
                                                    double topPrice, double range, double plotHeight) const {
    const double width = size.width();
    const double bottom = size.height() - patternPlotBottomMargin;
    painter.setFont(patternMonoFont(10));
    for (const double price : _gridPrices(bottomPrice, topPrice)) {
        const double y = (topPrice - price) / range * plotHeight + patternPlotTop;
        if (y < patternPlotTop || y > bottom)
            continue;
        painter.setPen(patternGridPen());
        painter.drawLine(QPointF(patternLeftMargin, y), QPointF(width - patternRightMargin, y));
        painter.setPen(chart_drawing::withOpacity(Qt::white, 0.5));
        painter.drawText(QRectF(width - 50, y - 10, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, _formatPrice(price));
    }
    painter.setPen(patternGridPen());
    for (int k = 1; k <= 5; ++k) {
        const double x = k * (width - patternLeftMargin - patternRightMargin) / 6 + patternLeftMargin;
        painter.drawLine(QPointF(x, patternPlotTop), QPointF(x, bottom));
    }
}

void AdvancedPatternChartPainter::_drawCurrentPriceLine(QPainter &painter, const QSizeF &size, double y, double price,
                                                        bool rising) const {
    const double width = size.width();
    const QColor colour = rising ? patternUp : patternDown;
    painter.setPen(QPen(chart_drawing::withOpacity(colour, 0.5), 1, Qt::SolidLine, Qt::FlatCap));
    chart_drawing::drawDashes(painter, QPointF(patternLeftMargin, y), QPointF(width - patternRightMargin, y), 4, 8);
    const QRectF tag(QPointF(width - 53, y - 9), QPointF(width - 5, y + 9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(tag, 3, 3);
    painter.setFont(patternMonoFont(9, 700));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, _formatPrice(price));
}

void AdvancedPatternChartPainter::_drawPatternMarkers(QPainter &painter, double slotWidth, double plotHeight,
                                                      double range, double topPrice) const {
    const SwingMarkers markers = _findSwingMarkers(_candles);
    const auto yOf = [&](double price) {
        return (topPrice - price) / range * plotHeight + patternPlotTop;
    };
    const auto ring = [&](double x, double y, const QColor &colour) {
        chart_drawing::paintGlow(painter, QRectF(x - 10, y - 10, 20, 20), 10, chart_drawing::withOpacity(colour, 0.3),
                                 6);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(x, y), 6, 6);
    };
    for (const int i : markers.highs)
        ring((i + 0.5) * slotWidth + patternLeftMargin, yOf(_candles.at(i).high) - 2, patternHighMarker);
    for (const int i : markers.lows)
        ring((i + 0.5) * slotWidth + patternLeftMargin, yOf(_candles.at(i).low) + 2, patternLowMarker);
}

} // namespace chart_quiz
