/*
 * Checks the trade-level panel beside the depth chart by recording paint operations and reading
 * positions, colours and texts back from them; no pixels are compared. A test fills a Panel with
 * trades and a price range, calls paint() and picks pieces out of the list with helpers that know
 * them by place or colour. Column widths, price steps and figure texts are also checked directly
 * through static functions. By default 200 units of price cover 400 px, so a bucket of 10 is a 20
 * px row. The list keeps drawing order, on which the label and stacking checks rely.
 */
#include "features/depth_map/presentation/cqc_painter.h"
#include "recording_paint_device.h"

#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace depth_map;
using testing_support::PaintOp;
using testing_support::RecordingPaintDevice;

namespace {

// Trades share one fixed time, so only the order of appending says which was traded first. With
// `sell` set, the trade counts on the sell side of its row.
AggTrade trade(double price, double quantity, bool sell = false) {
    return AggTrade{QStringLiteral("BTCUSDT"), price, quantity, 1765000000000, sell};
}

// A 280-px panel beside a plot 400 px high over 99900..100100 (a 40-px volume band under it).
struct Panel {
    CappedList<AggTrade> trades{5000};
    DepthMapView view;
    // At 0 no row is outlined as the current one.
    double currentPrice = 0;
    int digits = 0; // the instrument's tick
    // From the top: 400 px of rows, the 40 px band and the 24 px strip level with the time axis.
    QSize size{280, 400 + 40 + 24};

    Panel() {
        view.priceMin = 99900;
        view.priceMax = 100100;
        view.volumeBandHeight = 40;
    }
    // The height over which prices are spread, 464 - 24 - 40 = 400 by default. Expected positions
    // are computed with it, so it must follow any change of `size` or of the band; at a height of
    // 64 it is 0.
    double band() const { return size.height() - 24 - view.volumeBandHeight; }
    // Records on a fresh device from the fields as they are now, so a test can change the panel
    // and paint again without old operations mixed in.
    QList<PaintOp> paint() const {
        RecordingPaintDevice device(size);
        QPainter painter(&device);
        CqcPainter(trades, view, currentPrice, digits).paint(painter, QSizeF(size));
        painter.end();
        return device.ops();
    }
};

// The opacity replaces the alpha byte of `argb` rather than scaling it. Callers compare through
// rgba(), which holds 8 bits a channel, so 0.45 is compared as 115.
QColor at(quint32 argb, double opacity) {
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(float(opacity));
    return colour;
}

// A row's bar is known by its left edge alone, compared exactly. Should the bars move from 37,
// bars() comes back empty and the row counts fail.
bool isBar(const PaintOp &op) {
    return op.kind == PaintOp::Kind::Fill && op.rect.left() == 37;
}

QList<PaintOp> bars(const QList<PaintOp> &ops) {
    QList<PaintOp> found;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(found), isBar);
    return found;
}

// Finds the texts of a left-aligned column, in drawing order.
QStringList textsOf(const QList<PaintOp> &ops, double left) {
    QStringList found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Text && std::abs(op.rect.left() - left) < 0.5)
            found << op.text;
    return found;
}

// Price labels, right-aligned at 32.
QStringList labelsOf(const QList<PaintOp> &ops) {
    QStringList found;
    // The left edge of right-aligned text moves with its length, so the right edge is matched,
    // with some slack. The left bound leaves out text that starts at 32 or beyond.
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Text && std::abs(op.rect.right() - 32) < 1.5 && op.rect.left() < 32)
            found << op.text;
    return found;
}

// Alpha is part of the match: a line of the same colour at another opacity is not found.
QList<PaintOp> linesIn(const QList<PaintOp> &ops, const QColor &colour) {
    QList<PaintOp> found;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Kind::Line && op.colour.rgba() == colour.rgba())
            found.append(op);
    return found;
}

} // namespace

