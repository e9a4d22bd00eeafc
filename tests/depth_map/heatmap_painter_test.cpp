#include "features/depth_map/presentation/heatmap_painter.h"
#include "recording_paint_device.h"

#include <QDateTime>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

constexpr qint64 t0 = 1765000000000;

HeatmapColumn column(qint64 offsetMs, HeatmapLevels levels, bool synthetic = false) {
    return HeatmapColumn{t0 + offsetMs, std::move(levels), synthetic};
}

// A 1064 x 224 canvas: a 1000 x 200 plot over prices 100 to 200 and a 10 s window (10 px per 100 ms).
struct Scene {
    QList<HeatmapColumn> columns;
    double currentPrice = 0;
    DepthMapView view;
    QList<ForwardLevel> forward;
    double fade = 0;
    CappedList<BboPoint> bbo{36000};
    bool showBbo = false;
    CappedList<VolumeBar> bars{3600};
    bool showBars = false;
    bool walls = false;
    double filter = 0;
    QSize size{1064, 224};

    Scene() {
        view.priceMin = 100;
        view.priceMax = 200;
        view.timeStart = t0;
        view.timeEnd = t0 + 10000;
        view.intensity = 1;
    }

    void paint(RecordingPaintDevice &device) const {
        QPainter painter(&device);
        HeatmapPainter(columns, currentPrice, view, forward, fade, bbo, showBbo, bars, showBars, walls, filter)
            .paint(painter, QSizeF(device.width(), device.height()));
    }
    QList<PaintOp> record() const {
        RecordingPaintDevice device(size);
        paint(device);
        return device.ops();
    }
};

QList<PaintOp> select(const QList<PaintOp> &ops, auto pred) {
    QList<PaintOp> found;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(found), pred);
    return found;
}

// Inside the plot clip, with only columns given, every fill is a cell.
QList<PaintOp> cells(const QList<PaintOp> &ops) {
    return select(ops, [](const PaintOp &op) { return op.kind == PaintOp::Kind::Fill && op.clipped; });
}

double rowOf(const PaintOp &cell) {
    return cell.rect.top() + (cell.rect.height() - 0.5) / 2;
}

QList<PaintOp> textsIn(const QList<PaintOp> &ops, QRgb colour) {
    return select(ops,
                  [colour](const PaintOp &op) { return op.kind == PaintOp::Kind::Text && op.colour.rgba() == colour; });
}

bool hasText(const QList<PaintOp> &ops, const QString &text) {
    return std::any_of(ops.begin(), ops.end(),
                       [&](const PaintOp &op) { return op.kind == PaintOp::Kind::Text && op.text == text; });
}

TEST(HeatmapCells, StrideWidthsAndTheLastColumn) {
    // Four hours on 1000 px: one column in each 11.6 s (116 columns) of the clock, the first of the
    // window and then the first of each run, so that the same columns are drawn whatever the window's
    // start; each as wide as the gap to the next (here under 1 px).
    Scene wide;
    wide.view.timeEnd = t0 + 14400000;
    for (int i = 0; i < 300; ++i)
        wide.columns.append(column(i * 100, {{150, 1}}));
    const QList<PaintOp> strided = cells(wide.record());
    ASSERT_EQ(strided.size(), 3);
    const qint64 firstRun = (t0 / 11600 + 1) * 11600;
    for (int k = 0; k < 3; ++k) {
        const qint64 at = k == 0 ? t0 : firstRun + (k - 1) * 11600;
        EXPECT_NEAR(strided[k].rect.left(), double(at - t0) / 14400000 * 1000 - 0.5, 1e-9);
        EXPECT_NEAR(strided[k].rect.width(), 2.5, 1e-9); // at least 1 px, plus the overlap
    }
    // A window starting a few columns later draws the same columns after its first.
    Scene later = wide;
    later.columns.remove(0, 7);
    const QList<PaintOp> shifted = cells(later.record());
    ASSERT_EQ(shifted.size(), 3);
    for (int k = 1; k < 3; ++k)
        EXPECT_NEAR(shifted[k].rect.left(), strided[k].rect.left(), 1e-9);

    // Ten seconds: 300 ms to the next column, and the last one 100 ms (10 px) wide.
    Scene near;
    near.columns = {column(0, {{150, 1}}), column(300, {{150, 1}})};
    const QList<PaintOp> drawn = cells(near.record());
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_NEAR(drawn[0].rect.left(), -0.5, 1e-9);
    EXPECT_NEAR(drawn[0].rect.width(), 31.5, 1e-9);
    EXPECT_NEAR(drawn[1].rect.left(), 29.5, 1e-9);
    EXPECT_NEAR(drawn[1].rect.width(), 11.5, 1e-9);
}

