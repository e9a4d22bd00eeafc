#include "features/depth_map/presentation/footprint_painter.h"
#include "recording_paint_device.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 footT0 = 1765000000000;

QColor footColour(quint32 argb, double opacity) {
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(float(opacity));
    return colour;
}

struct FootCell {
    double price;
    double buy;
    double sell;
};

FootprintCandle footCandle(qint64 offsetMs, std::initializer_list<FootCell> cells) {
    FootprintCandle candle(footT0 + offsetMs);
    for (const FootCell &c : cells) {
        candle.addTrade(true, c.price, c.buy, 1);
        candle.addTrade(false, c.price, c.sell, 1);
    }
    return candle;
}

// A 1000 x 200 plot over prices 100 to 200 and 100 s: 10 px per second, 2 px per unit of price.
struct FootScene {
    CappedList<FootprintCandle> candles{2000};
    DepthMapView view;
    QSize size{1064, 224};

    FootScene() {
        view.priceMin = 100;
        view.priceMax = 200;
        view.timeStart = footT0;
        view.timeEnd = footT0 + 100000;
    }
    void add(FootprintCandle candle) { candles.append(std::move(candle)); }
    QList<PaintOp> record() const {
        RecordingPaintDevice device(size);
        QPainter painter(&device);
        FootprintPainter(candles, view).paint(painter, QSizeF(size));
        painter.end();
        return device.ops();
    }
    QList<PaintOp> recordTexts() const {
        QList<PaintOp> found;
        for (const PaintOp &op : record())
            if (op.kind == PaintOp::Kind::Text)
                found.append(op);
        return found;
    }
};

std::vector<qint64> footTenEqualThen(qint64 gap) {
    std::vector<qint64> offsets(9, 0);
    offsets.push_back(gap);
    return offsets;
}

QList<PaintOp> footFills(const QList<PaintOp> &ops) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Fill)
            found.append(op);
    return found;
}

} // namespace

TEST(Footprint, SpacingComesFromTheFirstTenCandlesElseFiveSeconds) {
    struct Case {
        const char *name;
        std::vector<qint64> offsets;
        qint64 expected;
    } cases[] = {
        {"one candle", {0}, 5000},
        {"ten at the same millisecond", std::vector<qint64>(10, 0), 5000},
        {"the eleventh is not looked at",
         [] {
             std::vector<qint64> v(10, 0);
             v.push_back(2000);
             return v;
         }(),
         5000},
        {"the first gap of at least 1 ms", {0, 0, 0, 700, 1700}, 700},
        {"the tenth candle's gap counts", footTenEqualThen(300), 300},
    };
    for (const Case &c : cases) {
        CappedList<FootprintCandle> candles{2000};
        for (const qint64 offset : c.offsets)
            candles.append(FootprintCandle(footT0 + offset));
        EXPECT_EQ(FootprintPainter::candleSpacingMs(candles), c.expected) << c.name;
    }
}

TEST(Footprint, CellSizeFromSpacingAndTheOldestCandlesStep) {
    // Five seconds over the 100 s window: 40 px, each cell 1 px narrower and centred on its candle.
    FootScene wide;
    wide.add(footCandle(20000, {{150, 1, 0}}));
    const QList<PaintOp> one = footFills(wide.record());
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].rect.width(), 39);
    EXPECT_DOUBLE_EQ(one[0].rect.center().x(), 200);
    EXPECT_DOUBLE_EQ(one[0].rect.center().y(), 100);
    EXPECT_DOUBLE_EQ(one[0].rect.height(), 10); // a one-bucket oldest candle: step 5, here 10 px

    // A minute a candle over four hours is 3.3 px, raised to 8.
    FootScene narrow;
    narrow.view.timeEnd = footT0 + 14400000;
    narrow.add(footCandle(0, {{150, 1, 0}}));
    narrow.add(footCandle(60000, {{150, 1, 0}}));
    EXPECT_DOUBLE_EQ(footFills(narrow.record())[0].rect.width(), 7);

    // The oldest candle's two lowest buckets, in whatever order they were traded, give the step: 1 maps
    // to 2 px and cells stay 10 px high. A step of 5 over a range of 50 maps to 20 px.
    FootScene stepped;
    stepped.add(footCandle(0, {{103, 1, 0}, {101, 1, 0}, {102, 1, 0}}));
    EXPECT_DOUBLE_EQ(FootprintPainter::priceStep(stepped.candles), 1);
    EXPECT_DOUBLE_EQ(footFills(stepped.record())[0].rect.height(), 10);
    FootScene tall;
    tall.view.priceMax = 150;
    tall.add(footCandle(0, {{120, 1, 0}}));
    tall.add(footCandle(5000, {{120, 1, 0}, {121, 1, 0}}));
    EXPECT_DOUBLE_EQ(footFills(tall.record())[0].rect.height(), 20);
}

