/*
 * Paints small hand-made price histories through the two painters onto a device that records each
 * paint operation instead of drawing pixels, then checks the recorded geometry, colours and texts.
 * Data runs one way: a list of values becomes a timed history, a paint helper turns that into a
 * list of operations, and finder helpers pick the line, area, zero line, columns or needle out of
 * it by kind, fill, colour or size. The tests share no state, since each paint builds its own
 * device and painter. Most finders return pointers into the operation list, so the list has to
 * stay alive in the test while they are used.
 */
#include "features/depth_map/presentation/cvd_gauge_painter.h"
#include "features/depth_map/presentation/cvd_painter.h"
#include "recording_paint_device.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

// A fixed base time in milliseconds, so that expected x positions follow from offsets alone and
// don't depend on when the test runs.
constexpr qint64 t0 = 1765000000000;

// Value i gets the time firstTime + i * stepMs. With t0 - 1000 and a step of 2000 the points fall
// at seconds -1, 1, 3 and so on, which puts the first one just outside a window that starts at t0.
CappedList<PricePoint> historyOf(const std::vector<double> &values, qint64 firstTime = t0, qint64 stepMs = 1000) {
    // The cap has to stay above the longest history built here, which is 8000 points.
    CappedList<PricePoint> history(10000);
    for (std::size_t i = 0; i < values.size(); ++i)
        history.append(PricePoint{firstTime + qint64(i) * stepMs, values[i]});
    return history;
}

// A strip 400 x 80 over a 10 s window from t0.
DepthMapView stripView() {
    DepthMapView view;
    view.timeStart = t0;
    view.timeEnd = t0 + 10000;
    return view;
}

// The painter is ended before the operations are read, so that all painting on the device is over
// by then. The 400 x 80 size is the base of every pixel figure in the strip tests.
QList<PaintOp> paintStrip(const CappedList<PricePoint> &history, DepthMapView view = stripView()) {
    RecordingPaintDevice device(QSize(400, 80));
    QPainter painter(&device);
    CvdPainter(history, view).paint(painter, QSizeF(400, 80));
    painter.end();
    return device.ops();
}

// At the default 280 x 100 the gauge's centre is (140, 65) and its radius 32. The expected needle
// and arc positions are worked out from those numbers.
QList<PaintOp> paintGauge(const CappedList<PricePoint> &history, QSize size = QSize(280, 100)) {
    RecordingPaintDevice device(size);
    QPainter painter(&device);
    CvdGaugePainter(history).paint(painter, QSizeF(size));
    painter.end();
    return device.ops();
}

// The first unfilled path, or null when nothing was stroked. The result points into `ops`, so
// passing a temporary list would leave it dangling.
const PaintOp *lineOf(const QList<PaintOp> &ops) {
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Path && !op.filled)
            return &op;
    return nullptr;
}

// The first filled path, or null when there is none; it too points into `ops`. The strip's area
// and its line differ here by the fill flag alone.
const PaintOp *areaOf(const QList<PaintOp> &ops) {
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Path && op.filled)
            return &op;
    return nullptr;
}

// The zero line is told from other lines by its exact colour, a white of alpha 0x15. Copies are
// returned, so this result doesn't depend on the life of `ops`.
QList<PaintOp> zeroLines(const QList<PaintOp> &ops) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Line && op.colour.rgba() == 0x15FFFFFF)
            found.append(op);
    return found;
}

// The needle's tip: the disc of radius 3.
const PaintOp *needleOf(const QList<PaintOp> &ops) {
    // Size is the mark here: a filled path twice the radius wide, so 6 px, with a small tolerance
    // for curve bounds.
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Path && op.filled && std::abs(op.rect.width() - 6) < 0.01)
            return &op;
    return nullptr;
}

} // namespace