TEST(HeatmapCells, RowsFromTheRangeEndsAndSummedLevels) {
    Scene ends;
    ends.columns = {column(0, {{200, 1}, {199, 1}, {100, 1}, {200.01, 1}, {99.99, 1}})};
    const QList<PaintOp> atEnds = cells(ends.record());
    ASSERT_EQ(atEnds.size(), 3);
    EXPECT_DOUBLE_EQ(rowOf(atEnds[0]), 0);
    EXPECT_DOUBLE_EQ(rowOf(atEnds[1]), 2);
    EXPECT_DOUBLE_EQ(rowOf(atEnds[2]), 200);
    EXPECT_DOUBLE_EQ(atEnds[0].rect.height(), 2.5); // the two best levels 1 apart: 2 px rows

    // 150 and 150.2 fall on row 100 and are summed beyond the largest single level: the ramp saturates.
    Scene summed;
    summed.columns = {column(0, {{150, 10}, {150.2, 10}, {180, 5}})};
    const QList<PaintOp> merged = cells(summed.record());
    ASSERT_EQ(merged.size(), 2);
    EXPECT_DOUBLE_EQ(rowOf(merged[0]), 100);
    EXPECT_EQ(merged[0].colour.rgb(), QColor(0xFF, 0xAA, 0x22).rgb());
    EXPECT_NEAR(merged[0].colour.alphaF(), std::log(21) / std::log(11) * 0.6, 0.005);
    EXPECT_NE(merged[1].colour.rgb(), QColor(0xFF, 0xAA, 0x22).rgb());
}

TEST(HeatmapCells, SmoothingUsesThePreviousColumnsRawSums) {
    // 100, then 1, then 1 on one row: the third cell averages the raw 1 and 1, not the smoothed 50.5.
    Scene scene;
    scene.columns = {column(0, {{150, 100}}), column(1000, {{150, 1}}), column(2000, {{150, 1}})};
    const QList<PaintOp> drawn = cells(scene.record());
    ASSERT_EQ(drawn.size(), 3);
    const double logMax = std::log(101);
    EXPECT_NEAR(drawn[1].colour.alphaF(), std::log(51.5) / logMax * 0.6, 0.005);
    EXPECT_NEAR(drawn[2].colour.alphaF(), std::log(2) / logMax * 0.6, 0.005);

    // A synthetic column at fade 0.02 (weight 0.007) is skipped and breaks the smoothing; at fade 1 it
    // is drawn at 0.35 of a live one.
    Scene faded;
    faded.fade = 0.02;
    faded.columns = {column(0, {{150, 100}}), column(1000, {{150, 100}}, true), column(2000, {{150, 1}})};
    const QList<PaintOp> skipped = cells(faded.record());
    ASSERT_EQ(skipped.size(), 2);
    EXPECT_NEAR(skipped[1].colour.alphaF(), std::log(2) / logMax * 0.6, 0.005);
    faded.fade = 1;
    const QList<PaintOp> shown = cells(faded.record());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_NEAR(shown[1].colour.alphaF(), 0.6 * 0.35, 0.005);
}

TEST(HeatmapCells, OrderSizeFilterAndNothingToScale) {
    Scene scene;
    scene.columns = {column(0, {{120, 4}, {160, 5}})};
    EXPECT_EQ(cells(scene.record()).size(), 2);
    scene.filter = 5;
    const QList<PaintOp> filtered = cells(scene.record());
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_DOUBLE_EQ(rowOf(filtered[0]), 80);

    Scene empty;
    empty.columns = {column(0, {{120, 0}, {160, 0}})};
    const QList<PaintOp> ops = empty.record();
    EXPECT_TRUE(cells(ops).isEmpty());
    EXPECT_FALSE(select(ops, [](const PaintOp &op) { return op.kind == PaintOp::Kind::Line && op.clipped; }).isEmpty());
}