TEST(CqcPainter, ColumnsFollowThePanelWidthAndANarrowPanelIsCutByTheClip) {
    const struct {
        double width, w, a, b, j;
    } cases[] = {{280, 108, 144, 207, 243}, {200, 50, 86, 149, 185}, {1200, 800, 836, 899, 935}};
    // Only w follows the panel's width, between 50 and 800 in these cases. The others keep their
    // distances: a = w + 36, b = a + 63, j = b + 36, so 108 gives 144, 207 and 243.
    for (const auto &c : cases) {
        const CqcPainter::Columns columns = CqcPainter::columnsFor(c.width);
        EXPECT_EQ(columns.w, c.w) << c.width;
        EXPECT_EQ(columns.a, c.a) << c.width;
        EXPECT_EQ(columns.b, c.b) << c.width;
        EXPECT_EQ(columns.j, c.j) << c.width;
    }

    Panel panel;
    panel.trades.append(trade(100000, 2));
    panel.trades.append(trade(100000, 1, true));
    // rgb() ignores opacity, so the first fill in the sell colour is taken. Buying 2 against 1
    // keeps the row's bar in the buy colour, where it cannot be mistaken for the cell. With no
    // match an empty operation comes back and the position checks fail.
    const auto sellCell = [](const QList<PaintOp> &ops) {
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Kind::Fill && op.colour.rgb() == QColor::fromRgba(CqcPainter::sellColour).rgb())
                return op;
        return PaintOp{};
    };
    const PaintOp wide = sellCell(panel.paint());
    EXPECT_EQ(wide.rect.left(), 243);
    EXPECT_EQ(wide.rect.right(), 278);
    EXPECT_TRUE(wide.clipped);

    panel.size.setWidth(200);
    const QList<PaintOp> ops = panel.paint();
    const PaintOp narrow = sellCell(ops);
    // The cell keeps its 35 px: 185 + 35 = 220, beyond the 200 px panel.
    EXPECT_EQ(narrow.rect.left(), 185);
    EXPECT_GT(narrow.rect.right(), 200) << "past the edge, where the clip cuts it";
    EXPECT_TRUE(narrow.clipped);
    ASSERT_EQ(bars(ops).size(), 1);
    EXPECT_EQ(bars(ops)[0].rect.width(), 46) << "the whole of w - 4";
}

TEST(CqcPainter, TheMiddlePriceChoosesBucketsAndLabels) {
    const struct {
        double mid, bucket, label;
        int decimals;
    } steps[] = {{100000, 10, 20, 0}, {50000.01, 10, 20, 0}, {50000, 5, 10, 0},    {10000, 1, 2, 0},    {3000, 1, 2, 0},
                 {1000, 0.1, 0.5, 0}, {150, 0.1, 0.5, 0},    {100, 0.01, 0.05, 2}, {2.5, 0.01, 0.05, 2}};
    // A limit belongs to the finer step: 50000.01 gives buckets of 10 but 50000 gives 5, and
    // likewise 1000 gives 0.1 and 100 gives 0.01.
    for (const auto &s : steps) {
        const CqcPainter::Steps got = CqcPainter::stepsFor(s.mid);
        EXPECT_EQ(got.bucket, s.bucket) << s.mid;
        EXPECT_EQ(got.label, s.label) << s.mid;
        EXPECT_EQ(got.decimals, s.decimals) << s.mid;
    }

    // Near 100000: trades fall into buckets 10 apart; labels on multiples of 20, no decimals.
    Panel btc;
    // Prices go to the nearest bucket: 99996 and 100004 to 100000, 100006 and 100013 to 100010,
    // 100024.9 to 100020, and 100035, halfway, up to 100040. The row at 100010 has a bar but no
    // label, as it is no multiple of 20.
    for (double price : {99996.0, 100004.0, 100006.0, 100013.0, 100024.9, 100035.0})
        btc.trades.append(trade(price, 1));
    const QList<PaintOp> btcOps = btc.paint();
    EXPECT_EQ(bars(btcOps).size(), 4) << "100000 and 100010 twice each, 100020, 100040";
    EXPECT_EQ(labelsOf(btcOps), (QStringList{"100040", "100020", "100000"}));

    // Near 3000: buckets 1 apart, labels on even prices.
    Panel eth;
    eth.view.priceMin = 2990;
    eth.view.priceMax = 3010;
    // 3000.6 and 3001.2 share the bucket 3001, which is odd and so has a bar without a label.
    for (double price : {2999.6, 3000.4, 3000.6, 3001.2, 3002.0})
        eth.trades.append(trade(price, 1));
    const QList<PaintOp> ethOps = eth.paint();
    EXPECT_EQ(bars(ethOps).size(), 3);
    EXPECT_EQ(labelsOf(ethOps), (QStringList{"3002", "3000"}));

    // Below 100 the buckets are cents and the labels carry two decimals.
    Panel cheap;
    cheap.view.priceMin = 49.9;
    cheap.view.priceMax = 50.1;
    // 50.03 gets no label, since labels here are 0.05 apart.
    for (double price : {49.95, 50.0, 50.03})
        cheap.trades.append(trade(price, 1));
    EXPECT_EQ(labelsOf(cheap.paint()), (QStringList{"50.00", "49.95"}));
}

