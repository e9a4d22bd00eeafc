#include "features/depth_map/presentation/trades_layer_painter.h"
#include "recording_paint_device.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 tradesT0 = 1765000000000;

AggTrade tradeAt(qint64 offsetMs, double price, double quantity, bool sell = false) {
    return AggTrade{QStringLiteral("BTCUSDT"), price, quantity, tradesT0 + offsetMs, sell};
}

// A 1000 x 200 plot over prices 100 to 200 and 100 s: 100 ms a pixel column.
struct TradesScene {
    QList<AggTrade> trades;
    DepthMapView view;
    double dotScale = 1.5;
    QSize size{1064, 224};

    TradesScene() {
        view.priceMin = 100;
        view.priceMax = 200;
        view.timeStart = tradesT0;
        view.timeEnd = tradesT0 + 100000;
    }
    QList<PaintOp> record() const {
        RecordingPaintDevice device(size);
        QPainter painter(&device);
        TradesLayerPainter(trades, view, dotScale).paint(painter, QSizeF(size));
        painter.end();
        return device.ops();
    }
};

// A dot as drawn: halo, disc and ring.
struct Dot {
    QPointF centre;
    double radius;
    QRgb rgb;
};

// Every third op opens a dot; checks the three shapes agree.
QList<Dot> tradesDots(const QList<PaintOp> &ops) {
    QList<Dot> dots;
    EXPECT_EQ(ops.size() % 3, 0);
    for (qsizetype i = 0; i + 2 < ops.size(); i += 3) {
        const PaintOp &halo = ops[i];
        const PaintOp &disc = ops[i + 1];
        const PaintOp &ring = ops[i + 2];
        EXPECT_TRUE(halo.filled && disc.filled && !ring.filled);
        EXPECT_NEAR(halo.colour.alphaF(), 0.12, 0.003);
        EXPECT_NEAR(disc.colour.alphaF(), 0.5, 0.003);
        EXPECT_NEAR(ring.colour.alphaF(), 0.35, 0.003);
        EXPECT_DOUBLE_EQ(ring.penWidth, 0.6);
        EXPECT_NEAR(halo.rect.width() / 2, disc.rect.width() / 2 + 1.5, 1e-6);
        EXPECT_EQ(ring.rect, disc.rect);
        dots.append({disc.rect.center(), disc.rect.width() / 2, disc.colour.rgb()});
    }
    return dots;
}

} // namespace

TEST(TradesLayer, OneDotPerColumnAtTheVolumeWeightedPrice) {
    TradesScene scene;
    scene.trades = {tradeAt(5010, 100, 1.0), tradeAt(5090, 104, 3.0)};
    const QList<Dot> dots = tradesDots(scene.record());
    ASSERT_EQ(dots.size(), 1);
    EXPECT_NEAR(dots[0].centre.x(), 50.5, 1e-6);
    EXPECT_NEAR(dots[0].centre.y(), scene.view.priceToY(103, 200), 1e-6);
    // The only bucket is the largest: (1.5 × 18 + 2.5) × 0.6.
    EXPECT_NEAR(dots[0].radius, 17.7, 1e-6);

    // Columns in the order they first received a trade; radii by the root of volume against the largest.
    TradesScene two;
    two.trades = {tradeAt(7000, 150, 1), tradeAt(2000, 150, 2), tradeAt(2050, 150, 2), tradeAt(7010, 150, 0)};
    const QList<Dot> ordered = tradesDots(two.record());
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_NEAR(ordered[0].centre.x(), 70.5, 1e-6);
    EXPECT_NEAR(ordered[0].radius, (0.5 * 27 + 2.5) * 0.6, 1e-6);
    EXPECT_NEAR(ordered[1].centre.x(), 20.5, 1e-6);
    EXPECT_NEAR(ordered[1].radius, 17.7, 1e-6);
    EXPECT_DOUBLE_EQ(TradesLayerPainter::dotRadius(0, 4, 1.5), 1.5); // a bucket of negligible volume
}

