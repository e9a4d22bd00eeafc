/*
 * Renders the chart's two paint layers into images without a widget, reads single pixels back, and
 * checks with worked numbers the geometry helpers that give the expected positions. A wrong helper
 * can therefore move the expected pixels too, and the geometry tests are the ones that pin its
 * values. Colour checks use loose thresholds because lines and text are blended at their edges.
 * Two tables also fix which changed inputs make a layer ask for a repaint.
 */
#include "ui/orvanta_theme.h"
#include "widgets/trading_sandbox/candlestick_painter.h"
#include "widgets/trading_sandbox/chart_geometry.h"
#include "widgets/trading_sandbox/trade_levels_overlay.h"

#include "chart_fixtures.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using namespace chart_fixtures;
namespace cg = trading_sandbox::chart_geometry;

namespace {

// A fill unlike the black background and the colours looked for below, so a pixel that still has
// it was not painted. It is opaque, so the premultiplied format gives it back exactly.
const QColor untouched(0x12, 0x34, 0x56);

// Takes either layer, as both have paint(QPainter &, QSizeF). The image starts in `untouched`, not
// black, so that a painter which returns early can be told from one that only filled its
// background.
QImage renderLayer(const auto &painter, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(untouched);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

bool isRedish(QColor c) {
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}
bool isBlueish(QColor c) {
    return c.blue() > 150 && c.red() < 80 && c.blue() > c.green();
}
bool isWhiteish(QColor c) {
    return c.red() > 220 && c.green() > 220 && c.blue() > 220;
}
// A thin antialiased line over black: some pixel of the rows around y leans to the colour.
bool lineTinted(const QImage &image, int x, double y, bool blue) {
    for (int row = int(y) - 1; row <= int(y) + 1; ++row) {
        const QColor c = image.pixelColor(x, row);
        if (blue ? (c.blue() > 60 && c.blue() > 2 * c.red()) : (c.red() > 60 && c.red() > 2 * c.blue()))
            return true;
    }
    return false;
}
// The overlay test works out its label boxes from these metrics, so size and weight have to match
// the font the overlay paints with: 9 px for position labels, 11 px for the price tag.
QFontMetricsF overlayMetrics(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return QFontMetricsF(font);
}

// The time range runs from the first open to `barsAfter` bars of 300 s past the last open, so by
// default the newest bar has a full slot. The list must not be empty, since its first and last
// candles are read; the tests for empty lists build the painter directly.
MT5CandlestickPainterV2 painterOver(const QList<Candle> &candles, double yMin, double yMax, int barsAfter = 1) {
    const QDateTime start = candles.constFirst().openTime.toDateTime();
    const QDateTime end = candles.constLast().openTime.toDateTime().addSecs(barsAfter * 300);
    return {candles, QStringLiteral("EURUSD"), Timeframe::m5, QStringLiteral("Euro / US Dollar"), start, end, yMin,
            yMax};
}

TEST(ChartGeometry, CandlesInSlotsBelowTenBars) {
    // 600 less the 90 px price strip. A body takes 0.7 of its slot, held between 2 and 20 px: 510
    // / 50 * 0.7 is 7.14.
    const double pw = cg::plotWidth(600);
    EXPECT_EQ(pw, 510);
    EXPECT_DOUBLE_EQ(cg::bodyWidth(pw, 5), 20);  // 71.4 limited
    EXPECT_DOUBLE_EQ(cg::bodyWidth(pw, 300), 2); // 1.19 limited
    EXPECT_DOUBLE_EQ(cg::bodyWidth(pw, 50), 7.14);
    // Five slots of 102 px with the candle in the middle of its own: 51, then 102 further each
    // time. The time arguments passed below play no part with so few bars.
    const double xs[] = {51, 153, 255, 357, 459};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(cg::candleX(i, 5, 0, 0, 1, pw), xs[i]);
    // From ten bars on they stand by time: the newest of 50 at 49/55 of the plot.
    EXPECT_DOUBLE_EQ(cg::candleX(49, 50, 49 * 300000, 0, 55 * 300000, 550), 490);
    // A bar that opens before the range gets a negative x; it is not moved to the left edge.
    EXPECT_LT(cg::candleX(0, 50, -1, 0, 55 * 300000, 550), 0);
}

TEST(ChartGeometry, PriceLabelsUseTheCatalogueDigits) {
    // The range of 0.012 over 480 px gives 13 labels, 0.001 and 40 px apart. They run from the
    // highest price down, starting at the plot's top of 50.
    const QList<cg::PriceLabel> eurusd = cg::priceLabels(1.08, 1.092, 480, 5);
    ASSERT_EQ(eurusd.size(), 13);
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(eurusd.at(i).text, QString::number(1.092 - i * 0.001, 'f', 5)) << i;
        EXPECT_DOUBLE_EQ(eurusd.at(i).y, 50 + i * 40.0);
    }
    EXPECT_EQ(eurusd.constFirst().text, "1.09200");
    EXPECT_EQ(eurusd.constLast().text, "1.08000");
    // Five digits for GBPUSD too: every label differs.
    const QList<cg::PriceLabel> gbpusd = cg::priceLabels(1.08, 1.092, 480, 5);
    for (int i = 1; i <= 12; ++i)
        EXPECT_NE(gbpusd.at(i).text, gbpusd.at(i - 1).text);
    EXPECT_EQ(cg::priceLabels(148, 149.2, 480, 3).at(1).text, "149.100");
    // An infinite range has no usable step, so the list is empty.
    EXPECT_EQ(cg::priceLabels(0, std::numeric_limits<double>::infinity(), 480, 2).size(), 0);
}

TEST(ChartGeometry, TimeLabels) {
    const QList<int> many = cg::timeLabelIndices(500);
    EXPECT_EQ(many, (QList<int>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450}));
    EXPECT_EQ(cg::timeLabelIndices(4), (QList<int>{0, 1, 2, 3}));
    // At most ten labels, so 15 bars are 1.5 apart and the halves round up: 1.5 gives 2, 4.5 gives
    // 5, 13.5 gives 14. With fewer than ten bars, as with 4 above, each bar has its label.
    EXPECT_EQ(cg::timeLabelIndices(15), (QList<int>{0, 2, 3, 5, 6, 8, 9, 11, 12, 14}));
    EXPECT_EQ(cg::timeLabelIndices(0), QList<int>{});
    // The time goes in as UTC and comes out as local time, 09:05 again in whatever zone the test
    // runs.
    EXPECT_EQ(cg::timeLabelText(firstOpen().toUTC()), "5 Mar 09:05");
    EXPECT_EQ(cg::timeLabelText(QDateTime(QDate(2025, 12, 24), QTime(17, 30))), "24 Dec 17:30");
}

