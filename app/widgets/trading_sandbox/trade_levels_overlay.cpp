#include "widgets/trading_sandbox/trade_levels_overlay.h"

#include "services/trading_sandbox/symbol_catalogue.h"
#include "widgets/trading_sandbox/chart_colours.h"
#include "widgets/trading_sandbox/chart_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QPainter>

#include <cmath>

namespace trading_sandbox {

namespace {

QFont overlayFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

// Whole dashes of 4 with `gap` between them, no partial dash at the end, in one stroke.
void strokeOverlayDashes(QPainter &painter, QPointF a, QPointF b, double gap) {
    const QPointF delta = b - a;
    const double length = std::hypot(delta.x(), delta.y());
    if (length <= 0)
        return;
    const QPointF unit = delta / length;
    const int count = int(std::floor(length / (4 + gap)));
    QList<QLineF> dashes;
    dashes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double from = i * (4 + gap);
        dashes.append(QLineF(a + unit * from, a + unit * (from + 4)));
    }
    // Horizontal hairlines: crisp and far cheaper without antialiasing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLines(dashes);
    painter.restore();
}

} // namespace

TradeLevelsOverlay::TradeLevelsOverlay(std::optional<double> currentPrice, QList<Position> positions, QString symbol,
                                       double chartHeight, double yMax, double yMin, QMarginsF insets)
    : _currentPrice(currentPrice)
    , _positions(std::move(positions))
    , _symbol(std::move(symbol))
    , _chartHeight(chartHeight)
    , _yMax(yMax)
    , _yMin(yMin)
    , _insets(insets) {}

bool TradeLevelsOverlay::positionsEqual(const QList<Position> &a, const QList<Position> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Position &x = a.at(i);
        const Position &y = b.at(i);
        if (x.id != y.id || x.entryPrice != y.entryPrice || x.volume != y.volume || x.side != y.side)
            return false;
    }
    return true;
}

bool TradeLevelsOverlay::shouldRepaint(const TradeLevelsOverlay &previous) const {
    if (_currentPrice != previous._currentPrice || _positions.size() != previous._positions.size() ||
        _yMin != previous._yMin || _yMax != previous._yMax)
        return true;
    return !positionsEqual(previous._positions, _positions);
}

QString TradeLevelsOverlay::positionLabel(const Position &position) {
    return position.side + u' ' + QString::number(position.volume, 'f', 2);
}

void TradeLevelsOverlay::paint(QPainter &painter, QSizeF size) const {
    if (!(_yMax > _yMin) || !std::isfinite(_yMax) || !std::isfinite(_yMin))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (_currentPrice)
        drawCurrentPriceLine(painter, size, *_currentPrice);
    for (const Position &position : _positions) {
        if (position.entryPrice < _yMin || position.entryPrice > _yMax)
            continue;
        const double y = (_yMax - position.entryPrice) / (_yMax - _yMin) * _chartHeight + _insets.top();
        drawPositionLevel(painter, size, position, y);
    }
    painter.restore();
}

void TradeLevelsOverlay::drawPositionLevel(QPainter &painter, QSizeF size, const Position &position, double y) const {
    static const QFont font = overlayFont(9);
    const QColor colour = chart_colours::at(position.side == u"BUY" ? chart_colours::blue() : chart_colours::red(),
                                            chart_colours::opacity80);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    strokeOverlayDashes(painter, {_insets.left(), y}, {size.width() - _insets.right(), y}, 3);

    const QString text = positionLabel(position);
    const QFontMetricsF metrics(font);
    const QRectF box =
        chart_geometry::positionLabelBox(y, {metrics.horizontalAdvance(text), metrics.height()}, size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, 2, 2);
    painter.setFont(font);
    painter.setPen(chart_colours::white());
    painter.drawText(QRectF(box.left() + 2, box.top() + 2, box.width() - 4, box.height() - 4),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

void TradeLevelsOverlay::drawCurrentPriceLine(QPainter &painter, QSizeF size, double price) const {
    if (price < _yMin || price > _yMax)
        return;
    static const QFont font = overlayFont(11);
    const double y = (_yMax - price) / (_yMax - _yMin) * _chartHeight + _insets.top();
    painter.setPen(QPen(chart_colours::at(chart_colours::blue(), chart_colours::opacity70), 1));
    painter.setBrush(Qt::NoBrush);
    strokeOverlayDashes(painter, {_insets.left(), y}, {size.width() - _insets.right(), y}, 4);

    const QString text = chart_geometry::formatPrice(price, symbol_catalogue::digits(_symbol));
    const QFontMetricsF metrics(font);
    const QRectF box = chart_geometry::priceTagBox(y, {metrics.horizontalAdvance(text), metrics.height()}, size);
    painter.setPen(QPen(chart_colours::at(chart_colours::white(), chart_colours::opacity20), 1));
    painter.setBrush(chart_colours::at(chart_colours::blue(), chart_colours::opacity80));
    painter.drawRoundedRect(box, 3, 3);
    painter.setFont(font);
    painter.setPen(chart_colours::white());
    painter.drawText(QRectF(box.left() + 3, box.top() + 3, box.width() - 6, box.height() - 6),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace trading_sandbox