TEST(CvdStrip, TheScaleSpansTheVisiblePointsAndTheZeroLineSitsWhereZeroFalls) {
    // Seconds 0..10 are visible; the points before and after lie outside the window.
    const auto history = historyOf({-500, -5, 3, 15, 0, 7, 900}, t0 - 1000, 2000);
    // The visible values are -5, 3, 15, 0 and 7, at seconds 1 to 9. The -500 before them and the
    // 900 after them would flatten the line to almost nothing if they entered the scale.
    const QList<PaintOp> ops = paintStrip(history);

    const QList<PaintOp> zero = zeroLines(ops);
    ASSERT_EQ(zero.size(), 1);
    // The range of 20 has its top at 15, so zero lies 15 / 20 of the way down: 0.75 * 80 = 60.
    EXPECT_DOUBLE_EQ(zero[0].line.y1(), 60) << "-5..15: zero at three quarters of the height";
    EXPECT_DOUBLE_EQ(zero[0].line.x1(), 0);
    EXPECT_DOUBLE_EQ(zero[0].line.x2(), 400);

    const PaintOp *line = lineOf(ops);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->path.elementCount(), 5) << "only the visible points";
    // The largest visible value, 15, touches the top edge and the smallest, -5, the bottom one, so
    // the scale leaves no margin.
    EXPECT_DOUBLE_EQ(line->rect.top(), 0);
    EXPECT_DOUBLE_EQ(line->rect.bottom(), 80);
    EXPECT_DOUBLE_EQ(line->path.elementAt(0).x, 40); // 1 s of 10 over 400 px
    EXPECT_DOUBLE_EQ(line->path.elementAt(4).x, 360);
    EXPECT_EQ(line->penWidth, 1);
    const PaintOp *area = areaOf(ops);
    ASSERT_NE(area, nullptr);
    // The area shares the line's left and right ends, 40 and 360, and doesn't run on to the
    // strip's sides.
    EXPECT_DOUBLE_EQ(area->rect.bottom(), 80) << "the area closes on the strip's bottom";
    EXPECT_DOUBLE_EQ(area->rect.left(), 40);
    EXPECT_DOUBLE_EQ(area->rect.right(), 360);
    EXPECT_TRUE(line->clipped);
}

TEST(CvdStrip, ValuesOfOneSignDrawNoZeroLineAndTheLastVisibleValueSetsTheColour) {
    const struct {
        const char *name;
        // The outer two values are picked so that counting them would change the result. In the
        // first case the visible values end on -3, while the 5 and the 8 outside would add a zero
        // crossing and turn the colour to buying.
        std::vector<double> values; // at seconds -1, 1, 3, ..., 11: the first and last lie outside
        quint32 colour;
    } cases[] = {
        {"all negative", {5, -9, -4, -2, -6, -3, 8}, CvdPainter::sellColour},
        {"all positive, the last one outside negative", {-5, 2, 4, 9, 1, 3, -8}, CvdPainter::buyColour},
        {"from zero up", {0, 0, 4, 9, 1, 3, 2}, CvdPainter::buyColour},
        {"ending on zero counts as buying", {1, -3, -4, 2, 1, 0, -2}, CvdPainter::buyColour},
    };
    for (const auto &c : cases) {
        const QList<PaintOp> ops = paintStrip(historyOf(c.values, t0 - 1000, 2000));
        // The expectation hangs on the case's name: the one starting with "ending" has visible
        // values on both sides of zero, -4 to 2. Renaming that case changes what is expected of
        // it.
        const bool crossesZero = std::string(c.name).starts_with("ending");
        EXPECT_EQ(zeroLines(ops).size(), crossesZero ? 1 : 0) << c.name;
        const PaintOp *line = lineOf(ops);
        const PaintOp *area = areaOf(ops);
        ASSERT_TRUE(line && area) << c.name;
        // The expected colour goes through QColor's own alpha conversion, so both sides round to
        // the same 8-bit alpha. The line uses 0.6 and the area below it 0.06 of the same base
        // colour.
        QColor expected = QColor::fromRgba(c.colour);
        expected.setAlphaF(0.6f);
        EXPECT_EQ(line->colour.rgba(), expected.rgba()) << c.name;
        expected.setAlphaF(0.06f);
        EXPECT_EQ(area->colour.rgba(), expected.rgba()) << c.name;
    }
}

// The line's fills, one per pixel column a crowded strip draws.
QList<PaintOp> lineColumnsOf(const QList<PaintOp> &ops, quint32 argb) {
    // The alpha must be the one the stroked line has, since the columns stand in for that line and
    // are found by colour.
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(0.6f);
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Fill && op.colour.rgba() == colour.rgba())
            found.append(op);
    return found;
}