TEST(ChartGeometry, TagBoxesStayInsideThePlot) {
    const QSizeF text(40, 12);
    struct Case {
        // The box bottom is 1 px above the line: 300 - 1 - 16 is 283. A line at 60 would give 43,
        // which is raised to 50, and one at 590 would give 573, which is held at 554.
        double lineY;
        double top;
    };
    // Box height 16: just above the line, at least 50, at most 600 - 30 - 16.
    for (const Case c : {Case{300, 283}, Case{60, 50}, Case{590, 554}})
        EXPECT_DOUBLE_EQ(cg::positionLabelBox(c.lineY, text, 600).top(), c.top) << c.lineY;
    // The text of 40 x 12 gets 2 px on each side, and the box starts at x 5.
    EXPECT_EQ(cg::positionLabelBox(300, text, 600), QRectF(5, 283, 44, 16));
    // Tag 46 x 18, centred in the strip of a 600-wide box, centred on its line.
    EXPECT_EQ(cg::priceTagBox(300, text, {600, 600}), QRectF(532, 291, 46, 18));
    EXPECT_DOUBLE_EQ(cg::priceTagBox(40, text, {600, 600}).top(), 50);
    EXPECT_DOUBLE_EQ(cg::priceTagBox(599, text, {600, 600}).top(), 552);
}

