#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace trading_sandbox::chart_geometry {

// The chart box: a price strip on the right, symbol information above the plot, time labels below.
inline constexpr double priceStripWidth = 90;
inline constexpr double topMargin = 50;
inline constexpr double bottomMargin = 30;

inline double plotWidth(double boxWidth) {
    return boxWidth - priceStripWidth;
}
inline double plotHeight(double boxHeight) {
    return boxHeight - topMargin - bottomMargin;
}

// yMax at the plot's top (y 50).
inline double priceToY(double price, double yMin, double yMax, double plotHeight) {
    return (yMax - price) / (yMax - yMin) * plotHeight + topMargin;
}
// Whole milliseconds since the domain's start over the domain's span.
inline double timeToX(qint64 timeMs, qint64 startMs, qint64 endMs, double plotWidth) {
    return double(timeMs - startMs) / double(endMs - startMs) * plotWidth;
}

// 70 % of a bar's slot, 2..20 wide.
double bodyWidth(double plotWidth, int candleCount);
// Mapped by time from 10 bars up; below that the candles stand in equal slots.
double candleX(int index, int candleCount, qint64 openMs, qint64 startMs, qint64 endMs, double plotWidth);

// Fixed-point with that many decimals, "." as the point.
QString formatPrice(double price, int digits);

struct PriceLabel {
    double y;
    QString text;
};
// 13 labels from yMax down to yMin; non-finite prices left out.
QList<PriceLabel> priceLabels(double yMin, double yMax, double plotHeight, int digits);

// Indices of the candles that carry a time label: up to 10, spread evenly.
QList<int> timeLabelIndices(int candleCount);
// The local open time as "5 Mar 09:05".
QString timeLabelText(const QDateTime &time);

// A position's label box, just above its line, kept within the plot.
QRectF positionLabelBox(double lineY, QSizeF textSize, double boxHeight);
// The current-price tag, centred in the price strip on its line, kept within the plot.
QRectF priceTagBox(double lineY, QSizeF textSize, QSizeF box);

} // namespace trading_sandbox::chart_geometry
