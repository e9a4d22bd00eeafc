#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QList>
#include <QSizeF>
#include <QString>

class QPainter;

namespace chart_quiz {

// Draws the chart of one pattern question: the candles revealed so far over a price grid spaced to the
// series, the current price, the decision line with its chevron while the player decides, and once answered
// the continuation candles with a glow and rings at the series' swing points. It keeps no state between paints.
class AdvancedPatternChartPainter final {
public:
    AdvancedPatternChartPainter(QList<QuizCandle> candles, int visibleCount, int revealCount, bool answered,
                                double pulse);

    void paint(QPainter &painter, const QSizeF &size) const;
    // Only the reveal counter, the answered flag and the pulse change between paints of one question.
    bool shouldRepaint(const AdvancedPatternChartPainter &oldPainter) const;

    // A grid step of 1, 2 or 5 times a power of ten giving about five lines over `range`; 0 when the range
    // is not a positive finite number, for which no grid is drawn.
    static double _calculatePriceStep(double range);
    // Two decimals from 100, four from 1, five below.
    static QString _formatPrice(double price);

    // Indexes of the swing points that get a ring: a high (low) strictly beyond the two candles on each side,
    // the first four of each kind in series order, searched over the whole series.
    struct SwingMarkers {
        QList<int> highs;
        QList<int> lows;
    };
    static SwingMarkers _findSwingMarkers(const QList<QuizCandle> &candles);

    // The prices the grid draws lines at for a plot whose prices run from `bottomPrice` to `topPrice`.
    static QList<double> _gridPrices(double bottomPrice, double topPrice);

private:
    void _drawGrid(QPainter &painter, const QSizeF &size) const;
    void _drawAdvancedGrid(QPainter &painter, const QSizeF &size, double bottomPrice, double topPrice, double range,
                           double plotHeight) const;
    void _drawCurrentPriceLine(QPainter &painter, const QSizeF &size, double y, double price, bool rising) const;
    void _drawPatternMarkers(QPainter &painter, double slotWidth, double plotHeight, double range,
                             double topPrice) const;

    QList<QuizCandle> _candles;
    int _visibleCount;
    int _revealCount;
    bool _answered;
    double _pulse;
};

} // namespace chart_quiz
