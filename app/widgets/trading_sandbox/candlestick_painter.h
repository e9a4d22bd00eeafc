#pragma once

#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/timeframe.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

class QPainter;

namespace trading_sandbox {

// Draws the chart itself: black background, symbol information, dashed grid, the visible
// candles, price labels on the right and time labels at the bottom.
class MT5CandlestickPainterV2 final {
public:
    MT5CandlestickPainterV2(QList<Candle> candles, QString symbol, Timeframe timeframe, QString description,
                            const QDateTime &xDomainStart, const QDateTime &xDomainEnd, double yMin, double yMax);

    void paint(QPainter &painter, QSizeF size) const;
    // Only the domains, the count and the last candle's prices decide.
    bool shouldRepaint(const MT5CandlestickPainterV2 &previous) const;

    const QList<Candle> &candles() const { return _candles; }

private:
    void drawSymbolInfo(QPainter &painter) const;
    void drawGrid(QPainter &painter, QSizeF size) const;
    void drawCandles(QPainter &painter, QSizeF size) const;
    void drawPriceLabels(QPainter &painter, QSizeF size) const;
    void drawTimeLabels(QPainter &painter, QSizeF size) const;

    QList<Candle> _candles;
    QList<qint64> _openMs; // the candles' open times, read once
    QString _symbol;
    Timeframe _timeframe;
    QString _description;
    qint64 _startMs;
    qint64 _endMs;
    double _yMin;
    double _yMax;
};

} // namespace trading_sandbox