TEST(HeatmapCells, EmptyRangeOrWindowDrawsOnlyTheAxes) {
    const QRgb strip = 0xFF050910;
    Scene flat;
    flat.view.priceMax = flat.view.priceMin;
    Scene still;
    still.view.timeEnd = still.view.timeStart;
    Scene broken; // a NaN range must neither draw cells nor loop
    broken.view.priceMax = std::numeric_limits<double>::quiet_NaN();
    for (Scene *scene : {&flat, &still, &broken}) {
        scene->columns = {column(0, {{150, 1}})};
        scene->currentPrice = 150;
        const QList<PaintOp> ops = scene->record();
        EXPECT_TRUE(select(ops, [](const PaintOp &op) { return op.clipped; }).isEmpty());
        EXPECT_EQ(
            select(ops, [&](const PaintOp &op) { return op.kind == PaintOp::Kind::Fill && op.colour.rgba() == strip; })
                .size(),
            2);
    }
    EXPECT_TRUE(flat.record().size() > 0 && textsIn(flat.record(), 0x55FFFFFF).isEmpty()); // no price labels
    EXPECT_FALSE(textsIn(still.record(), 0x55FFFFFF).isEmpty());
    EXPECT_TRUE(textsIn(still.record(), 0x44FFFFFF).isEmpty()); // no time labels
}

TEST(HeatmapAxes, PriceDecimalsFollowTheCurrentPriceAndTheTagKeepsTwo) {
    Scene scene;
    scene.view.priceMin = 99;
    scene.view.priceMax = 101;
    scene.currentPrice = 100;
    QList<PaintOp> ops = scene.record();
    EXPECT_TRUE(hasText(ops, "99.20"));
    EXPECT_TRUE(hasText(ops, "100.00"));
    scene.currentPrice = 100.01;
    ops = scene.record();
    EXPECT_TRUE(hasText(ops, "99.2"));
    EXPECT_FALSE(hasText(ops, "99.20"));
    EXPECT_TRUE(hasText(ops, "100.01")); // the tag
}

TEST(HeatmapAxes, TimeLabelsLoseTheirSecondsFromAMinuteStep) {
    Scene seconds; // 10 s on 1000 px: 1 s ticks
    const QList<PaintOp> short_ = textsIn(seconds.record(), 0x44FFFFFF);
    ASSERT_FALSE(short_.isEmpty());
    EXPECT_EQ(short_.front().text.size(), 8);
    Scene minutes;
    minutes.view.timeEnd = t0 + 11 * 60000; // rough 60000: a one-minute step
    const QList<PaintOp> long_ = textsIn(minutes.record(), 0x44FFFFFF);
    ASSERT_FALSE(long_.isEmpty());
    EXPECT_EQ(long_.front().text.size(), 5);
    EXPECT_EQ(long_.front().text, QDateTime::fromMSecsSinceEpoch(t0 + 20000).toLocalTime().toString("HH:mm"));
}

TEST(HeatmapSafety, SmallPlotsAndRunawayStepsEndQuietly) {
    Scene small;
    small.columns = {column(0, {{150, 1}})};
    small.size = QSize(1064, 24 + 7); // 7 px high: the row bounds cross
    EXPECT_TRUE(cells(small.record()).isEmpty());
    small.size = QSize(1064, 24 + 8);
    EXPECT_EQ(cells(small.record()).size(), 1);

    // At 1e18 a step of 50 is under half a unit in the last place: p + step == p.
    Scene huge;
    huge.view.priceMin = 1e18;
    huge.view.priceMax = 1e18 + 256;
    const QList<PaintOp> ops = huge.record();
    EXPECT_LE(ops.size(), 2000);

    Scene none;
    none.size = QSize(64, 224);
    EXPECT_TRUE(none.record().isEmpty());
}

