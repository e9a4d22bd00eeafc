#include "widgets/trading_sandbox/candlestick_painter.h"

#include "services/trading_sandbox/symbol_catalogue.h"
#include "widgets/trading_sandbox/chart_colours.h"
#include "widgets/trading_sandbox/chart_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace trading_sandbox {

namespace cg = chart_geometry;

namespace {

QFont candleChartFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Dashes of 5 every 8 along A..B, the last one cut at B, added to `dashes`.
void addCandleDashes(QList<QLineF> &dashes, QPointF a, QPointF b) {
    const QPointF delta = b - a;
    const double length = std::hypot(delta.x(), delta.y());
    if (length <= 0)
        return;
    const QPointF unit = delta / length;
    for (double from = 0; from < length; from += 8)
        dashes.append(QLineF(a + unit * from, a + unit * std::min(from + 5, length)));
}

} // namespace

MT5CandlestickPainterV2::MT5CandlestickPainterV2(QList<Candle> candles, QString symbol, Timeframe timeframe,
                                                 QString description, const QDateTime &xDomainStart,
                                                 const QDateTime &xDomainEnd, double yMin, double yMax)
    : _candles(std::move(candles))
    , _symbol(std::move(symbol))
    , _timeframe(timeframe)
    , _description(std::move(description))
    , _startMs(xDomainStart.toMSecsSinceEpoch())
    , _endMs(xDomainEnd.toMSecsSinceEpoch())
    , _yMin(yMin)
    , _yMax(yMax) {
    _openMs.reserve(_candles.size());
    for (const Candle &candle : std::as_const(_candles))
        _openMs.append(candle.openTime.toDateTime().toMSecsSinceEpoch());
}

bool MT5CandlestickPainterV2::shouldRepaint(const MT5CandlestickPainterV2 &previous) const {
    if (_yMin != previous._yMin || _yMax != previous._yMax || _startMs != previous._startMs ||
        _endMs != previous._endMs || _candles.size() != previous._candles.size())
        return true;
    if (_candles.isEmpty())
        return false;
    const Candle &now = _candles.constLast();
    const Candle &before = previous._candles.constLast();
    return now.close != before.close || now.high != before.high || now.low != before.low || now.open != before.open;
}

