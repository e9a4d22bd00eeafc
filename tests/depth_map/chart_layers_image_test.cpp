#include "features/depth_map/presentation/direct_blend.h"
#include "features/depth_map/presentation/heatmap_painter.h"
#include "features/depth_map/presentation/layer_painter.h"
#include "heatmap_fixture.h"
#include "layers_fixture.h"
#include "recording_paint_device.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace depth_map;
using namespace depth_map::fixture;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

const HeatmapFixture &layersHeatmap() {
    static const HeatmapFixture f = makeHeatmapFixture();
    return f;
}

const LayersFixture &layersData() {
    static const LayersFixture f = makeLayersFixture();
    return f;
}

struct LayerSwitches {
    bool heatmap = true;
    bool candles = true;
    bool trades = true;
    bool footprint = true;
};

// The chart as the screen composes it: the background, then the layers of the switched-on settings.
void paintChart(QPaintDevice &device, const DepthMapView &view, LayerSwitches on) {
    const HeatmapFixture &h = layersHeatmap();
    const LayersFixture &f = layersData();
    const QSizeF size(device.width(), device.height());
    QPainter painter(&device);
    if (on.heatmap) {
        const QList<HeatmapColumn> visible = fixtureVisible(h.columns, view);
        HeatmapPainter(visible, h.currentPrice, view, h.forward, 0, h.bbo, true, h.volumeBars, true, true, 0)
            .paint(painter, size);
    } else {
        EmptyBgPainter().paint(painter, size);
    }
    LayerPainter(PriceStructurePainter(f.priceHistory, f.vwapHistory, f.candles, f.highestPrice,
                                       layersLowestForChart(f), view, on.candles),
                 on.footprint ? std::optional<FootprintPainter>(FootprintPainter(f.footprint, view)) : std::nullopt,
                 on.trades ? std::optional<TradesLayerPainter>(TradesLayerPainter(f.trades, view, 1.5)) : std::nullopt,
                 on.candles ? std::optional<CandleOverlayPainter>(CandleOverlayPainter(f.candles, view, layersMinuteMs))
                            : std::nullopt)
        .paint(painter, size);
}

QImage renderChart(QSize size, const DepthMapView &view, LayerSwitches on, const QString &name) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    paintChart(image, view, on);
    testing_support::saveImage(image, name);
    return image;
}

QList<PaintOp> recordChart(QSize size, const DepthMapView &view, LayerSwitches on) {
    RecordingPaintDevice device(size);
    paintChart(device, view, on);
    return device.ops();
}

int countPixels(const QImage &image, const QRect &area, QRgb colour) {
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            hits += image.pixel(x, y) == colour ? 1 : 0;
    return hits;
}

int countMatching(const QImage &image, const QRect &area, auto pred) {
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            hits += pred(image.pixel(x, y)) ? 1 : 0;
    return hits;
}

int countOps(const QList<PaintOp> &ops, PaintOp::Kind kind, QRgb rgb, int alpha) {
    return int(std::count_if(ops.begin(), ops.end(), [&](const PaintOp &op) {
        return op.kind == kind && (op.colour.rgb() & 0xFFFFFF) == (rgb & 0xFFFFFF) && op.colour.alpha() == alpha;
    }));
}

// The fixture's view narrowed to ±`halfRange` around the price at the present.
DepthMapView layersZoomed(qint64 spanMs, double halfRange) {
    DepthMapView view = fixtureView(spanMs);
    const double middle = layersPrice(fixtureNowMs - 300000);
    view.priceMin = middle - halfRange;
    view.priceMax = middle + halfRange;
    return view;
}

constexpr QRgb risingRgb = 0xFF00DD66;
constexpr QRgb fallingRgb = 0xFFFF2233;

} // namespace