TEST(CqcPainter, PriceLabelsCarryTheInstrumentsTickDigitsAndNeverReadAlike) {
    const struct {
        CqcPainter::Steps steps;
        int digits, decimals;
    } cases[] = {{{1, 2, 0}, 0, 0},   {{1, 2, 0}, 2, 2},     {{10, 20, 0}, 1, 1},
                 {{0.1, 0.5, 0}, 0, 1}, {{0.1, 0.5, 0}, 2, 2}, {{0.01, 0.05, 2}, 0, 2}};
    // The larger need wins: the instrument's digits or the decimals that the label step takes. A
    // step of 0.5 prints one decimal even with 0 digits, and two when the tick has two.
    for (const auto &c : cases)
        EXPECT_EQ(CqcPainter::labelDecimals(c.steps, c.digits), c.decimals) << c.steps.label << " " << c.digits;

    // ETH near 3000 with its 0.01 tick, as the ladder writes it.
    Panel eth;
    eth.digits = 2;
    eth.view.priceMin = 2990;
    eth.view.priceMax = 3010;
    for (double price : {2999.6, 3000.4, 3002.0})
        eth.trades.append(trade(price, 1));
    EXPECT_EQ(labelsOf(eth.paint()), (QStringList{"3002.00", "3000.00"}));

    // Between 100 and 1000 the labels are 0.5 apart: whole numbers would print 150.5 as 151, twice.
    Panel mid;
    mid.view.priceMin = 149;
    mid.view.priceMax = 152;
    for (double price : {150.0, 150.5, 151.0})
        mid.trades.append(trade(price, 1));
    const QStringList labels = labelsOf(mid.paint());
    EXPECT_EQ(labels, (QStringList{"151.0", "150.5", "150.0"}));
    // The set drops repeats, so equal sizes mean that no two labels read alike.
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
}

TEST(CqcPainter, RowHeightAndFontSizesFollowTheBucketsPixels) {
    const struct {
        double range, rowHeight;
        int labelPx, figurePx;
    } cases[] = {{200, 20, 12, 11}, {2000, 6, 7, 7}, {400, 10, 10, 9}};
    // "100000" at 7 px fits the 31 px before the bars; at 10 and 12 px it would lose its first digits
    // at the panel's edge, so it takes the largest size that fits.
    for (const auto &c : cases) {
        // The middle stays at 100000, so the bucket stays 10 and only its pixels change: a range
        // of 200 gives 20 px, 400 gives 10 px, and 2000 would give 2 px but is raised to 6. The
        // bar is 2 px lower than its row.
        Panel panel;
        panel.view.priceMin = 100000 - c.range / 2;
        panel.view.priceMax = 100000 + c.range / 2;
        panel.trades.append(trade(100000, 3));
        const QList<PaintOp> ops = panel.paint();
        ASSERT_EQ(bars(ops).size(), 1) << c.range;
        EXPECT_DOUBLE_EQ(bars(ops)[0].rect.height(), c.rowHeight - 2) << c.range;
        // These point into `ops`, which outlives them. "3" can only be the volume, as the count is
        // 1 and the value runs to six digits.
        const PaintOp *label = nullptr;
        const PaintOp *figure = nullptr;
        for (const PaintOp &op : ops) {
            if (op.kind == PaintOp::Kind::Text && op.text == "100000")
                label = &op;
            if (op.kind == PaintOp::Kind::Text && op.text == "3")
                figure = &op;
        }
        ASSERT_TRUE(label && figure) << c.range;
        EXPECT_LE(label->font.pixelSize(), c.labelPx) << c.range;
        EXPECT_GE(label->rect.left(), 0) << c.range << ": the whole label inside the panel";
        // Only the 7 px case has an exact size. In the taller rows the size that fits depends on
        // the font's metrics, so it is held between bounds.
        if (c.labelPx == 7)
            EXPECT_EQ(label->font.pixelSize(), 7);
        else
            EXPECT_GT(label->font.pixelSize(), 6) << c.range << ": no smaller than it has to be";
        EXPECT_EQ(figure->font.pixelSize(), c.figurePx) << c.range;
        EXPECT_TRUE(figure->font.bold()) << "the only level is the largest";
        EXPECT_EQ(figure->font.family(), "DejaVu Sans");
    }
}

