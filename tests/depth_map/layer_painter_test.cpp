/*
 * Checks the order in which LayerPainter stacks the chart's layers: price structure, footprint,
 * trades, candles, with absent layers skipped. Both tests build their painters from a StackScene,
 * whose candle, trade and footprint cell meet at one spot, so that a wrong order shows there. The
 * first test records the paint operations and turns each colour into a layer number, which must
 * not fall from one operation to the next. The second renders pixels and reads that spot with and
 * without candles, then two points outside the plot.
 */
#include "features/depth_map/presentation/heatmap_painter.h"
#include "features/depth_map/presentation/layer_painter.h"
#include "recording_paint_device.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 stackT0 = 1765000000000;

// The values rise in paint order from the bottom up, which lets the first test check the stacking
// with std::is_sorted.
enum StackLayer { layerStructure, layerFootprint, layerTrades, layerCandles };

// The layer an operation belongs to, by its colour.
int stackLayerOf(const PaintOp &op) {
    const QRgb rgb = op.colour.rgb() & 0xFFFFFF;
    switch (rgb) {
    case 0x00DDFF: // trail
    case 0xFFFFFF:
    case 0xFFCC00: // VWAP
    case 0x00CC88: // HI
    case 0xEE5544: // LO
    case 0xAABBFF: // zones
        return layerStructure;
    case 0x00AA44:
    case 0xDD2222:
    case 0xDD4444:
    case 0x00CC55:
        return layerFootprint;
    case 0x00FF88:
    case 0xFF3B3B:
        return layerTrades;
    case 0x00DD66: // rising candles, or an arrow upward
    case 0xFF2233:
        // Structure arrows and candles share these two colours, so the alpha decides: 255 is a
        // candle, anything fainter an arrow.
        return op.colour.alpha() == 255 ? layerCandles : layerStructure;
    case 0x000000: // the bodies' outline
        return layerCandles;
    default:
        // No expected set holds -1, so an operation in an unlisted colour fails the comparison of
        // sets even where the order check passes.
        return -1;
    }
}

// One candle, one trade and one footprint cell at price 150 and 30 s of a 100 s window on a 1000 x 200
// plot, with the price trail and VWAP above them.
struct StackScene {
    CappedList<PricePoint> prices{5000};
    CappedList<PricePoint> vwap{5000};
    std::vector<OhlcCandle> candles;
    CappedList<FootprintCandle> footprint{2000};
    QList<AggTrade> trades;
    DepthMapView view;

    StackScene() {
        view.priceMin = 100;
        view.priceMax = 200;
        view.timeStart = stackT0;
        view.timeEnd = stackT0 + 100000;
        prices.append({stackT0 + 10000, 180});
        prices.append({stackT0 + 50000, 182});
        vwap.append({stackT0 + 10000, 185});
        vwap.append({stackT0 + 50000, 186});
        // A wide falling candle from 160 to 140 whose body covers the trade's dot.
        candles.push_back(OhlcCandle{stackT0 + 25000, 160, 165, 135, 140, 1, 2, 3});
        FootprintCandle cell(stackT0 + 30000);
        cell.addTrade(true, 150, 2, 5);
        footprint.append(std::move(cell));
        trades.append(AggTrade{QStringLiteral("BTCUSDT"), 150, 1, stackT0 + 30000, true});
    }

    // The price structure is in every stack; each of the other three is nullopt when its flag is
    // false. withCandles also goes to the structure painter, so both painters are told the same
    // about the candles.
    LayerPainter layers(bool withFootprint, bool withTrades, bool withCandles) const {
        return LayerPainter(
            PriceStructurePainter(prices, vwap, candles, 165, 135, view, withCandles),
            withFootprint ? std::optional<FootprintPainter>(FootprintPainter(footprint, view)) : std::nullopt,
            withTrades ? std::optional<TradesLayerPainter>(TradesLayerPainter(trades, view, 1.5)) : std::nullopt,
            withCandles ? std::optional<CandleOverlayPainter>(CandleOverlayPainter(candles, view, 10000))
                        : std::nullopt);
    }
};

} // namespace

TEST(LayerStack, PriceStructureFootprintTradesCandlesSkippingTheAbsent) {
    struct Case {
        const char *name;
        bool footprint;
        bool trades;
        bool candles;
    } cases[] = {
        {"every layer", true, true, true},         {"only the price structure", false, false, false},
        {"candles alone", false, false, true},     {"footprint and trades", true, true, false},
        {"trades and candles", false, true, true},
    };
    for (const Case &c : cases) {
        const StackScene scene;
        RecordingPaintDevice device(QSize(1064, 224));
        QPainter painter(&device);
        scene.layers(c.footprint, c.trades, c.candles).paint(painter, QSizeF(1064, 224));
        painter.end();

        std::vector<int> sequence;
        for (const PaintOp &op : device.ops())
            sequence.push_back(stackLayerOf(op));
        // A layer may paint several times, but none may return after a higher one: 0, 0, 1, 3
        // passes and 0, 2, 1 fails.
        EXPECT_TRUE(std::is_sorted(sequence.begin(), sequence.end())) << c.name;
        std::set<int> expected{layerStructure};
        if (c.footprint)
            expected.insert(layerFootprint);
        if (c.trades)
            expected.insert(layerTrades);
        if (c.candles)
            expected.insert(layerCandles);
        EXPECT_EQ(std::set<int>(sequence.begin(), sequence.end()), expected) << c.name;
    }
    EXPECT_TRUE(LayerPainter::shouldRepaint(StackScene().layers(false, false, false)));
}

TEST(LayerStack, CandleOverTheDotOverTheGround) {
    const StackScene scene;
    const auto render = [&](bool withCandles) {
        QImage image(1064, 224, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        EmptyBgPainter().paint(painter, QSizeF(image.size()));
        scene.layers(true, true, withCandles).paint(painter, QSizeF(image.size()));
        painter.end();
        return image;
    };
    // The dot's centre, at 30 s and 150, inside the candle's body.
    const QImage stacked = render(true);
    // 30 s at 10 pixels a second gives x = 300, and 200 - 150 at 2 pixels a unit gives y = 100.
    // The candle falls from 160 to 140, so its body spans y 80 to 120, and its opaque red hides
    // the dot.
    EXPECT_EQ(stacked.pixel(300, 100), 0xFFFF2233u);
    const QImage noCandles = render(false);
    const QRgb dot = noCandles.pixel(300, 100);
    EXPECT_GT(qRed(dot), 2 * qGreen(dot));
    EXPECT_NE(dot, 0xFF020408u);
    // Beside the plot every layer is clipped away: the ground of the heat map switched off.
    EXPECT_EQ(stacked.pixel(1030, 100), 0xFF020408u);
    // Below the plot: y = 215 lies in the 24 pixels under its height of 200, as x = 1030 lay in
    // the 64 to the right of its width of 1000.
    EXPECT_EQ(stacked.pixel(300, 215), 0xFF020408u);
}