TEST(ChartLayersImage, FourHoursOfMinuteCandlesRawAndMerged) {
    // 1000 px for four hours and the hour of forward space: 3.3 px a candle, drawn as they are.
    const DepthMapView view = fixtureView(14400000);
    const QImage raw = renderChart(QSize(1064, 1080), view, {.trades = false, .footprint = false},
                                   QStringLiteral("layers_candles_raw_1000px"));
    const int plotH = 1080 - 24 - 40;
    const int liveEdge = int(1000 * 0.8);
    EXPECT_GT(countPixels(raw, QRect(0, 0, liveEdge, plotH), risingRgb), 200);
    EXPECT_GT(countPixels(raw, QRect(0, 0, liveEdge, plotH), fallingRgb), 200);
    EXPECT_EQ(countPixels(raw, QRect(liveEdge + 6, 0, 1000 - liveEdge - 6, plotH), risingRgb), 0);

    // 200 px: two-minute candles, as many as fit a pixel each.
    const QImage merged = renderChart(QSize(264, 1080), view, {.trades = false, .footprint = false},
                                      QStringLiteral("layers_candles_merged_200px"));
    const QList<PaintOp> ops = recordChart(QSize(264, 1080), view, {.trades = false, .footprint = false});
    const int bodies =
        countOps(ops, PaintOp::Kind::Fill, risingRgb, 255) + countOps(ops, PaintOp::Kind::Fill, fallingRgb, 255);
    EXPECT_EQ(bodies, 121); // 240 minutes in 120 buckets, and the half-filled bucket of the present
    // Bodies 2 px wide at fractional positions: mostly blended edges, so by their dominant channel, left of
    // the recorded hour where nothing else is that green or red.
    const QRect before(0, 0, 110, plotH);
    EXPECT_GT(countMatching(merged, before, [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 100; }), 100);
    EXPECT_GT(countMatching(merged, before, [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 100; }), 100);
}

TEST(ChartLayersImage, FootprintFiguresWhenZoomedIn) {
    // Half an hour over ±100: 40 px cells, a step of 25 px, figures in both halves.
    const DepthMapView view = layersZoomed(1800000, 100);
    renderChart(QSize(1920, 1080), view, {.candles = false, .trades = false},
                QStringLiteral("layers_footprint_zoomed"));
    const QList<PaintOp> ops = recordChart(QSize(1920, 1080), view, {.candles = false, .trades = false});
    int sells = 0;
    int buys = 0;
    for (const PaintOp &op : ops) {
        if (op.kind != PaintOp::Kind::Text || op.font.pixelSize() != 7)
            continue;
        sells += (op.colour.rgb() & 0xFFFFFF) == 0xDD4444 ? 1 : 0;
        buys += (op.colour.rgb() & 0xFFFFFF) == 0x00CC55 ? 1 : 0;
    }
    EXPECT_GT(sells, 100);
    EXPECT_GT(buys, 100);
}

TEST(ChartLayersImage, PriceStructureTrailVwapLevelsZonesAndABreakout) {
    const DepthMapView view = fixtureView();
    const QImage image = renderChart(QSize(1920, 1080), view, {.candles = false, .trades = false, .footprint = false},
                                     QStringLiteral("layers_price_structure"));
    const QList<PaintOp> ops =
        recordChart(QSize(1920, 1080), view, {.candles = false, .trades = false, .footprint = false});
    const auto hasText = [&](const QString &text) {
        return std::any_of(ops.begin(), ops.end(),
                           [&](const PaintOp &op) { return op.kind == PaintOp::Kind::Text && op.text == text; });
    };
    EXPECT_TRUE(hasText(QStringLiteral("VWAP")));
    EXPECT_TRUE(hasText(QStringLiteral("HI")));
    EXPECT_TRUE(hasText(QStringLiteral("LO")));
    EXPECT_GT(countOps(ops, PaintOp::Kind::Fill, 0xAABBFF, 10), 0); // zones
    // The last minutes' rally leaves the latest zone upwards.
    EXPECT_EQ(countOps(ops, PaintOp::Kind::Line, 0x00DD66, 89), 3);
    // The bright trail through the last 50 minutes of trades, below the heat map's white price line.
    const int priceLineY = int(view.priceToY(layersHeatmap().currentPrice, 1016));
    EXPECT_GT(countMatching(image, QRect(400, priceLineY + 4, 1000, 1016 - priceLineY - 4),
                            [](QRgb p) {
                                return std::min({qRed(p), qGreen(p), qBlue(p)}) > 200;
                            }),
              300);
}