TEST(CqcPainter, VolumeAndValueFigures) {
    const struct {
        double total;
        const char *text;
    } volumes[] = {{0.4, "0"}, {0.6, "1"}, {999999.4, "999999"}, {1500000, "1.5M"}, {12340000, "12.3M"}};
    // Volumes round to whole numbers and are already in millions at 1.5 million; values keep one
    // decimal and are written out up to 10 million.
    for (const auto &v : volumes)
        EXPECT_EQ(CqcPainter::volumeText(v.total), v.text) << v.total;
    const struct {
        double value;
        const char *text;
    } values[] = {{9999999.94, "9999999.9"}, {10000000, "10.0M"}, {12340000, "12.3M"}, {1234.56, "1234.6"}};
    for (const auto &v : values)
        EXPECT_EQ(CqcPainter::valueText(v.value), v.text) << v.value;

    // In the panel: volume at 39, value at A + 2, the counts right-aligned in their halves.
    Panel panel;
    panel.trades.append(trade(100000, 0.25));
    panel.trades.append(trade(100001, 0.35));
    panel.trades.append(trade(100002, 0.1, true));
    const QList<PaintOp> ops = panel.paint();
    // All three trades fall into the bucket 100000, with 0.25 + 0.35 + 0.1 = 0.7 printed as 1. The
    // value is the bucket's price times that total, 70000.0; adding up each trade at its own price
    // would give 70000.55.
    EXPECT_EQ(textsOf(ops, 39), QStringList{"1"});
    EXPECT_EQ(textsOf(ops, 146), QStringList{"70000.0"});
    // The left bound keeps the search among the counts; the volume text at 39 is also "1".
    const auto countAt = [&ops](const char *text, double left) {
        return std::find_if(ops.begin(), ops.end(), [text, left](const PaintOp &op) {
            return op.kind == PaintOp::Kind::Text && op.text == QLatin1String(text) && op.rect.left() > left;
        });
    };
    const auto buys = countAt("2", 200);
    const auto sells = countAt("1", 200);
    ASSERT_TRUE(buys != ops.end() && sells != ops.end());
    EXPECT_NEAR(buys->rect.right(), 243 - 3, 1.5);
    EXPECT_NEAR(sells->rect.right(), 243 + 33, 1.5);
}

TEST(CqcPainter, TheVwapCountsEveryTradeAndTheLevelsOnlyThoseNearTheRange) {
    Panel panel;
    panel.trades.append(trade(100000, 1));
    panel.trades.append(trade(100106, 1, true)); // bucket 100110: one step past the top, a level
    panel.trades.append(trade(101000, 0.1));     // far above: no level, but in the VWAP
    const QList<PaintOp> ops = panel.paint();
    EXPECT_EQ(bars(ops).size(), 2);
    // The far trade adds 101000 * 0.1 = 10100, giving about 100098.1, just inside the range. Left
    // out, it would give 100053, so the line's height shows whether it was counted.
    const double vwap = (100000 + 100106 + 10100) / 2.1;
    const QList<PaintOp> vwapLines = linesIn(ops, at(CqcPainter::vwapColour, 0.45));
    ASSERT_EQ(vwapLines.size(), 1);
    EXPECT_NEAR(vwapLines[0].line.y1(), panel.view.priceToY(vwap, panel.band()), 1e-9);
    EXPECT_EQ(vwapLines[0].line.x2(), 280);

    // A VWAP exactly on the range's edge draws no line.
    Panel edge;
    edge.trades.append(trade(100100, 1));
    EXPECT_TRUE(linesIn(edge.paint(), at(CqcPainter::vwapColour, 0.45)).isEmpty());
}

TEST(CqcPainter, TheFirstTradedOfTheGreatestTotalsIsTheLargestAndTheCurrentRowNeedsAPrice) {
    Panel panel;
    panel.trades.append(trade(99950, 2)); // first traded, lower on the panel
    panel.trades.append(trade(100050, 1));
    panel.trades.append(trade(100050, 1, true)); // the same total, a tie in red
    panel.trades.append(trade(100000, 0.5));
    const QList<PaintOp> ops = panel.paint();
    // 99950 and 100050 both total 2, and the mark goes to the one traded first: y = (100100 -
    // 99950) * 2 = 300.
    const QList<PaintOp> amber = linesIn(ops, at(CqcPainter::largestColour, 0.22));
    ASSERT_EQ(amber.size(), 1);
    EXPECT_DOUBLE_EQ(amber[0].line.y1(), panel.view.priceToY(99950, panel.band()));
    for (const PaintOp &bar : bars(ops)) {
        // Rows are told apart by their centres. The tied row at 100050 keeps the ordinary 0.48
        // despite its equal total, and its 1 bought against 1 sold takes the sell colour: buying
        // must exceed selling for the other.
        const bool largest = std::abs(bar.rect.center().y() - amber[0].line.y1()) < 1e-9;
        const bool tie = std::abs(bar.rect.center().y() - panel.view.priceToY(100050, panel.band())) < 1e-9;
        EXPECT_EQ(bar.colour.rgba(),
                  at(tie ? CqcPainter::sellColour : CqcPainter::buyColour, largest ? 0.72 : 0.48).rgba());
    }
    const auto currentRows = [](const QList<PaintOp> &ops) {
        QList<PaintOp> found;
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Kind::Stroke && op.colour.rgba() == at(CqcPainter::buyColour, 0.5).rgba())
                found.append(op);
        return found;
    };
    EXPECT_TRUE(currentRows(ops).isEmpty()) << "a current price of 0 marks no row";

    panel.currentPrice = 100004.9; // bucket 100000
    const QList<PaintOp> marked = currentRows(panel.paint());
    ASSERT_EQ(marked.size(), 1);
    EXPECT_NEAR(marked[0].rect.center().y(), panel.view.priceToY(100000, panel.band()), 1e-9);
    // The outline runs from 0.5 to 279.5, half a pixel inside either edge.
    EXPECT_EQ(marked[0].rect.left(), 0.5);
    EXPECT_EQ(marked[0].rect.width(), 279);
}

