#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

// The drawing pieces both quiz chart painters share: the price scale, opacity, dashes drawn as their own segments,
// blurred glows, and one candle.
namespace chart_quiz::chart_drawing {

// The prices a chart spans: the lowest low to the highest high of the candles it scales over, with 12% of
// that of room above and below.
struct PriceScale {
    double top = 0;
    double bottom = 0;
    double range() const { return top - bottom; }
};
// Over the first `count` candles (all of them when count is larger). Null for no candles, a flat series, or
// one with broken prices: it has no scale to draw on.
std::optional<PriceScale> priceScaleOf(const QList<QuizCandle> &candles, qsizetype count);
// How many leading candles a question's chart scales over: while the question is open only those shown
// before the answer, so the room above and below them tells nothing of the outcome; once answered all.
qsizetype scaledCandleCount(qsizetype candleCount, int revealCount, bool answered);
// Two decimals, more where a fifth of the range would otherwise read as one price (charts of currency pairs
// move by ten-thousandths), none for prices of five digits and more, whose decimals would not fit the scale.
int decimalsForRange(double range, double topPrice);

QColor withOpacity(QColor colour, double opacity);

// A dashed straight line, `dash` long every `period`, starting with a dash at `from`.
void drawDashes(QPainter &painter, const QPointF &from, const QPointF &to, double dash, double period);

// A normal blur of `sigma` round a filled rounded rectangle in `colour` (its alpha as opacity).
void paintGlow(QPainter &painter, const QRectF &shape, double radius, const QColor &colour, double sigma);
// A vertical line's glow: the stroke as a rectangle along the line.
void paintLineGlow(QPainter &painter, double x, double y1, double y2, double stroke, const QColor &colour,
                   double sigma);

// How one candle is drawn: its wick and body, and for the glowing ones a blurred wick and body under them.
struct CandleLook {
    QColor wick;
    double wickWidth = 1;
    QColor body;
    double bodyRadius = 1;
    // A glow line under the wick (when its colour is valid).
    QColor wickGlow;
    double wickGlowWidth = 0;
    double wickGlowSigma = 0;
    // A glow under the body, `bodyGlowGrow` larger each way (when its colour is valid).
    QColor bodyGlow;
    double bodyGlowGrow = 0;
    double bodyGlowRadius = 0;
    double bodyGlowSigma = 0;
};

// A candle centred on `x`; `yOf` maps a price to y. The body is at least 1 high.
void drawCandle(QPainter &painter, const QuizCandle &candle, double x, double bodyWidth,
                const std::function<double(double)> &yOf, const CandleLook &look);

} // namespace chart_quiz::chart_drawing