void MT5CandlestickPainterV2::paint(QPainter &painter, QSizeF size) const {
    const double span = _yMax - _yMin;
    if (_candles.isEmpty() || !std::isfinite(span) || !(span > 0) || _endMs - _startMs <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    drawSymbolInfo(painter);
    drawGrid(painter, size);
    drawCandles(painter, size);
    drawPriceLabels(painter, size);
    drawTimeLabels(painter, size);
    painter.restore();
}

void MT5CandlestickPainterV2::drawSymbolInfo(QPainter &painter) const {
    static const QFont titleFont = candleChartFont(16, QFont::Bold);
    static const QFont descriptionFont = candleChartFont(12, QFont::Normal);
    static const QFont statusFont = candleChartFont(11, QFont::Normal);
    painter.setFont(titleFont);
    painter.setPen(chart_colours::white());
    painter.drawStaticText(QPointF(8, 8), QStaticText(_symbol + QStringLiteral(" ▼ ") + timeframeLabel(_timeframe)));
    painter.setFont(descriptionFont);
    painter.setPen(chart_colours::at(chart_colours::white(), chart_colours::opacity70));
    painter.drawStaticText(QPointF(8, 28), QStaticText(_description));
    painter.setFont(statusFont);
    painter.setPen(chart_colours::at(chart_colours::green(), chart_colours::opacity80));
    painter.drawStaticText(QPointF(8, 42), QStaticText(QStringLiteral("Market open")));
}

void MT5CandlestickPainterV2::drawGrid(QPainter &painter, QSizeF size) const {
    const double pw = cg::plotWidth(size.width());
    const double ph = cg::plotHeight(size.height());
    QList<QLineF> dashes;
    dashes.reserve(int(11 * (pw + ph) / 8) + 22);
    for (int i = 0; i <= 10; ++i) {
        const double y = cg::topMargin + i / 10.0 * ph;
        addCandleDashes(dashes, {0, y}, {pw, y});
        const double x = i / 10.0 * pw;
        addCandleDashes(dashes, {x, cg::topMargin}, {x, size.height() - cg::bottomMargin});
    }
    // Axis-parallel hairlines: crisp and far cheaper without antialiasing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(chart_colours::at(chart_colours::white(), chart_colours::opacity10), 1));
    painter.drawLines(dashes);
    painter.restore();
}

void MT5CandlestickPainterV2::drawCandles(QPainter &painter, QSizeF size) const {
    const double pw = cg::plotWidth(size.width());
    const double ph = cg::plotHeight(size.height());
    const int n = int(_candles.size());
    const double bw = cg::bodyWidth(pw, n);
    const double top = cg::topMargin;
    const double bottom = size.height() - cg::bottomMargin;
    const auto mapY = [&](double price) {
        return std::clamp(cg::priceToY(price, _yMin, _yMax, ph), top, bottom);
    };
    // Gathered by colour and drawn in batches: bodies cover their wicks and candles never overlap,
    // so the order within a kind does not show.
    QList<QLineF> wicks[2];
    QList<QRectF> bodies[2];
    QList<QLineF> flats[2];
    for (int i = 0; i < n; ++i) {
        const Candle &candle = _candles.at(i);
        const double x = cg::candleX(i, n, _openMs.at(i), _startMs, _endMs, pw);
        if (x < 0 || x > pw)
            continue;
        const double highY = mapY(candle.high);
        const double lowY = mapY(candle.low);
        const double openY = mapY(candle.open);
        const double closeY = mapY(candle.close);
        const int kind = candle.close > candle.open ? 0 : 1;
        if (std::isfinite(highY) && std::isfinite(lowY) && highY != lowY)
            wicks[kind].append(QLineF(x, highY, x, lowY));
        const double bodyTop = std::min(openY, closeY);
        const double bodyBottom = std::max(openY, closeY);
        if (bodyBottom - bodyTop >= 1)
            bodies[kind].append(QRectF(x - bw / 2, bodyTop, bw, bodyBottom - bodyTop));
        else
            flats[kind].append(QLineF(x - bw / 2, bodyTop, x + bw / 2, bodyTop));
    }
    const QColor colours[2] = {chart_colours::white(), chart_colours::red()};
    painter.save();
    for (int kind = 0; kind < 2; ++kind) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(colours[kind], 1.5));
        painter.drawLines(wicks[kind]);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[kind]);
        painter.drawRects(bodies[kind]);
        QPen flatPen(colours[kind], 2);
        flatPen.setCapStyle(Qt::FlatCap);
        painter.setPen(flatPen);
        painter.drawLines(flats[kind]);
    }
    painter.restore();
}

void MT5CandlestickPainterV2::drawPriceLabels(QPainter &painter, QSizeF size) const {
    static const QFont font = candleChartFont(13, QFont::Medium);
    painter.setFont(font);
    painter.setPen(chart_colours::white());
    const QFontMetricsF metrics(font);
    QStaticText label; // one layout object for all the labels
    label.setTextFormat(Qt::PlainText);
    const int digits = symbol_catalogue::digits(_symbol);
    for (const cg::PriceLabel &price : cg::priceLabels(_yMin, _yMax, cg::plotHeight(size.height()), digits)) {
        label.setText(price.text);
        label.prepare(QTransform(), font);
        const QSizeF textSize = label.size();
        painter.drawStaticText(QPointF(size.width() - 8 - textSize.width(), price.y - textSize.height() / 2), label);
    }
}

void MT5CandlestickPainterV2::drawTimeLabels(QPainter &painter, QSizeF size) const {
    static const QFont font = candleChartFont(10, QFont::Normal);
    painter.setFont(font);
    painter.setPen(chart_colours::at(chart_colours::white(), chart_colours::opacity70));
    const double pw = cg::plotWidth(size.width());
    QStaticText label;
    label.setTextFormat(Qt::PlainText);
    for (const int index : cg::timeLabelIndices(int(_candles.size()))) {
        const double x = cg::timeToX(_openMs.at(index), _startMs, _endMs, pw);
        if (x < 0 || x > pw)
            continue;
        label.setText(cg::timeLabelText(_candles.at(index).openTime.toDateTime()));
        label.prepare(QTransform(), font);
        painter.drawStaticText(QPointF(x - label.size().width() / 2, size.height() - 25), label);
    }
}

} // namespace trading_sandbox
