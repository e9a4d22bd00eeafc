#include "features/depth_map/presentation/trades_layer_painter.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace depth_map {

namespace {

const QColor tradesBuyDot = QColor::fromRgba(0xFF00FF88);
const QColor tradesSellDot = QColor::fromRgba(0xFFFF3B3B);

QColor tradesAtOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

// One pixel column's trades.
struct TradesVwapBucket {
    double priceVolume = 0;
    double volume = 0;
    double buyVolume = 0;
    double sellVolume = 0;

    void add(const AggTrade &trade) {
        priceVolume += trade.price * trade.quantity;
        volume += trade.quantity;
        if (trade.isBuyerMaker)
            sellVolume += trade.quantity;
        else
            buyVolume += trade.quantity;
    }
};

} // namespace

TradesLayerPainter::TradesLayerPainter(const QList<AggTrade> &trades, DepthMapView view, double dotScale)
    : _trades(trades), _view(view), _dotScale(dotScale) {}

double TradesLayerPainter::dotRadius(double volume, double maxVolume, double dotScale) {
    return (std::sqrt(volume) / std::sqrt(maxVolume) * (dotScale * 18) + 2.5) * 0.6;
}

void TradesLayerPainter::paint(QPainter &painter, QSizeF size) const {
    if (_trades.isEmpty())
        return;
    const qint64 windowMs = _view.windowMs();
    if (!(_view.priceMax - _view.priceMin > 0) || windowMs <= 0)
        return;
    const QRectF plot = chartPlotRect(size, _view.volumeBandHeight);
    const double w = plot.width();
    const double h = plot.height();
    if (!(w > 0) || !(h > 0))
        return;

    // Buckets by column, in the order the columns first received a trade.
    const int lastColumn = int(w);
    std::vector<int> slotOfColumn(std::size_t(lastColumn) + 1, -1);
    std::vector<int> columns;
    std::vector<TradesVwapBucket> buckets;
    const double msPerPixel = double(windowMs) / w;
    for (const AggTrade &trade : _trades) {
        if (!(trade.price >= _view.priceMin && trade.price <= _view.priceMax) || trade.time < _view.timeStart)
            continue;
        const double column = std::floor(double(trade.time - _view.timeStart) / msPerPixel);
        if (!(column >= 0 && column <= lastColumn))
            continue;
        int &slot = slotOfColumn[std::size_t(column)];
        if (slot < 0) {
            slot = int(buckets.size());
            buckets.emplace_back();
            columns.push_back(int(column));
        }
        buckets[std::size_t(slot)].add(trade);
    }
    double maxVolume = 0;
    for (const TradesVwapBucket &bucket : buckets)
        maxVolume = std::max(maxVolume, bucket.volume);
    if (!(maxVolume > 0))
        return;

    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t k = 0; k < buckets.size(); ++k) {
        const TradesVwapBucket &bucket = buckets[k];
        const double price = bucket.volume > 0 ? bucket.priceVolume / bucket.volume : 0;
        if (price < _view.priceMin || price > _view.priceMax)
            continue;
        const double r = dotRadius(bucket.volume, maxVolume, _dotScale);
        if (!(r > 0))
            continue;
        const QPointF centre(columns[k] + 0.5, _view.priceToY(price, h));
        const QColor &colour = bucket.buyVolume > bucket.sellVolume ? tradesBuyDot : tradesSellDot;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tradesAtOpacity(colour, 0.12));
        painter.drawEllipse(centre, r + 1.5, r + 1.5);
        painter.setBrush(tradesAtOpacity(colour, 0.5));
        painter.drawEllipse(centre, r, r);
        painter.setPen(QPen(tradesAtOpacity(colour, 0.35), 0.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
}

} // namespace depth_map