TEST(ChartLayersImage, EveryLayerStackedOverTheHeatMapAndOverThePlainGround) {
    const DepthMapView view = fixtureView();
    const QImage stacked = renderChart(QSize(1920, 1080), view, {}, QStringLiteral("layers_all_stacked"));
    const int plotH = 1080 - 24 - 40;
    const QRect recent(1000, 0, 485, plotH);
    EXPECT_GT(countPixels(stacked, recent, risingRgb) + countPixels(stacked, recent, fallingRgb), 500);

    const QImage plain = renderChart(QSize(1920, 1080), view, {.heatmap = false}, QStringLiteral("layers_over_ground"));
    EXPECT_GT(countPixels(plain, recent, risingRgb) + countPixels(plain, recent, fallingRgb), 500);
    // The axes' strips and the plot's empty corner keep the ground.
    EXPECT_EQ(plain.pixel(1900, 500), 0xFF020408u);
    EXPECT_EQ(plain.pixel(500, 1070), 0xFF020408u);
    EXPECT_EQ(plain.pixel(3, 3), 0xFF020408u);
}

namespace {

// The largest and the mean difference of a channel between two pictures of one size.
struct LayersDifference {
    int largest = 0;
    double mean = 0;
    double overEight = 0; // share of the pixels more than 8 apart
};

LayersDifference layersDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    double sum = 0;
    int over = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            largest = std::max(largest, d);
            sum += d;
            over += d > 8 ? 1 : 0;
        }
    const double count = double(x.width()) * x.height();
    return {largest, sum / count, over / count};
}

} // namespace