TEST(ChartGeometry, OverlayTexts) {
    // The volume has two decimals, whatever was typed: 0.1 reads 0.10 and 1 reads 1.00.
    EXPECT_EQ(TradeLevelsOverlay::positionLabel(position("1", "EURUSD", "BUY", 0.1, 1.1)), "BUY 0.10");
    EXPECT_EQ(TradeLevelsOverlay::positionLabel(position("2", "EURUSD", "SELL", 1, 1.1)), "SELL 1.00");
    EXPECT_EQ(cg::formatPrice(2650.1234, 2), "2650.12"); // XAUUSD
    EXPECT_EQ(cg::formatPrice(98500.5, 2), "98500.50");  // BTCUSD
    EXPECT_EQ(cg::formatPrice(1.0912345, 5), "1.09123"); // EURUSD
}

TEST(CandlestickPainter, DrawsCandlesInTheirColours) {
    // Bullish, bearish, doji, bullish, bearish on a 600 x 400 box; the plot is 510 x 320.
    QList<Candle> five;
    // With 0.010 of price over 320 px, 0.001 is 32 px, so bodies and wicks are long enough to be
    // sampled well away from their ends. Candles stand at x 51, 153, 255, 357 and 459.
    five << candleAt(0, 1.100, 1.104, 1.099, 1.103) << candleAt(1, 1.103, 1.104, 1.098, 1.099)
         << candleAt(2, 1.1015, 1.103, 1.100, 1.1015) << candleAt(3, 1.099, 1.102, 1.098, 1.101)
         << candleAt(4, 1.101, 1.102, 1.097, 1.098);
    const QImage image = renderLayer(painterOver(five, 1.096, 1.106), {600, 400});
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black)); // the whole box filled
    EXPECT_EQ(image.pixelColor(598, 398), QColor(Qt::black));
    const auto y = [](double price) {
        return int(cg::priceToY(price, 1.096, 1.106, 320));
    };
    // 1.1015 lies inside the first body, 1.100 to 1.103. The 6 px sideways keep clear of the wick
    // in the middle and stay within the body, which reaches 10 px to either side.
    EXPECT_TRUE(isWhiteish(image.pixelColor(51 + 6, y(1.1015)))) << "bullish body";
    EXPECT_TRUE(isRedish(image.pixelColor(153 + 6, y(1.101)))) << "bearish body";
    EXPECT_TRUE(isRedish(image.pixelColor(459 - 6, y(1.0995)))) << "bearish body";
    // The doji: a 2-px red line across the body width, nothing a few pixels off it.
    const int dojiY = int(cg::priceToY(1.1015, 1.096, 1.106, 320));
    // Open equals close here, so the body has no height and a line stands for it. It is 20 px
    // wide: 8 px off the centre is on it and 12 px is beyond it.
    EXPECT_TRUE(isRedish(image.pixelColor(255 + 8, dojiY)));
    EXPECT_FALSE(isRedish(image.pixelColor(255 + 8, dojiY + 3)));
    EXPECT_FALSE(isRedish(image.pixelColor(255 + 8, dojiY - 3)));
    EXPECT_FALSE(isRedish(image.pixelColor(255 + 12, dojiY))) << "beyond the body width";
    // Wick of the first candle above its body.
    const QColor wick = image.pixelColor(51, y(1.1035)); // 1.5 wide, antialiased
    EXPECT_TRUE(wick.red() > 150 && wick.red() == wick.green() && wick.green() == wick.blue());
}

TEST(CandlestickPainter, PaintsNothingWithoutAUsableRange) {
    const QList<Candle> five = eurusdWave(5);
    // Equal limits, limits the wrong way round and NaN. Not even the black background is painted
    // then, so the fill from renderLayer() is still there.
    for (const auto &[min, max] :
         {std::pair(1.1, 1.1), std::pair(1.2, 1.1), std::pair(1.0, std::numeric_limits<double>::quiet_NaN())}) {
        const QImage image = renderLayer(painterOver(five, min, max), {300, 200});
        EXPECT_EQ(image.pixelColor(150, 100), untouched);
    }
    const MT5CandlestickPainterV2 empty({}, "EURUSD", Timeframe::m5, "", firstOpen(), firstOpen().addSecs(60), 1, 2);
    EXPECT_EQ(renderLayer(empty, {300, 200}).pixelColor(150, 100), untouched);
    const QList<Candle> one = eurusdWave(1);
    // One candle, but the time range starts and ends at the same moment, which leaves no width to
    // divide by.
    const MT5CandlestickPainterV2 zeroTime(one, "EURUSD", Timeframe::m5, "", firstOpen(), firstOpen(), 1, 2);
    EXPECT_EQ(renderLayer(zeroTime, {300, 200}).pixelColor(150, 100), untouched);
}