TEST(Footprint, CellsByDominantSideSkippingTheEmptyAndTheUnseen) {
    FootScene scene;
    scene.add(footCandle(-1, {{150, 1, 0}})); // starts before the window
    scene.add(footCandle(
        10000, {{150, 2.1, 2}, {140, 2, 2}, {130, 0.0004, 0.0005}, {120, 0.0006, 0.0005}, {99, 5, 0}, {201, 5, 0}}));
    scene.add(footCandle(100001, {{150, 1, 0}})); // after it
    const QList<PaintOp> ops = scene.record();
    const QList<PaintOp> fills = footFills(ops);
    ASSERT_EQ(fills.size(), 3);
    const QColor green = footColour(0xFF00AA44, 0.08);
    const QColor red = footColour(0xFFDD2222, 0.08);
    EXPECT_EQ(fills[0].colour, green);
    EXPECT_EQ(fills[1].colour, red); // a tie goes to the sellers
    EXPECT_EQ(fills[2].colour, green);
    EXPECT_DOUBLE_EQ(fills[2].rect.center().y(), 160); // 0.0011 is enough
    const auto strokes = std::count_if(ops.begin(), ops.end(), [](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Stroke && op.penWidth == 0.5 &&
               (op.colour == footColour(0xFF00AA44, 0.12) || op.colour == footColour(0xFFDD2222, 0.12));
    });
    EXPECT_EQ(strokes, 3);
    EXPECT_TRUE(std::all_of(ops.begin(), ops.end(), [](const PaintOp &op) { return op.clipped; }));
}

TEST(Footprint, FiguresInBothHalvesOnceCellsAreLargeEnough) {
    struct Case {
        double value;
        const char *text;
    } figures[] = {{12.4, "12"}, {1.5, "1.5"}, {0.25, "0.25"}, {0.0009, ""}, {0, ""}};
    for (const Case &c : figures)
        EXPECT_EQ(FootprintPainter::cellFigure(c.value), QString::fromLatin1(c.text)) << c.value;

    // 40 px wide and a 40 px step: sell on the left, buy on the right, 19 px halves.
    FootScene zoomed;
    zoomed.add(footCandle(50000, {{150, 1.5, 12.4}, {170, 0.25, 0}}));
    const QList<PaintOp> texts = zoomed.recordTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].text, QStringLiteral("12"));
    EXPECT_EQ(texts[0].colour, footColour(0xFFDD4444, 0.7));
    EXPECT_NEAR(texts[0].rect.center().x(), 500 - 19.0 / 2, 1.0);
    EXPECT_EQ(texts[1].text, QStringLiteral("1.5"));
    EXPECT_EQ(texts[1].colour, footColour(0xFF00CC55, 0.7));
    EXPECT_NEAR(texts[1].rect.center().x(), 500 + 19.0 / 2, 1.0);
    EXPECT_NEAR(texts[1].rect.center().y(), 100, 2.0);
    EXPECT_EQ(texts[2].text, QStringLiteral("0.25")); // no sell volume: nothing on the left
    EXPECT_EQ(texts[0].font.pixelSize(), 7);
    EXPECT_EQ(texts[0].font.family(), QStringLiteral("DejaVu Sans"));

    // 24 px wide (3 s apart), or a step of 8 px: no figures.
    FootScene narrow;
    narrow.add(footCandle(0, {{150, 1.5, 12.4}}));
    narrow.add(footCandle(3000, {{150, 1.5, 12.4}}));
    FootScene shallow;
    shallow.view.priceMax = 225; // step 5 over 125 on 200 px
    shallow.add(footCandle(0, {{150, 1.5, 12.4}}));
    for (const FootScene *scene : {&narrow, &shallow}) {
        EXPECT_FALSE(footFills(scene->record()).isEmpty());
        EXPECT_TRUE(scene->recordTexts().isEmpty());
    }
}

TEST(Footprint, NothingToDrawEndsQuietly) {
    struct Case {
        const char *name;
        void (*change)(FootScene &);
    } cases[] = {
        {"no candles",
         [](FootScene &s) {
             s.candles.clear();
         }},
        {"flat range",
         [](FootScene &s) {
             s.view.priceMax = s.view.priceMin;
         }},
        {"empty window",
         [](FootScene &s) {
             s.view.timeEnd = s.view.timeStart;
         }},
        {"narrow canvas",
         [](FootScene &s) {
             s.size = QSize(60, 224);
         }},
        {"volume strip fills the rest",
         [](FootScene &s) {
             s.view.volumeBandHeight = 200;
         }},
    };
    for (const Case &c : cases) {
        FootScene scene;
        scene.add(footCandle(0, {{150, 1, 2}}));
        c.change(scene);
        EXPECT_TRUE(scene.record().isEmpty()) << c.name;
    }
}
