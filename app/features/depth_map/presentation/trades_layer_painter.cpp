#include "features/depth_map/presentation/trades_layer_painter.h"

#include "features/depth_map/presentation/direct_blend.h"
#include "features/depth_map/presentation/panel_parts.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace depth_map {

namespace {

const QColor tradesBuyDot = QColor::fromRgba(0xFF00FF88);
const QColor tradesSellDot = QColor::fromRgba(0xFFFF3B3B);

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

constexpr double tradesHaloOpacity = 0.12;
constexpr double tradesDiscOpacity = 0.5;
constexpr double tradesRingOpacity = 0.35;
constexpr double tradesRingWidth = 0.6;
constexpr double tradesHaloWidth = 1.5;

// The dots straight into the painter's image: a thousand and more translucent antialiased circles a frame,
// three each, cost the painter's path filler over 15 ms. Per pixel, the halo, disc and ring coverages
// (from the distance of the pixel's centre to the dot's) make one source-over blend of the dot's colour,
// as the three shapes drawn one over the other would, inside `clip`.
class TradesDotBlender final {
public:
    // Null when the painter cannot be bypassed (another device or format, a transform, a clip of the
    // caller's, a scaled image).
    static std::optional<TradesDotBlender> of(QPainter &painter, const QRectF &clip) {
        QImage *image = direct_blend::imageOf(painter, false);
        if (!image)
            return std::nullopt;
        return TradesDotBlender(image, direct_blend::pixelsCentredIn(clip, *image));
    }

    void dot(QPointF centre, double r, QRgb rgb) const {
        const double outer = r + tradesHaloWidth;
        const double reach = outer + 0.5; // beyond it no pixel is touched
        // Inside the ring's reach every pixel gets the halo and the whole disc: one alpha.
        const double inner = r - tradesRingWidth / 2 - 0.5;
        const bool centredOnPixel = centre.x() - 0.5 == std::floor(centre.x() - 0.5);
        const double inner2 = inner > 0 ? inner * inner : -1;
        const quint32 innerAlpha = alphaOf(tradesHaloOpacity, tradesDiscOpacity, 0);
        const quint32 innerSource = direct_blend::premultiplied(rgb, innerAlpha);
        const int y1 = std::max(int(std::floor(centre.y() - reach)), _bounds.top());
        const int y2 = std::min(int(std::ceil(centre.y() + reach)), _bounds.bottom());
        for (int y = y1; y <= y2; ++y) {
            const double dy = y + 0.5 - centre.y();
            const double span2 = reach * reach - dy * dy;
            if (span2 < 0)
                continue;
            const double span = std::sqrt(span2);
            const int x1 = std::max(int(std::floor(centre.x() - 0.5 - span)), _bounds.left());
            const int x2 = std::min(int(std::ceil(centre.x() - 0.5 + span)), _bounds.right());
            quint32 *line = direct_blend::lineOf(_bits, _stride, y);
            const auto blendAt = [&](int x, double dx) {
                const double d2 = dx * dx + dy * dy;
                if (d2 < inner2) {
                    line[x] = innerSource + direct_blend::byteMul(line[x], 255 - innerAlpha);
                    return;
                }
                const quint32 a = edgeAlpha(std::sqrt(d2), r);
                if (a != 0)
                    line[x] = direct_blend::premultiplied(rgb, a) + direct_blend::byteMul(line[x], 255 - a);
            };
            if (centredOnPixel) {
                // Pixels at the same distance left and right of the centre share one coverage, and the
                // inner run of one alpha is blended in one go.
                const int cx = int(centre.x() - 0.5);
                const auto d2At = [&](int k) {
                    const double dx = double(k);
                    return dx * dx + dy * dy;
                };
                int innerReach = inner2 > dy * dy ? int(std::sqrt(inner2 - dy * dy)) : -1;
                while (innerReach >= 0 && !(d2At(innerReach) < inner2))
                    --innerReach;
                while (d2At(innerReach + 1) < inner2)
                    ++innerReach;
                if (innerReach >= 0) {
                    const int from = std::max(x1, cx - innerReach);
                    direct_blend::blendRun(line + from, std::min(x2, cx + innerReach) - from + 1, innerSource,
                                           255 - innerAlpha);
                }
                const int farthest = std::max(x2 - cx, cx - x1);
                // The edge's table places first, in single precision (a loop the compiler runs four at
                // a time), then the blends; the distance grows with k, so the first place past the
                // table ends the row.
                const int first = innerReach + 1;
                const int count = std::min(farthest - first + 1, int(edgePlaces.size()));
                const float dy2 = float(dy * dy);
                const float shift = float(-r - edgeFrom) * edgeSteps + 0.5f;
                for (int i = 0; i < count; ++i) {
                    const float k = float(first + i);
                    edgePlaces[std::size_t(i)] = int(std::sqrt(k * k + dy2) * float(edgeSteps) + shift);
                }
                const std::vector<quint8> &alphas = edgeAlphas();
                for (int i = 0; i < count; ++i) {
                    const int at = std::max(edgePlaces[std::size_t(i)], 0);
                    if (at >= int(alphas.size()))
                        break;
                    const quint32 a = alphas[std::size_t(at)];
                    if (a == 0)
                        continue;
                    const int k = first + i;
                    const quint32 source = direct_blend::premultiplied(rgb, a);
                    for (const int x : {cx + k, cx - k}) {
                        if (x >= x1 && x <= x2)
                            line[x] = source + direct_blend::byteMul(line[x], 255 - a);
                        if (k == 0)
                            break;
                    }
                }
                continue;
            }
            for (int x = x1; x <= x2; ++x)
                blendAt(x, x + 0.5 - centre.x());
        }
    }

private:
    TradesDotBlender(QImage *image, QRect bounds)
        : _bits(image->bits()), _stride(image->bytesPerLine()), _bounds(bounds) {}