TEST(CvdStrip, ACrowdedStripDrawsEachPixelColumnOnceFromItsHighestToItsLowestPoint) {
    // 8000 points over the 10 s on 400 px: 20 a column. A slow swing with one spike up and one down, and a
    // delta that swings over the whole strip from every point to the next (equal trades either way).
    std::vector<double> swing(8000);
    // The swing stays within -10..10, while the two spikes set the scale to -40..40, so one unit
    // is one pixel on the 80 px strip.
    for (std::size_t i = 0; i < swing.size(); ++i)
        swing[i] = std::sin(double(i) / 300) * 10;
    swing[4321] = 40;
    swing[6543] = -40;
    std::vector<double> zigzag(8000);
    // The last index, 7999, is odd, so this history ends on 0, which counts as buying. The swing
    // ends near +10, so both histories are looked up in the buy colour.
    for (std::size_t i = 0; i < zigzag.size(); ++i)
        zigzag[i] = i % 2 == 0 ? 0.01 : 0;
    for (const auto *values : {&swing, &zigzag}) {
        // A step of 1 ms puts the last point at 7999 ms, which is x = 319.96. The columns
        // therefore run from 0 to 319, and the last one stops short of its full pixel.
        const QList<PaintOp> ops = paintStrip(historyOf(*values, t0, 1));
        EXPECT_EQ(lineOf(ops), nullptr) << "no stroke";
        const QList<PaintOp> columns = lineColumnsOf(ops, CvdPainter::buyColour);
        // From the first point to the last (7999 / 10000 of the window), each column once.
        ASSERT_EQ(columns.size(), 320);
        for (int c = 0; c < columns.size(); ++c) {
            EXPECT_DOUBLE_EQ(columns[c].rect.left(), c);
            EXPECT_DOUBLE_EQ(columns[c].rect.right(), c == 319 ? 7999.0 / 10000 * 400 : c + 1);
            // Half a pixel over the line's extremes either way, as a 1-px line covers.
            EXPECT_GE(columns[c].rect.height(), 1);
            // The strip's 80 px plus half a pixel above and below.
            EXPECT_LE(columns[c].rect.height(), 81);
        }
        if (values == &zigzag) {
            for (const PaintOp &column : columns)
                EXPECT_DOUBLE_EQ(column.rect.height(), 81) << "every column spans the strip";
            continue;
        }
        // The spikes keep their columns and reach the strip's edges; the columns join where the line runs on.
        const PaintOp &up = columns[int(4321.0 / 10000 * 400)];
        const PaintOp &down = columns[int(6543.0 / 10000 * 400)];
        EXPECT_DOUBLE_EQ(up.rect.top(), -0.5);
        EXPECT_DOUBLE_EQ(down.rect.bottom(), 80.5);
        for (int c = 1; c < columns.size(); ++c) {
            // Together the two checks ask neighbouring columns to share at least one pixel of
            // height, in whichever direction the line moves. Without that overlap a steep stretch
            // would show gaps.
            EXPECT_LE(columns[c].rect.top(), columns[c - 1].rect.bottom() - 1) << c;
            EXPECT_GE(columns[c].rect.bottom(), columns[c - 1].rect.top() + 1) << c;
        }
        // The sine changes by at most 10 / 300 a point, so the 25 ms of one pixel bring less than
        // 0.9 px. With the line's own pixel added, the column stays below 3.
        EXPECT_LT(columns[100].rect.height(), 3) << "a slow swing stays a thin line";
    }
}

TEST(CvdStrip, TooLittleToDrawLeavesTheStripEmpty) {
    DepthMapView noWindow = stripView();
    // End equals start, so there is no time span to map onto the width.
    noWindow.timeEnd = noWindow.timeStart;
    const struct {
        const char *name;
        // In the case of one visible point the times are -20, -5 and +10 s, so just the last
        // touches the window, on its end. The flat case has points enough but no value range to
        // scale by.
        CappedList<PricePoint> history;
        DepthMapView view;
    } cases[] = {
        {"one point", historyOf({4}), stripView()},
        {"one visible point", historyOf({4, 9, 2}, t0 - 20000, 15000), stripView()},
        {"flat visible values", historyOf({1, 1, 1, 1}), stripView()},
        {"no window", historyOf({1, 5, 2}), noWindow},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(paintStrip(c.history, c.view).isEmpty()) << c.name;
}

TEST(CvdGauge, TheNewestFiveHundredPointsSetTheScale) {
    // 800 points: the oldest 300 far lower; the newest 500 run from 0 to 100 and end at 0.
    std::vector<double> values(800);
    // From index 300 on the values alternate between 50 and 100, and the last is replaced by 0,
    // which makes it both the newest value and the bottom of the range.
    for (int i = 0; i < 800; ++i)
        values[i] = i < 300 ? -1000 : (i % 2 ? 100 : 50);
    values.back() = 0;
    const auto history = historyOf(values);
    // The fraction is the last value's place in the range: (0 - 0) / 100 = 0. Had the older -1000
    // counted, it would be 1000 / 1100, about 0.91.
    EXPECT_DOUBLE_EQ(*CvdGaugePainter::fraction(history), 0);

    const QList<PaintOp> ops = paintGauge(history);
    // r = 0.32 x 100, centre (140, 65): the tip at the left end, r - 8 from the centre.
    const PaintOp *needle = needleOf(ops);
    ASSERT_NE(needle, nullptr);
    EXPECT_NEAR(needle->rect.center().x(), 140 - 24, 1e-9);
    EXPECT_NEAR(needle->rect.center().y(), 65, 1e-9);
    EXPECT_EQ(needle->colour.rgba(), CvdGaugePainter::sellColour);
    // The value arc is recognised as an unfilled path of alpha 0.7. At fraction 0 it has no sweep
    // but is still recorded, so a missing arc and an empty one are told apart.
    const PaintOp *value = nullptr;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Path && !op.filled && op.colour.alpha() == qRound(0.7 * 255))
            value = &op;
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value->rect.width(), 0, 1e-6) << "no sweep at g = 0";
    EXPECT_NE(std::find_if(ops.begin(), ops.end(), [](const PaintOp &op) { return op.text == "+0.0"; }), ops.end());
}

