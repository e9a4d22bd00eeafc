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
#include <cmath>
#include <optional>
#include <unordered_map>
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
// as the three shapes drawn one over the other would, inside `clip`. A dot's coverages are a mask kept
// for its radius and its centre's place within a pixel, both to a sixteenth of a pixel: the dots of a
// frame share a handful of masks, and a mask's rows blend four pixels at a time.
// The buckets of the last collection, kept from frame to frame: painting allocates nothing once the
// sizes settle.
thread_local std::vector<int> tradesSlotOfColumn;
thread_local std::vector<int> tradesColumns;
thread_local std::vector<TradesVwapBucket> tradesBuckets;

class TradesDotBlender final {
public:
    // Null when the painter cannot be bypassed (another device or format, a transform, a clip of the
    // caller's other than a rectangle, a scaled image).
    static std::optional<TradesDotBlender> of(QPainter &painter, const QRectF &clip) {
        QImage *image = direct_blend::imageOf(painter, true);
        if (!image || !direct_blend::rectangularClip(painter))
            return std::nullopt;
        return TradesDotBlender(
            image, direct_blend::pixelsCentredIn(clip, *image).intersected(direct_blend::callerClip(painter, *image)));
    }

    void dot(QPointF centre, double r, QRgb rgb) const {
        const auto sixteenths = [](double v) {
            return std::floor(std::clamp(v, -1e9, 1e9) * maskSteps + 0.5);
        };
        const double radiusSteps = sixteenths(r);
        const double xSteps = sixteenths(centre.x());
        const double ySteps = sixteenths(centre.y());
        if (!(radiusSteps > 0) || radiusSteps > maxRadiusSteps)
            return;
        // The pixel the quantised centre lies in, and the centre's place inside it.
        const double baseX = std::floor(xSteps / maskSteps);
        const double baseY = std::floor(ySteps / maskSteps);
        const int fx = int(xSteps - baseX * maskSteps);
        const int fy = int(ySteps - baseY * maskSteps);
        const DotMask &mask = maskOf(int(radiusSteps), fx, fy);
        const double left = baseX - mask.reach;
        const double top = baseY - mask.reach;
        if (left > _bounds.right() || left + mask.size <= _bounds.left() || top > _bounds.bottom() ||
            top + mask.size <= _bounds.top())
            return;
        const int x0 = int(left);
        const int y0 = int(top);
        for (int j = std::max(0, _bounds.top() - y0); j < mask.size && y0 + j <= _bounds.bottom(); ++j) {
            const auto [from, to] = mask.spans[std::size_t(j)];
            const int x1 = std::max(x0 + from, _bounds.left());
            const int x2 = std::min(x0 + to, _bounds.right());
            if (x1 > x2)
                continue;
            const quint8 *alphas = mask.alphas.data() + std::size_t(j) * std::size_t(mask.size) + (x1 - x0);
            direct_blend::blendMasked(direct_blend::lineOf(_bits, _stride, y0 + j) + x1, alphas, x2 - x1 + 1, rgb);
        }
    }

    // The masks kept for the next frames, and their release when the chart goes.
    static std::size_t heldBytes() { return maskBytes(); }
    static void release() {
        std::unordered_map<quint32, DotMask>().swap(masks());
        maskBytes() = 0;
    }

private:
    TradesDotBlender(QImage *image, QRect bounds)
        : _bits(image->bits()), _stride(image->bytesPerLine()), _bounds(bounds) {}

    static constexpr int maskSteps = 16;
    static constexpr double maxRadiusSteps = 4096.0 * maskSteps;
    // Enough for every radius and place of a frame's dots; past it the masks are made afresh.
    static constexpr std::size_t maskBudgetBytes = 2 * 1024 * 1024;

    // A dot's alphas over `size` x `size` pixels, its centre `reach` pixels in from the top left corner
    // (plus the place inside that pixel), with each row's first and last pixel that is not clear.
    struct DotMask {
        int reach = 0;
        int size = 0;
        std::vector<quint8> alphas;
        std::vector<std::pair<int, int>> spans;
    };

    static std::unordered_map<quint32, DotMask> &masks() {
        thread_local std::unordered_map<quint32, DotMask> kept;
        return kept;
    }
    static std::size_t &maskBytes() {
        thread_local std::size_t bytes = 0;
        return bytes;
    }