    // The halo, disc and ring coverages at distance `d` from the centre, as one alpha. All three depend
    // on the distance from the disc's edge alone, so one table of 1/256 px steps serves every radius.
    static constexpr double edgeFrom = -(tradesRingWidth / 2 + 0.5);
    static constexpr double edgeTo = tradesHaloWidth + 0.5;
    static constexpr int edgeSteps = 256;
    static const std::vector<quint8> &edgeAlphas() {
        static const std::vector<quint8> table = [] {
            std::vector<quint8> t(std::size_t((edgeTo - edgeFrom) * edgeSteps) + 2);
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] = quint8(coverageAlpha(edgeFrom + double(i) / edgeSteps));
            return t;
        }();
        return table;
    }
    static quint32 edgeAlpha(double d, double r) {
        const std::vector<quint8> &table = edgeAlphas();
        const double at = (d - r - edgeFrom) * edgeSteps + 0.5;
        if (!(at < double(table.size())))
            return 0;
        return table[std::size_t(std::max(at, 0.0))];
    }
    // A row's edge places; a dot's row is never wider than the chart.
    mutable std::array<int, 512> edgePlaces{};
    // The three shapes' coverages `u` px outside the disc's edge.
    static quint32 coverageAlpha(double u) {
        return alphaOf(std::clamp(tradesHaloWidth - u + 0.5, 0.0, 1.0) * tradesHaloOpacity,
                       std::clamp(0.5 - u, 0.0, 1.0) * tradesDiscOpacity,
                       direct_blend::overlap(u - 0.5, u + 0.5, -tradesRingWidth / 2, tradesRingWidth / 2) *
                           tradesRingOpacity);
    }

    // The three shapes one over the other, as one alpha of 0 to 255.
    static quint32 alphaOf(double halo, double disc, double ring) {
        return quint32((1 - (1 - halo) * (1 - disc) * (1 - ring)) * 255 + 0.5);
    }

    uchar *_bits;
    qsizetype _stride;
    QRect _bounds;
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
    // Kept from frame to frame: painting allocates nothing once the sizes settle.
    thread_local std::vector<int> slotOfColumn;
    thread_local std::vector<int> columns;
    thread_local std::vector<TradesVwapBucket> buckets;
    slotOfColumn.assign(std::size_t(lastColumn) + 1, -1);
    columns.clear();
    buckets.clear();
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

    const std::optional<TradesDotBlender> blender = TradesDotBlender::of(painter, plot);
    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t k = 0; k < buckets.size(); ++k) {
        const TradesVwapBucket &bucket = buckets[k];
        const double price = bucket.volume > 0 ? bucket.priceVolume / bucket.volume : 0;
        if (!(price >= _view.priceMin && price <= _view.priceMax))
            continue;
        const double r = dotRadius(bucket.volume, maxVolume, _dotScale);
        if (!(r > 0))
            continue;
        const QPointF centre(columns[k] + 0.5, _view.priceToY(price, h));
        const QColor &colour = bucket.buyVolume > bucket.sellVolume ? tradesBuyDot : tradesSellDot;
        if (blender) {
            blender->dot(centre, r, colour.rgb());
            continue;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(atOpacity(colour, tradesHaloOpacity));
        painter.drawEllipse(centre, r + tradesHaloWidth, r + tradesHaloWidth);
        painter.setBrush(atOpacity(colour, tradesDiscOpacity));
        painter.drawEllipse(centre, r, r);
        painter.setPen(QPen(atOpacity(colour, tradesRingOpacity), tradesRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
}

} // namespace depth_map