TEST(CqcPainter, RowsSitLevelWithThePlotUnderTheHeaderAndOverTheTimeAxisStrip) {
    Panel panel;
    for (double price : {100100.0, 100040.0, 100000.0, 99900.0})
        panel.trades.append(trade(price, 1));
    const QList<PaintOp> ops = panel.paint();
    // Taken from the chart's own layout rather than from band(), so the test fails if panel and
    // chart place prices differently.
    const double plotHeight = chartPlotRect(QSizeF(1200, panel.size.height()), panel.view.volumeBandHeight).height();
    const QList<PaintOp> rowBars = bars(ops);
    ASSERT_EQ(rowBars.size(), 4);
    for (const PaintOp &bar : rowBars) {
        // Turning the centre back into a price leaves floating-point error; rounding removes it,
        // which works because these four prices are whole.
        const double price = std::round(panel.view.yToPrice(bar.rect.center().y(), plotHeight));
        EXPECT_DOUBLE_EQ(bar.rect.center().y(), panel.view.priceToY(price, plotHeight)) << price;
    }
    EXPECT_DOUBLE_EQ(rowBars.front().rect.center().y(), 0) << "the top price at the plot's top edge";
    EXPECT_DOUBLE_EQ(rowBars.back().rect.center().y(), plotHeight);

    // The header's own ground lies over the top rows; the bottom strip is level with the time axis.
    const auto indexOfFill = [&ops](const QRectF &rect) {
        for (qsizetype i = 0; i < ops.size(); ++i)
            if (ops[i].kind == PaintOp::Kind::Fill && ops[i].rect == rect)
                return i;
        return qsizetype(-1);
    };
    const qsizetype header = indexOfFill(QRectF(0, 0, 280, 22));
    const qsizetype bottom = indexOfFill(QRectF(0, panel.size.height() - 24, 280, 24));
    ASSERT_GE(header, 0);
    ASSERT_GE(bottom, 0);
    // A higher index is painted later. The top row's bar is centred on y = 0 and reaches 9 px
    // down, so the header has to come after it to cover it.
    EXPECT_GT(header, indexOfFill(rowBars.front().rect)) << "drawn after the rows";
    EXPECT_EQ(ops[header].colour.rgba(), 0xFF080C14);
    EXPECT_FALSE(ops[header].clipped);
    for (const char *label : {"CQC", "SVP", "CTC"})
        EXPECT_NE(std::find_if(ops.begin(), ops.end(), [label](const PaintOp &op) { return op.text == label; }),
                  ops.end());
}

TEST(CqcPainter, NoRoomOrNoRangeDrawsNothingAndNoTradesOnlyTheFrame) {
    Panel flat;
    flat.view.priceMax = flat.view.priceMin;
    flat.trades.append(trade(99900, 1));
    EXPECT_TRUE(flat.paint().isEmpty());
    Panel low;
    // The strip and the band take up the whole height, leaving 0 px for rows; not even the ground
    // is painted then.
    low.size.setHeight(24 + 40);
    low.trades.append(trade(100000, 1));
    EXPECT_TRUE(low.paint().isEmpty());

    Panel empty;
    const QList<PaintOp> ops = empty.paint();
    EXPECT_FALSE(ops.isEmpty());
    EXPECT_TRUE(bars(ops).isEmpty());
    // The ground comes first, since it spans the whole panel and would cover whatever was painted
    // before it.
    EXPECT_EQ(ops.front().colour.rgba(), 0xFF0A0E16);
    EXPECT_EQ(ops.front().rect, QRectF(0, 0, 280, 464));
}