TEST(CvdGauge, HalfwayTheArcReachesTheTopInTheMidpointColour) {
    const auto history = historyOf({-40, 60, 10});
    // The range is -40 to 60 and the last value 10, so (10 + 40) / 100 = 0.5.
    ASSERT_DOUBLE_EQ(*CvdGaugePainter::fraction(history), 0.5);
    const QList<PaintOp> ops = paintGauge(history);
    const PaintOp *needle = needleOf(ops);
    ASSERT_NE(needle, nullptr);
    EXPECT_NEAR(needle->rect.center().x(), 140, 1e-9);
    // Half of the half circle puts the needle straight up: its tip stays at the centre's x and
    // lies 32 - 8 = 24 px above it.
    EXPECT_NEAR(needle->rect.center().y(), 65 - 24, 1e-9);
    // Halfway from 0xDD2222 to 0x00AA44.
    EXPECT_EQ(needle->colour, QColor(0x6F, 0x66, 0x33));

    // The value arc runs from the left end to the top: its bounds end at the centre's x.
    const auto value = std::find_if(ops.begin(), ops.end(), [](const PaintOp &op) {
        return op.kind == PaintOp::Kind::Path && !op.filled && op.colour.alpha() == qRound(0.7 * 255);
    });
    ASSERT_NE(value, ops.end());
    // The radius is 32, so a quarter circle from the left end to the top spans x 108..140 and goes
    // up to y 33. Bounds past x = 140 would mean the arc swept too far.
    EXPECT_NEAR(value->rect.left(), 140 - 32, 1e-6);
    EXPECT_NEAR(value->rect.right(), 140, 1e-6);
    EXPECT_NEAR(value->rect.top(), 65 - 32, 1e-6);
    EXPECT_EQ(value->penWidth, 6);
    // Caption and side letters round the arc.
    const auto textAt = [&ops](const char *text) {
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Kind::Text && op.text == QLatin1String(text))
                return &op;
        // The cast gives both returns of the lambda the same type; a bare nullptr would not
        // compile, because the return type is deduced from each of them.
        return static_cast<const PaintOp *>(nullptr);
    };
    ASSERT_TRUE(textAt("CVD") && textAt("S") && textAt("B") && textAt("+10.0"));
    // The letters stand outside the arc, whose ends are at x 108 and 172.
    EXPECT_LT(textAt("S")->rect.right(), 140 - 32);
    EXPECT_GT(textAt("B")->rect.left(), 140 + 32);
    // The figure has the needle's blended colour, not the plain buy or sell one.
    EXPECT_EQ(textAt("+10.0")->colour, QColor(0x6F, 0x66, 0x33));
    EXPECT_EQ(textAt("+10.0")->font.family(), "DejaVu Sans");
}

TEST(CvdGauge, ValueTextsAndNothingForAFlatHistory) {
    const struct {
        double value;
        const char *text;
    } texts[] = {{0, "+0.0"}, {-12.34, "-12.3"}, {1234.56, "+1234.6"}, {-0.04, "-0.0"}};
    for (const auto &t : texts)
        EXPECT_EQ(CvdGaugePainter::valueText(t.value), t.text) << t.value;

    // Empty, single and equal values share one trait: there is no range to place the last value
    // in, so nothing at all is recorded.
    EXPECT_TRUE(paintGauge(historyOf({})).isEmpty());
    EXPECT_TRUE(paintGauge(historyOf({5})).isEmpty()) << "one point is flat";
    EXPECT_TRUE(paintGauge(historyOf({-3, -3, -3})).isEmpty());
    // A last value of -12.34 at the bottom of its range.
    const QList<PaintOp> ops = paintGauge(historyOf({20, -12.34}));
    EXPECT_NE(std::find_if(ops.begin(), ops.end(), [](const PaintOp &op) { return op.text == "-12.3"; }), ops.end());
}
