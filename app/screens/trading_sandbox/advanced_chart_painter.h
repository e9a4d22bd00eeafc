#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QList>
#include <QSizeF>

class QPainter;

namespace chart_quiz {

// Draws the chart of one buy-or-sell question: the candles revealed so far over a scale fixed by the candles
// shown before the answer (widened over the outcome once answered), the key levels before the decision
// point, the decision line, the current price and, once answered, the outcome candles and a badge with the
// correct answer. It keeps no state between paints.
class AdvancedChartPainter final {
public:
    struct PriceLevel {
        double price = 0;
        bool isSupport = false;

        bool operator==(const PriceLevel &) const = default;
    };

    AdvancedChartPainter(QList<QuizCandle> candles, int visibleCount, int revealCount, bool answered, bool isBuy,
                         double pulse);

    void paint(QPainter &painter, const QSizeF &size) const;
    // Only the reveal counter, the answered flag and the pulse change between paints of one question.
    bool shouldRepaint(const AdvancedChartPainter &oldPainter) const;

    // Swing highs and lows among the candles before the decision point: per side the two nearest the
    // decision candle's close, after merging levels closer than 1 % of their price range; highest first.
    static QList<PriceLevel> _findKeyLevels(const QList<QuizCandle> &candles, int revealCount);

private:
    void _drawGrid(QPainter &painter, const QSizeF &size) const;
    void _drawPriceScale(QPainter &painter, const QSizeF &size, double bottomPrice, double topPrice,
                         double plotHeight) const;
    void _drawSRLevel(QPainter &painter, const QSizeF &size, bool isSupport, double y) const;
    void _drawAnswerIndicator(QPainter &painter, bool isBuy) const;

    QList<QuizCandle> _candles;
    int _visibleCount;
    int _revealCount;
    bool _answered;
    bool _isBuy;
    double _pulse;
};

} // namespace chart_quiz