TEST(TradesLayer, TheSideThatTradedMoreColoursTheDotAndATieIsRed) {
    const QRgb green = 0xFF00FF88;
    const QRgb red = 0xFFFF3B3B;
    struct Case {
        double buy;
        double sell;
        QRgb rgb;
    } cases[] = {{2.0, 2.0, red}, {2.1, 2.0, green}, {1.9, 2.0, red}, {0, 0.5, red}, {0.5, 0, green}};
    for (const Case &c : cases) {
        TradesScene scene;
        scene.trades = {tradeAt(1000, 150, c.buy, false), tradeAt(1001, 150, c.sell, true)};
        const QList<Dot> dots = tradesDots(scene.record());
        ASSERT_EQ(dots.size(), 1);
        EXPECT_EQ(QColor(dots[0].rgb).rgb(), QColor::fromRgba(c.rgb).rgb()) << c.buy << "/" << c.sell;
    }
}

TEST(TradesLayer, OnlyTradesInTheWindowColumnsAndPriceRange) {
    TradesScene scene;
    scene.trades = {
        tradeAt(0, 150, 1),       // the window start: column 0
        tradeAt(-1, 150, 1),      // before it
        tradeAt(100000, 160, 1),  // the window end: column 1000, still counted
        tradeAt(100100, 170, 1),  // one column beyond
        tradeAt(30000, 99.9, 1),  // below the range in a visible column
        tradeAt(40000, 200.1, 1), // above it
    };
    const QList<Dot> dots = tradesDots(scene.record());
    ASSERT_EQ(dots.size(), 2);
    EXPECT_NEAR(dots[0].centre.x(), 0.5, 1e-6);
    EXPECT_NEAR(dots[1].centre.x(), 1000.5, 1e-6);
    EXPECT_NEAR(dots[1].centre.y(), 80, 1e-6);
}

TEST(TradesLayer, NothingToDrawEndsQuietly) {
    struct Case {
        const char *name;
        void (*change)(TradesScene &);
    } cases[] = {
        {"no trades",
         [](TradesScene &s) {
             s.trades.clear();
         }},
        {"no volume",
         [](TradesScene &s) {
             s.trades = {tradeAt(1000, 150, 0), tradeAt(2000, 150, 0)};
         }},
        {"flat range",
         [](TradesScene &s) {
             s.view.priceMax = s.view.priceMin;
         }},
        {"empty window",
         [](TradesScene &s) {
             s.view.timeEnd = s.view.timeStart;
         }},
        {"narrow canvas",
         [](TradesScene &s) {
             s.size = QSize(64, 224);
         }},
        {"low canvas",
         [](TradesScene &s) {
             s.size = QSize(1064, 20);
         }},
    };
    for (const Case &c : cases) {
        TradesScene scene;
        scene.trades = {tradeAt(1000, 150, 1)};
        c.change(scene);
        EXPECT_TRUE(scene.record().isEmpty()) << c.name;
    }
}

TEST(TradesLayer, TheDotsMasksLastFromFrameToFrameAndAreReleased) {
    TradesScene scene;
    for (int i = 0; i < 200; ++i)
        scene.trades.append(tradeAt(i * 450, 120 + (i % 37) * 1.37, 0.5 + i % 9, i % 3 == 0));
    const auto draw = [&] {
        QImage image(scene.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        TradesLayerPainter(scene.trades, scene.view, scene.dotScale).paint(painter, QSizeF(scene.size));
        return image;
    };
    TradesLayerPainter::releaseBuffers();
    EXPECT_EQ(TradesLayerPainter::heldBufferBytes(), 0u);
    const QImage first = draw();
    const std::size_t held = TradesLayerPainter::heldBufferBytes();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 3u * 1024 * 1024); // bounded whatever the radii
    EXPECT_EQ(draw(), first);          // the kept masks paint the same dots
    EXPECT_EQ(TradesLayerPainter::heldBufferBytes(), held);
    TradesLayerPainter::releaseBuffers();
    EXPECT_EQ(TradesLayerPainter::heldBufferBytes(), 0u);
    EXPECT_EQ(draw(), first);
}
