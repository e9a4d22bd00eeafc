#pragma once

#include "models/trading_sandbox/position.h"

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace trading_sandbox {

// Draws over the chart a dashed line with a small label at each position's entry price, and the
// dashed current-price line with its tag in the price strip.
class TradeLevelsOverlay final {
public:
    TradeLevelsOverlay(std::optional<double> currentPrice, QList<Position> positions, QString symbol,
                       double chartHeight, double yMax, double yMin, QMarginsF insets = {0, 50, 90, 30});

    void paint(QPainter &painter, QSizeF size) const;
    // The price, the range and the id, entry, volume and side of each position decide.
    bool shouldRepaint(const TradeLevelsOverlay &previous) const;

    static bool positionsEqual(const QList<Position> &a, const QList<Position> &b);
    // "BUY 0.10".
    static QString positionLabel(const Position &position);

private:
    void drawPositionLevel(QPainter &painter, QSizeF size, const Position &position, double y) const;
    void drawCurrentPriceLine(QPainter &painter, QSizeF size, double price) const;

    std::optional<double> _currentPrice;
    QList<Position> _positions;
    QString _symbol;
    double _chartHeight;
    double _yMax;
    double _yMin;
    QMarginsF _insets;
};

} // namespace trading_sandbox