TEST(HeatmapOverlays, LiquidityBandsScoreSumTimesRootCountAndEndAtTheForwardSpace) {
    // Row 140: 4 levels of 25 (score 200); row 160: one level of 150 (150); a synthetic wall at 180 counts not.
    Scene scene;
    scene.walls = true;
    scene.view.forwardRatio = 0.2;
    for (int i = 0; i < 4; ++i)
        scene.columns.append(i == 0 ? column(0, {{140, 25}, {160, 150}}) : column(i * 100, {{140, 25}}));
    scene.columns.append(column(400, {{180, 5000}}, true));
    const QList<PaintOp> ops = scene.record();
    const QList<PaintOp> amber =
        select(ops, [](const PaintOp &op) { return op.colour.rgb() == QColor(0xFF, 0xAA, 0x00).rgb(); });
    ASSERT_EQ(amber.size(), 2);
    EXPECT_DOUBLE_EQ(amber[0].rect.center().y(), 120); // price 140
    EXPECT_NEAR(amber[0].colour.alphaF(), 0.08, 0.003);
    EXPECT_DOUBLE_EQ(amber[1].rect.center().y(), 80); // price 160
    EXPECT_NEAR(amber[1].colour.alphaF(), 0.75 * 0.06 + 0.02, 0.003);
    for (const PaintOp &band : amber) {
        EXPECT_DOUBLE_EQ(band.rect.left(), 0);
        EXPECT_DOUBLE_EQ(band.rect.right(), 800);
        EXPECT_NE(band.rect.center().y(), 40); // never the synthetic wall
    }
}

TEST(HeatmapOverlays, ForwardBookBarsOutlinesAndHeights) {
    Scene scene;
    scene.view.forwardRatio = 0.2;
    scene.forward = {{150, 10, true}, {149, 5, true}, {148, 5.01, true}, {151, 2, false}, {250, 50, false}};
    QList<PaintOp> ops = scene.record();
    const QRgb green = 0xFF00CC55;
    const QList<PaintOp> greens = select(ops, [&](const PaintOp &op) {
        return op.colour.rgb() == QColor(green).rgb() && op.kind == PaintOp::Kind::Fill;
    });
    ASSERT_EQ(greens.size(), 3);
    EXPECT_DOUBLE_EQ(greens[0].rect.left(), 801);
    EXPECT_NEAR(greens[0].rect.width(), 1000 * 0.2 * (10.0 / 50) * 0.9, 1e-9); // the out-of-range 50 sets the scale
    EXPECT_NEAR(greens[0].rect.height(), 2 + 0.3, 1e-9);                       // 1 apart on 2 px per unit
    const QList<PaintOp> ground = select(ops, [](const PaintOp &op) { return op.colour.rgba() == 0xFF010306; });
    ASSERT_EQ(ground.size(), 1);
    EXPECT_EQ(ground[0].rect, QRectF(800, 0, 200, 200));

    // The largest in range spans 90 % of the forward space; exactly half gets no outline.
    scene.forward = {{150, 10, true}, {149, 5, true}, {148, 5.01, true}};
    ops = scene.record();
    const QList<PaintOp> bars = select(ops, [&](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Fill && op.colour.rgb() == QColor(green).rgb();
    });
    EXPECT_NEAR(bars[0].rect.width(), 180, 1e-9);
    const QList<PaintOp> outlines = select(ops, [&](const PaintOp &op) { return op.kind == PaintOp::Kind::Stroke; });
    ASSERT_EQ(outlines.size(), 2);
    EXPECT_DOUBLE_EQ(outlines[1].rect.center().y(), bars[2].rect.center().y());

    scene.forward = {{150, 3, true}};
    ops = scene.record();
    const QList<PaintOp> single = select(ops, [&](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Fill && op.colour.rgb() == QColor(green).rgb();
    });
    ASSERT_EQ(single.size(), 1);
    EXPECT_NEAR(single[0].rect.height(), 200.0 / 100 + 0.3, 1e-9);
}