// Only the two ranges, the candle count and the last candle decide. A caller that changes an older
// candle, or just the symbol or timeframe, gets no repaint from this check.
TEST(CandlestickPainter, RepaintsForDomainsCountAndTheLastCandle) {
    const QList<Candle> bars = eurusdWave(50);
    const MT5CandlestickPainterV2 base = painterOver(bars, 1.09, 1.11);
    QList<Candle> lastChanged = bars;
    lastChanged.last().close += 0.0001;
    QList<Candle> firstChanged = bars;
    firstChanged.first().close += 0.0001;
    const QDateTime start = bars.constFirst().openTime.toDateTime();
    const QDateTime end = bars.constLast().openTime.toDateTime().addSecs(300);
    struct Case {
        const char *name;
        MT5CandlestickPainterV2 next;
        bool repaint;
    };
    const Case cases[] = {
        {"same", painterOver(bars, 1.09, 1.11), false},
        {"symbol and description only", {bars, "GBPUSD", Timeframe::h1, "other", start, end, 1.09, 1.11}, false},
        {"last candle's close", painterOver(lastChanged, 1.09, 1.11), true},
        {"an older candle only", painterOver(firstChanged, 1.09, 1.11), false},
        {"count", painterOver(bars.mid(1), 1.09, 1.11), true},
        {"y min", painterOver(bars, 1.08, 1.11), true},
        {"x end", painterOver(bars, 1.09, 1.11, 2), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.name;
    const MT5CandlestickPainterV2 empty({}, "EURUSD", Timeframe::m5, "", start, end, 1, 2);
    // With no candles there is no last one to compare, and the answer still has to be false.
    EXPECT_FALSE(empty.shouldRepaint(empty));
}

TEST(TradeLevelsOverlay, DrawsPositionLinesAndThePriceTag) {
    const QSize box(600, 400); // plot 510 x 320
    const QList<Position> positions = {position("1", "EURUSD", "BUY", 0.1, 1.100),
                                       position("2", "EURUSD", "SELL", 1, 1.096), // exactly yMin
                                       position("3", "EURUSD", "BUY", 0.1, 1.2)}; // outside: skipped
    // The range goes in as maximum, then minimum, the other way round from the candle painter.
    const TradeLevelsOverlay overlay(1.104, positions, "EURUSD", 320, 1.106, 1.096);
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    // Black and not `untouched`, because lineTinted() judges blended lines by how they lean away
    // from black.
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read and saved.
        QPainter p(&image);
        overlay.paint(p, QSizeF(box));
    }
    const QFontMetricsF small = overlayMetrics(9);
    // 1.100 is 0.006 below the top of a 0.010 range: 50 + 0.6 * 320 = 242.
    const double buyY = cg::priceToY(1.100, 1.096, 1.106, 320);
    const QRectF buyBox = cg::positionLabelBox(buyY, {small.horizontalAdvance("BUY 0.10"), small.height()}, 400);
    EXPECT_TRUE(isBlueish(image.pixelColor(6, int(buyBox.center().y())))) << "BUY label box";
    // Dashes repeat from x 0 with a period of 7, and 43 * 7 is 301, so 302 is on a dash and 306 in
    // the gap after it.
    EXPECT_TRUE(lineTinted(image, 302, buyY, true)) << "BUY dash"; // 301..305 is a dash (4 + 3)
    EXPECT_FALSE(lineTinted(image, 306, buyY, true)) << "BUY gap";
    // A price equal to the lower limit still counts as inside; its line is at 50 + 320 = 370, the
    // bottom of the plot.
    const double sellY = cg::priceToY(1.096, 1.096, 1.106, 320);
    const QRectF sellBox = cg::positionLabelBox(sellY, {small.horizontalAdvance("SELL 1.00"), small.height()}, 400);
    EXPECT_TRUE(isRedish(image.pixelColor(6, int(sellBox.center().y())))) << "SELL label box";
    EXPECT_TRUE(lineTinted(image, 302, sellY, false)) << "SELL dash";
    // The 1.2 position is off the range: nothing blue at the top of the plot.
    EXPECT_FALSE(isBlueish(image.pixelColor(6, 51)));
    // The price tag sits in the strip at 1.104, blue with white text.
    const double tagY = cg::priceToY(1.104, 1.096, 1.106, 320);
    const QFontMetricsF tagFont = overlayMetrics(11);
    const QRectF tag = cg::priceTagBox(tagY, {tagFont.horizontalAdvance("1.10400"), tagFont.height()}, QSizeF(box));
    EXPECT_NEAR(tag.center().x(), 555, 0.01); // centred in the strip
    // 2 px in from the left edge is within the tag's 3 px of padding, so this is the box colour
    // and not text.
    EXPECT_TRUE(isBlueish(image.pixelColor(int(tag.left()) + 2, int(tag.center().y()))));
    bool whiteText = false;
    // Leaves out the padding and looks for one white pixel where the text can be.
    for (int x = int(tag.left()) + 3; x < int(tag.right()) - 3; ++x)
        for (int row = int(tag.top()) + 3; row < int(tag.bottom()) - 3; ++row)
            whiteText = whiteText || isWhiteish(image.pixelColor(x, row));
    EXPECT_TRUE(whiteText);
    EXPECT_TRUE(lineTinted(image, 1, tagY, true)) << "current-price dash"; // dashes of 4 + 4
    EXPECT_FALSE(lineTinted(image, 5, tagY, true)) << "current-price gap";
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    image.save(dir + "/chart_overlay_levels.png");
}

TEST(TradeLevelsOverlay, NothingOutsideTheRange) {
    // The price is above the range and there are no positions. The overlay lies over the candles
    // and fills no background, so the whole image must keep its fill.
    const TradeLevelsOverlay above(1.2, {}, "EURUSD", 320, 1.106, 1.096);
    QImage image = renderLayer(above, {600, 400});
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 600; x += 3)
            ASSERT_EQ(image.pixelColor(x, y), untouched) << x << "," << y;
    const TradeLevelsOverlay inverted(1.1, {position("1", "EURUSD", "BUY", 1, 1.1)}, "EURUSD", 320, 1.0, 1.2);
    EXPECT_EQ(renderLayer(inverted, {600, 400}).pixelColor(300, 210), untouched);
}