    static const DotMask &maskOf(int radiusSteps, int fx, int fy) {
        std::unordered_map<quint32, DotMask> &kept = masks();
        const quint32 key = (quint32(radiusSteps) << 10) | (quint32(fx) << 5) | quint32(fy);
        if (const auto found = kept.find(key); found != kept.end())
            return found->second;
        if (maskBytes() > maskBudgetBytes) {
            kept.clear();
            maskBytes() = 0;
        }
        DotMask &mask = kept[key];
        const double r = double(radiusSteps) / maskSteps;
        const double cx = double(fx) / maskSteps;
        const double cy = double(fy) / maskSteps;
        const double reach = r + tradesHaloWidth + 0.5; // beyond it no pixel is touched
        // Inside the ring's reach every pixel gets the halo and the whole disc: one alpha.
        const double inner = r - tradesRingWidth / 2 - 0.5;
        const double inner2 = inner > 0 ? inner * inner : -1;
        const quint8 innerAlpha = quint8(alphaOf(tradesHaloOpacity, tradesDiscOpacity, 0));
        mask.reach = int(std::ceil(reach)) + 1;
        mask.size = 2 * mask.reach + 1;
        mask.alphas.assign(std::size_t(mask.size) * std::size_t(mask.size), 0);
        mask.spans.assign(std::size_t(mask.size), {0, -1});
        for (int j = 0; j < mask.size; ++j) {
            const double dy = j - mask.reach + 0.5 - cy;
            quint8 *row = mask.alphas.data() + std::size_t(j) * std::size_t(mask.size);
            auto &[from, to] = mask.spans[std::size_t(j)];
            from = mask.size;
            for (int i = 0; i < mask.size; ++i) {
                const double dx = i - mask.reach + 0.5 - cx;
                const double d2 = dx * dx + dy * dy;
                const quint8 a = d2 < inner2 ? innerAlpha : quint8(edgeAlpha(std::sqrt(d2), r));
                row[i] = a;
                if (a != 0) {
                    from = std::min(from, i);
                    to = i;
                }
            }
        }
        maskBytes() += mask.alphas.capacity() + mask.spans.capacity() * sizeof(mask.spans[0]);
        return mask;
    }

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

std::size_t TradesLayerPainter::heldBufferBytes() {
    return TradesDotBlender::heldBytes();
}

void TradesLayerPainter::releaseBuffers() {
    TradesDotBlender::release();
}

double TradesLayerPainter::dotRadius(double volume, double maxVolume, double dotScale) {
    return (std::sqrt(volume) / std::sqrt(maxVolume) * (dotScale * 18) + 2.5) * 0.6;
}

double TradesLayerPainter::collectBuckets(double w) const {
    // Buckets by column, in the order the columns first received a trade.
    const int lastColumn = int(w);
    std::vector<int> &slotOfColumn = tradesSlotOfColumn;
    std::vector<int> &columns = tradesColumns;
    std::vector<TradesVwapBucket> &buckets = tradesBuckets;
    slotOfColumn.assign(std::size_t(lastColumn) + 1, -1);
    columns.clear();
    buckets.clear();
    const double msPerPixel = double(_view.windowMs()) / w;
    for (const AggTrade &trade : _trades) {
        if (!(trade.price >= _view.priceMin && trade.price <= _view.priceMax) || trade.time < _view.timeStart)
            continue;
        const double column = std::floor((double(trade.time - _view.timeStart) - _view.gridShiftMs) / msPerPixel);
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
    return maxVolume;
}

double TradesLayerPainter::maxBucketVolume(QSizeF size) const {
    const double w = chartPlotRect(size, _view.volumeBandHeight).width();
    if (_trades.isEmpty() || _view.windowMs() <= 0 || !(w > 0))
        return 0;
    return collectBuckets(w);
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

    const double maxVolume = collectBuckets(w);
    if (!(maxVolume > 0))
        return;
    const std::vector<int> &columns = tradesColumns;
    const std::vector<TradesVwapBucket> &buckets = tradesBuckets;

    const std::optional<TradesDotBlender> blender = TradesDotBlender::of(painter, plot);
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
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