TEST(HeatmapOverlays, BestPricesAreThinnedAndEachSideBridgesItsOwnGaps) {
    const auto pathOf = [](const QList<PaintOp> &ops, QRgb colour) {
        const QList<PaintOp> found = select(ops, [&](const PaintOp &op) {
            return op.kind == PaintOp::Kind::Path && op.colour.rgb() == QColor(colour).rgb();
        });
        return found.isEmpty() ? QPainterPath() : found.front().path;
    };
    struct Case {
        int points;
        int used;
    } cases[] = {{5999, 3000}, {1999, 1999}};
    for (const Case &c : cases) {
        Scene scene;
        scene.showBbo = true;
        scene.view.timeEnd = t0 + 6000000;
        for (int i = 0; i < c.points; ++i)
            scene.bbo.append({t0 + i * 1000, 140, 160});
        EXPECT_EQ(pathOf(scene.record(), 0xFF00CC55).elementCount(), c.used) << c.points;
    }

    Scene gap;
    gap.showBbo = true;
    gap.bbo.append({t0 - 1, 130, 170});    // before the window
    gap.bbo.append({t0 + 1000, 140, 260}); // the ask out of range
    gap.bbo.append({t0 + 2000, 141, 161});
    gap.bbo.append({t0 + 3000, 142, 162});
    const QList<PaintOp> ops = gap.record();
    const QPainterPath bids = pathOf(ops, 0xFF00CC55);
    const QPainterPath asks = pathOf(ops, 0xFFEE3333);
    ASSERT_EQ(bids.elementCount(), 3);
    EXPECT_TRUE(bids.elementAt(0).isMoveTo());
    EXPECT_DOUBLE_EQ(bids.elementAt(0).x, 100);
    ASSERT_EQ(asks.elementCount(), 2);
    EXPECT_TRUE(asks.elementAt(0).isMoveTo());
    EXPECT_DOUBLE_EQ(asks.elementAt(0).x, 200);
}

TEST(HeatmapOverlays, PriceLineNowMarkerAndTheTag) {
    const auto glow = [](const QList<PaintOp> &ops) {
        return select(ops, [](const PaintOp &op) { return op.kind == PaintOp::Kind::Line && op.penWidth == 4; }).size();
    };
    const auto tags = [](const QList<PaintOp> &ops) {
        return select(
                   ops,
                   [](const PaintOp &op) { return op.kind == PaintOp::Kind::Path && op.colour.rgba() == 0xFF00AACC; })
            .size();
    };
    Scene scene;
    scene.currentPrice = 150;
    EXPECT_EQ(glow(scene.record()), 1);
    EXPECT_EQ(tags(scene.record()), 1);
    scene.currentPrice = 200; // at the top: tagged, no line
    EXPECT_EQ(glow(scene.record()), 0);
    EXPECT_EQ(tags(scene.record()), 1);
    scene.currentPrice = 200.5;
    EXPECT_EQ(tags(scene.record()), 0);

    struct Case {
        qint64 offset;
        bool shown;
    } cases[] = {{0, false}, {10000, false}, {5000, true}, {-1, false}};
    for (const Case &c : cases) {
        Scene live;
        live.view.liveNow = t0 + c.offset;
        const QList<PaintOp> ops = live.record();
        EXPECT_EQ(hasText(ops, "NOW"), c.shown) << c.offset;
    }
}

TEST(HeatmapOverlays, CrosshairLabelsByPointerRegionAfterTheClip) {
    struct Case {
        QPointF at;
        bool price;
        bool time;
        bool lines;
    } cases[] = {{{500, 100}, true, true, true},
                 {{1030, 100}, true, false, false},
                 {{500, 210}, false, true, false},
                 {{-1, 100}, false, false, false}};
    for (const Case &c : cases) {
        Scene scene;
        scene.view.crosshair = c.at;
        const QList<PaintOp> ops = scene.record();
        const QList<PaintOp> labels = textsIn(ops, 0xCCFFFFFF);
        EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](const PaintOp &op) { return op.text == "150.00"; }),
                  c.price ? 1 : 0)
            << c.at.x();
        const QString clock = QDateTime::fromMSecsSinceEpoch(t0 + 5000).toLocalTime().toString("HH:mm:ss");
        EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [&](const PaintOp &op) { return op.text == clock; }),
                  c.time ? 1 : 0)
            << c.at.x();
        for (const PaintOp &label : labels)
            EXPECT_FALSE(label.clipped);
        const auto lines = select(
            ops, [](const PaintOp &op) { return op.kind == PaintOp::Kind::Line && op.colour.rgba() == 0x33FFFFFF; });
        EXPECT_EQ(lines.size(), c.lines ? 2 : 0) << c.at.x();
    }
}