TEST(TradeLevelsOverlay, RepaintsOnPriceRangeAndPositionIdentity) {
    const QList<Position> base = {position("1", "EURUSD", "BUY", 0.1, 1.1, 1.09, 1.12)};
    const TradeLevelsOverlay before(1.1, base, "EURUSD", 320, 1.11, 1.09);
    // Three fields change at once and the answer is still false, as the comparison leaves them
    // out. Volume is compared, and it is part of the label text.
    QList<Position> slChanged = base;
    slChanged[0].slPrice = 1.08;
    slChanged[0].tpPrice.reset();
    slChanged[0].profitLoss = 12;
    QList<Position> volumeChanged = base;
    volumeChanged[0].volume = 0.2;
    QList<Position> idChanged = base;
    idChanged[0].id = "9";
    struct Case {
        const char *name;
        TradeLevelsOverlay next;
        bool repaint;
    };
    const Case cases[] = {
        {"same", {1.1, base, "EURUSD", 320, 1.11, 1.09}, false},
        {"stop-loss, take-profit and profit only", {1.1, slChanged, "EURUSD", 320, 1.11, 1.09}, false},
        {"volume", {1.1, volumeChanged, "EURUSD", 320, 1.11, 1.09}, true},
        {"id", {1.1, idChanged, "EURUSD", 320, 1.11, 1.09}, true},
        {"price", {1.1001, base, "EURUSD", 320, 1.11, 1.09}, true},
        {"price gone", {std::nullopt, base, "EURUSD", 320, 1.11, 1.09}, true},
        {"count", {1.1, {}, "EURUSD", 320, 1.11, 1.09}, true},
        {"y max", {1.1, base, "EURUSD", 320, 1.12, 1.09}, true},
    };
    // The new overlay is asked about the old one, as a painter is when it replaces another.
    for (const Case &c : cases)
        EXPECT_EQ(c.next.shouldRepaint(before), c.repaint) << c.name;
}

} // namespace