TEST(ChartLayersImage, DotsAndLinesStraightIntoTheImageMatchThePaintersOwn) {
    // The painter draws itself into an image without premultiplied alpha; into the chart's own format the
    // dots and the wide lines go straight into the pixels. Both over the plain ground.
    for (const bool candles : {false, true}) {
        const DepthMapView view = fixtureView();
        QImage fast(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QImage painted(1920, 1080, QImage::Format_ARGB32);
        for (QImage *image : {&fast, &painted}) {
            QPainter painter(image);
            EmptyBgPainter().paint(painter, QSizeF(image->size()));
            const LayersFixture &f = layersData();
            PriceStructurePainter(f.priceHistory, f.vwapHistory, f.candles, f.highestPrice, layersLowestForChart(f),
                                  view, candles)
                .paint(painter, QSizeF(image->size()));
            TradesLayerPainter(f.trades, view, 1.5).paint(painter, QSizeF(image->size()));
        }
        const LayersDifference d = layersDifference(fast, painted);
        EXPECT_LT(d.mean, 0.5) << candles;
        EXPECT_LT(d.overEight, 0.01) << candles;
        EXPECT_LE(d.largest, 48) << candles;
        EXPECT_GT(d.largest, 0) << candles; // two routes indeed: antialiasing differs at some edges
    }
}

TEST(ChartLayersImage, CellsCandlesAndBarsStraightIntoTheImageMatchThePaintersOwn) {
    // The footprint cells, the candles and the one-second volume bars go straight into the chart's own
    // format; into an image without premultiplied alpha the painter draws them. Over the live hour (small
    // candles, tall cells), four hours and half an hour zoomed in (wide candles and cells).
    const LayersFixture &f = layersData();
    const HeatmapFixture &heat = layersHeatmap();
    struct Case {
        const char *name;
        DepthMapView view;
    };
    const Case cases[] = {
        {"hour", fixtureView()}, {"four hours", fixtureView(4 * 3600000)}, {"zoomed", layersZoomed(1800000, 100)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage fast(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QImage painted(1920, 1080, QImage::Format_ARGB32);
        for (QImage *image : {&fast, &painted}) {
            QPainter painter(image);
            const QSizeF size(image->size());
            // The plain ground with the volume strip under it, as the heat map lays it.
            HeatmapPainter({}, heat.currentPrice, c.view, {}, 0, heat.bbo, false, heat.volumeBars, true, false, 0)
                .paint(painter, size);
            FootprintPainter(f.footprint, c.view).paint(painter, size);
            CandleOverlayPainter(f.candles, c.view, layersMinuteMs).paint(painter, size);
        }
        const LayersDifference d = layersDifference(fast, painted);
        // Antialiased edges are covered a little differently; nothing else.
        EXPECT_LT(d.mean, 0.25);
        EXPECT_LT(d.overEight, 0.0001);
        EXPECT_LE(d.largest, 16);
        EXPECT_GT(d.largest, 0); // two routes indeed
    }
}

TEST(ChartLayersImage, StraightLinesStraightIntoTheImageAreThePaintersOwn) {
    // The axes' hairlines and the like skip the painter's thread pool; pixel for pixel the same lines,
    // over a ground that is not plain, whole and fractional places, thin and wide pens, either end first.
    QImage ground(320, 1100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x + 2 * y) % 256));
    const QColor colours[] = {QColor::fromRgba(0x12FFFFFF), QColor::fromRgba(0x66000000), QColor::fromRgba(0xFF00AACC)};
    const QLineF lines[] = {QLineF(200, 0, 200, 1000.4), QLineF(100.3, 5, 100.3, 900), QLineF(0, 900.5, 250.2, 900.5),
                            QLineF(250, 700.2, 3, 700.2), QLineF(319.8, -3, 319.8, 1200)};
    for (const bool smooth : {false, true})
        for (const QLineF &line : lines)
            for (const double width : {0.5, 0.8, 1.0, 4.0})
                for (const QColor &colour : colours) {
                    SCOPED_TRACE(testing::Message() << smooth << " " << line.x1() << "," << line.y1() << " " << width
                                                    << " " << colour.name(QColor::HexArgb).toStdString());
                    QImage painted = ground.copy();
                    QPainter p(&painted);
                    p.setRenderHint(QPainter::Antialiasing, smooth);
                    p.setPen(QPen(colour, width));
                    p.drawLine(line);
                    p.end();
                    // Met first, the line is left to the painter; from the second frame on it is laid.
                    for (const bool again : {false, true}) {
                        QImage direct = ground.copy();
                        QPainter d(&direct);
                        d.setRenderHint(QPainter::Antialiasing, smooth);
                        EXPECT_EQ(direct_blend::strokeStraight(d, line, colour, width), again);
                        d.end();
                        if (again)
                            EXPECT_EQ(direct, painted);
                    }
                }
    QImage image = ground.copy();
    QPainter painter(&image);
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_FALSE(direct_blend::strokeStraight(painter, QLineF(0, 0, 100, 90), Qt::white, 1)); // slanted
    painter.setClipRect(0, 0, 10, 10);
    EXPECT_FALSE(direct_blend::strokeStraight(painter, QLineF(200, 0, 200, 1000.4), colours[0], 0.5)); // clipped
}

TEST(ChartLayersImage, BrokenValuesAreSkippedOrClippedInThePixels) {
    // A price that is not a number, one far outside the range and a trade of no real size amid good
    // ones: the rest is drawn, nothing is written outside the plot. Also a window of no length.
    CappedList<PricePoint> prices{5000};
    CappedList<PricePoint> vwap{5000};
    QList<AggTrade> trades;
    const DepthMapView view = fixtureView();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 40; ++i) {
        const qint64 t = fixtureNowMs - 1200000 + i * 30000;
        const double value = i == 10 ? nan : i == 20 ? 1e300 : i == 21 ? -1e300 : 100000 + (i % 5) * 10;
        prices.append({t, value});
        vwap.append({t, value});
        trades.append(AggTrade{QStringLiteral("BTCUSDT"), 100000, i == 30 ? nan : 0.5, t, i % 2 == 0});
    }
    for (const bool emptyWindow : {false, true}) {
        DepthMapView v = view;
        if (emptyWindow)
            v.timeEnd = v.timeStart;
        QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        EmptyBgPainter().paint(painter, QSizeF(image.size()));
        const std::vector<OhlcCandle> noCandles;
        PriceStructurePainter(prices, vwap, noCandles, 0, 0, v, false).paint(painter, QSizeF(image.size()));
        TradesLayerPainter(trades, v, 1.5).paint(painter, QSizeF(image.size()));
        painter.end();
        const int plotH = 1080 - 24 - 40;
        const int drawn = countMatching(image, QRect(0, 0, 1856, plotH), [](QRgb p) { return p != 0xFF020408; });
        EXPECT_EQ(drawn > 1000, !emptyWindow) << emptyWindow;
        EXPECT_EQ(countMatching(image, QRect(1856, 0, 64, 1080), [](QRgb p) { return p != 0xFF020408; }), 0);
        EXPECT_EQ(countMatching(image, QRect(0, plotH, 1856, 64), [](QRgb p) { return p != 0xFF020408; }), 0);
    }
}