TEST(HeatmapOverlays, VolumeBarsUnderThePlot) {
    Scene scene;
    scene.showBars = true;
    scene.view.volumeBandHeight = 40;
    scene.size = QSize(1064, 264);
    scene.bars.append({t0, 6, 0});
    scene.bars.append({t0 + 1000, 1, 1});
    scene.bars.append({t0 + 2000, 0, 0});
    const QList<PaintOp> ops = scene.record();
    const QList<PaintOp> bars = select(ops, [](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Fill && std::abs(op.colour.alphaF() - 0.65) < 0.003;
    });
    ASSERT_EQ(bars.size(), 2); // the empty second shows nothing
    EXPECT_FALSE(bars[0].clipped);
    EXPECT_EQ(bars[0].colour.rgb(), QColor(0x00, 0xAA, 0x44).rgb());
    EXPECT_EQ(bars[0].rect, QRectF(0, 200 + 40 - 2 - 36, 100 - 0.3, 36));
    EXPECT_EQ(bars[1].colour.rgb(), QColor(0x66, 0x66, 0x33).rgb()); // halfway from red to green
    EXPECT_NEAR(bars[1].rect.height(), 12, 1e-9);
    // Hidden bars leave the plot its full height.
    scene.showBars = false;
    const QList<PaintOp> hidden = scene.record();
    EXPECT_TRUE(
        select(hidden, [](const PaintOp &op) { return std::abs(op.colour.alphaF() - 0.65) < 0.003; }).isEmpty());
}

} // namespace

TEST(SlidingImage, ScrollsKeepTheColumnsThatStayInsideAcrossTheEndsOfItsRoom) {
    // Each column painted with its own number; after every scroll the columns that stayed in must show
    // the numbers they had, shifted, whether the window slid or the rows moved when its room ran out.
    const QSize size(300, 3); // a room of 256 columns either way
    const struct {
        const char *name;
        std::vector<int> shifts;
    } cases[] = {
        {"slides to the left", {1, 1, 5, 40}},
        {"past the room to the left, then on", {100, 100, 100, 7, 200}},
        {"past the room to the right", {-90, -90, -90, -3}},
        {"back and forth over both ends", {250, -299, 120, -120, 299, -1, 1, -256, 256}},
        {"the whole width and more", {300, -301, 5}},
    };
    for (const auto &c : cases) {
        SlidingImage sliding;
        sliding.resize(size);
        std::vector<quint32> expected(std::size_t(size.width()));
        quint32 next = 1;
        const auto paint = [&](int from, int to) {
            QImage &image = sliding.image();
            for (int x = std::max(from, 0); x < std::min(to, size.width()); ++x) {
                expected[std::size_t(x)] = 0xFF000000u | next++;
                for (int y = 0; y < size.height(); ++y)
                    reinterpret_cast<quint32 *>(image.scanLine(y))[x] = expected[std::size_t(x)];
            }
        };
        paint(0, size.width());
        for (const int shift : c.shifts) {
            sliding.scroll(shift);
            std::vector<quint32> shifted(expected.size(), 0);
            for (int x = 0; x < size.width(); ++x)
                if (x + shift >= 0 && x + shift < size.width())
                    shifted[std::size_t(x)] = expected[std::size_t(x + shift)];
            expected = shifted;
            const QImage &image = sliding.image();
            ASSERT_EQ(image.size(), size) << c.name;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    if (expected[std::size_t(x)] != 0)
                        ASSERT_EQ(reinterpret_cast<const quint32 *>(image.constScanLine(y))[x], expected[std::size_t(x)])
                            << c.name << " after " << shift << " at " << x << "," << y;
            // What came in is drawn, as the layers draw it.
            if (shift > 0)
                paint(size.width() - shift, size.width());
            else
                paint(0, -shift);
        }
    }
    SlidingImage sliding;
    sliding.resize(size);
    EXPECT_GE(sliding.heldBytes(), std::size_t(size.width() * size.height() * 4));
    sliding.release();
    EXPECT_EQ(sliding.heldBytes(), 0u);
    EXPECT_TRUE(sliding.image().isNull());
}
