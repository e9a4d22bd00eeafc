// The heat-map's side panels on their own: the depth-of-market ladder (when it syncs, its shares,
// texts, rows and markers), the insight cards and status word, the volume-delta label and strip,
// the gauge's width, and the inert trading panel.
#include "features/depth_map/data/models/synced_orderbook.h"
#include "features/depth_map/presentation/ai_panel.h"
#include "features/depth_map/presentation/cvd_gauge.h"
#include "features/depth_map/presentation/cvd_panel.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "features/depth_map/presentation/trading_panel.h"
#include "features/depth_map/presentation/volume_profile_panel.h"
#include "recording_paint_device.h"
#include "side_panels_fixture.h"
#include "test_support.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace depth_map;

namespace {

// A book synced from a snapshot of the given quantities, a tick of 0.5 from 100 outwards.
SyncedOrderbook bookOf(const std::vector<double> &bidQty, const std::vector<double> &askQty, bool synced = true,
                       double mid = 100) {
    // Levels are listed best first: with a mid of 100 the bids are 99.5, 99, 98.5 and the asks
    // 100.5, 101, 101.5. An empty quantity list leaves that side without levels.
    PriceLevels bids;
    PriceLevels asks;
    for (std::size_t i = 0; i < bidQty.size(); ++i)
        bids.push_back({mid - 0.5 * double(i + 1), bidQty[i]});
    for (std::size_t i = 0; i < askQty.size(); ++i)
        asks.push_back({mid + 0.5 * double(i + 1), askQty[i]});
    // Both ways fill the same levels; seeding from stored levels leaves the book unsynced, which
    // lets a test tell missing levels from missing sync.
    SyncedOrderbook book;
    if (synced)
        book.applySnapshot(DepthSnapshot{10, bids, asks});
    else
        book.seedFromStored(bids, asks);
    return book;
}

// WindowText is the palette role a label draws its text with, so colours can be checked without
// looking at pixels.
QColor textColour(const QWidget *w) {
    return w->palette().color(QPalette::WindowText);
}

// A new QImage starts with undefined contents, so it is filled first; black also lets the pixel
// tests treat untouched places as not drawn.
QImage panelGrab(QWidget &w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

int panelPixels(const QImage &image, const QRect &area, auto pred) {
    int hits = 0;
    // Clipping to the image keeps the loops on valid pixels; an area wholly outside counts as 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            hits += pred(image.pixel(x, y)) ? 1 : 0;
    return hits;
}

// The lead of 20 over red rules out greys and white text, and the floor of 40 rules out nearly
// black pixels.
bool greenish(QRgb p) {
    return qGreen(p) > qRed(p) + 20 && qGreen(p) > 40;
}
bool reddish(QRgb p) {
    return qRed(p) > qGreen(p) + 20 && qRed(p) > 40;
}

// The number goes into both text and time, one second apart, so a card's text tells which insight
// it shows.
StructuredInsight insight(int n, InsightType type = InsightType::momentum, int confidence = 70) {
    return StructuredInsight{type, confidence, QStringLiteral("insight %1").arg(n), 1765000000000 + n * 1000};
}

// The text is read as a property through the plain widget, so this works without knowing the
// widget's class.
QString cardText(const QWidget *card) {
    return card->findChild<QWidget *>("depth_map_insight_text")->property("text").toString();
}

} // namespace

TEST(DomPanelLadder, ShowsOnlySyncingUntilTheBookIsSyncedWithBothSides) {
    const struct {
        const char *name;
        SyncedOrderbook book;
        bool shows;
    } cases[] = {
        {"unsynced with levels", bookOf({1, 2}, {1, 2}, false), false},
        {"asks empty", bookOf({1, 2}, {}), false},
        {"bids empty", bookOf({}, {1, 2}), false},
        {"empty", SyncedOrderbook{}, false},
        {"synced with both sides", bookOf({1}, {1}), true},
    };
    // One panel goes through all the cases, so the last one also proves that the ladder appears
    // after a run of syncing states.
    DomPanel panel;
    panel.resize(190, 600);
    panel.show();
    for (const auto &c : cases) {
        panel.setBook(c.book);
        EXPECT_EQ(panel.ladder().synced, c.shows) << c.name;
        // isVisibleTo() asks whether the child would show along with the panel, so the result does
        // not depend on the window really being on screen.
        EXPECT_EQ(panel.syncingText()->isVisibleTo(&panel), !c.shows) << c.name;
        EXPECT_EQ(panel.list()->isVisibleTo(&panel), c.shows) << c.name;
        EXPECT_EQ(panel.bidShare()->isVisibleTo(&panel), c.shows) << c.name;
    }
    // Back from a shown ladder to a book without asks: the panel must return to the syncing text
    // and not keep the old rows.
    panel.setBook(bookOf({1, 2}, {}));
    EXPECT_EQ(panel.syncingText()->text(), "Syncing...");
    testing_support::saveScreenshot(&panel, "depth_map_dom_syncing");
}

TEST(DomPanelLadder, SharesAndTheBarRoundEachFigureByItself) {
    // Shares come from the summed quantities: 3 against 1 gives 75 and 25. Since each is rounded
    // by itself, 5 against 3 gives 63 and 38, which add up to 101.
    const struct {
        std::vector<double> bids, asks;
        const char *bid;
        const char *ask;
        double greenOf100;
    } cases[] = {
        {{2, 1}, {0.5, 0.5}, "B75%", "A25%", 75},
        {{5}, {3}, "B63%", "A38%", 63 * 100.0 / 101}, // 62.5 and 37.5 both round upward
        {{1}, {1}, "B50%", "A50%", 50},
        {{1}, {999}, "B0%", "A100%", 0}, // 0.1 rounds to 0: no green part
    };
    for (const auto &c : cases) {
        const DomPanel::Ladder l = DomPanel::ladderOf(bookOf(c.bids, c.asks));
        EXPECT_EQ(l.bidShareText(), c.bid);
        EXPECT_EQ(l.askShareText(), c.ask);
        // The widths divide by the sum of the rounded shares and not by 100, so the bar is filled
        // exactly even at 101: green takes 63/101 of it, about 62.4 of 100.
        const auto [green, red] = DomPanel::barWidths(l.bidPercent, l.askPercent, 100);
        EXPECT_NEAR(green, c.greenOf100, 1e-9) << c.bid;
        EXPECT_NEAR(green + red, 100, 1e-9);
    }
}

TEST(DomPanelLadder, PriceAndQuantityTexts) {
    // Prices up to and including 1000 take two decimals and larger ones take one. Quantities take
    // three decimals below 10, one below 1000, and from 1000 on are divided and marked K. The form
    // is chosen before rounding, which is why 999.96 reads 1000.0 and not 1.0K, and 9.9996 reads
    // 10.000.
    const struct {
        double value;
        const char *price;
        const char *quantity;
    } cases[] = {
        {999.5, "999.50", "999.5"}, {1000, "1000.00", "1.0K"},   {1000.25, "1000.3", "1.0K"},
        {0.0042, "0.00", "0.004"},  {12.34, "12.34", "12.3"},    {999.96, "999.96", "1000.0"},
        {1520, "1520.0", "1.5K"},   {9.9996, "10.00", "10.000"}, {64250.5, "64250.5", "64.3K"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DomPanel::priceText(c.value), c.price) << c.value;
        EXPECT_EQ(DomPanel::_fmtQty(c.value), c.quantity) << c.value;
    }
}

TEST(DomPanelLadder, PricesCarryTheInstrumentsTickDigits) {
    EXPECT_EQ(DomPanel::priceDigitsOf(QStringLiteral("BTCUSDT")), 1);
    EXPECT_EQ(DomPanel::priceDigitsOf(QStringLiteral("ETHUSDT")), 2);
    // ETH levels 0.05 apart around 3398.6: with one decimal neighbours read alike and the best bid
    // as the best ask.
    PriceLevels bids;
    PriceLevels asks;
    // Exactly 18 levels a side, as many as the ladder is asked for below, so that none is cut off
    // and the count of texts can be exact.
    for (int i = 0; i < 18; ++i) {
        bids.push_back({3398.55 - 0.05 * i, 1.0 + i});
        asks.push_back({3398.60 + 0.05 * i, 2.0 + i});
    }
    SyncedOrderbook book;
    book.applySnapshot(DepthSnapshot{10, bids, asks});
    const DomPanel::Ladder eth = DomPanel::ladderOf(book, 18, DomPanel::priceDigitsOf(QStringLiteral("ETHUSDT")));
    // A set drops equal texts, so two levels that read alike, on one side or across both, would
    // bring the size below 36.
    QSet<QString> seen;
    for (const auto *side : {&eth.bids, &eth.asks})
        for (const DomPanel::Level &level : *side)
            seen.insert(level.priceText);
    EXPECT_EQ(seen.size(), 36) << "every level reads differently";
    EXPECT_EQ(eth.bids.front().priceText, "3398.55");
    EXPECT_EQ(eth.asks.front().priceText, "3398.60");
    EXPECT_EQ(DomPanel::midPriceText(eth.bestBid, eth.priceDigits), "3398.55");
    EXPECT_EQ(DomPanel::midPriceText(eth.bestAsk, eth.priceDigits), "3398.60");
    // BTC keeps the one decimal of its 0.1 tick; below 1000 two decimals stay the least.
    EXPECT_EQ(DomPanel::priceText(64250.5, DomPanel::priceDigitsOf(QStringLiteral("BTCUSDT"))), "64250.5");
    EXPECT_EQ(DomPanel::midPriceText(64250.5, 1), "64250.5");
    EXPECT_EQ(DomPanel::priceText(999.5, 2), "999.50");

    DomPanel panel;
    panel.resize(190, 820);
    panel.setBook(book, 18, 2);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    testing_support::saveScreenshot(&panel, "depth_map_dom_eth");
}

TEST(DomPanelLadder, FiveAgainstEighteenLevelsAndTheMarkersOfEachDepth) {
    // 25 asks exceed the limit of 18 and five bids stay below it, so the test covers both a cut
    // side and a short one.
    std::vector<double> many(25, 1.0);
    std::vector<double> five{3, 1, 1, 4, 1};
    many[0] = 1;   // depth 0: 3 against 1, I = 0.5
    many[1] = 1.5; // depth 1: 1 against 1.5, I = -0.2
    many[3] = 1;   // depth 3: 4 against 1, I = 0.6
    const DomPanel::Ladder l = DomPanel::ladderOf(bookOf(five, many));
    ASSERT_EQ(l.bids.size(), 5u);
    ASSERT_EQ(l.asks.size(), 18u) << "at most 18 a side";
    // 5 + 18 rows of 20 px and the middle row of 22 px make 482.
    EXPECT_EQ(l.listHeight(), 23 * 20 + 22);
    // The imbalance is the difference over the sum: (3 - 1) / 4 = 0.5 at depth 0 and (1 - 1.5) /
    // 2.5 = -0.2 at depth 1.
    EXPECT_DOUBLE_EQ(l.bids[0].imbalance, 0.5);
    EXPECT_DOUBLE_EQ(l.asks[0].imbalance, 0.5) << "the same value on both rows of a depth";
    EXPECT_DOUBLE_EQ(l.bids[1].imbalance, -0.2);
    EXPECT_DOUBLE_EQ(l.asks[3].imbalance, 0.6);
    // A depth with one side missing counts as balanced; the plain ratio would give -1 there and
    // mark each of these rows.
    for (std::size_t d = 5; d < 18; ++d)
        EXPECT_EQ(l.asks[d].imbalance, 0) << "depth " << d << " has no bid";
    EXPECT_TRUE(DomPanel::showsMarker(0.5));
    EXPECT_FALSE(DomPanel::showsMarker(-0.2));
    EXPECT_FALSE(DomPanel::showsMarker(0.4)) << "strictly above 0.4";
    // The sign does not matter for showing a marker, just the size.
    EXPECT_TRUE(DomPanel::showsMarker(-0.41));
    // The largest quantity is taken over both sides; here it is the bid of 4 at depth 3.
    EXPECT_EQ(l.maxQty, 4);

    // Full sides make the 742 px list, which scrolls in a shorter panel and opens at its top.
    DomPanel panel;
    panel.resize(190, 400);
    panel.setBook(bookOf(std::vector<double>(30, 2.0), std::vector<double>(30, 1.0)));
    panel.show();
    // The scroll range depends on the laid-out sizes, so the window has to be up before it is
    // read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // 36 rows of 20 px plus the middle row of 22 px.
    EXPECT_EQ(panel.rows()->height(), 742);
    EXPECT_GT(panel.list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(panel.list()->verticalScrollBar()->value(), 0);
}

TEST(DomPanelLadder, MarkersLieOnBothSidesOfTheRowsOfTheirDepth) {
    // Depth 0: 3 against 1 (green markers on both best rows); depth 1: 1 against 1.5 (none).
    DomPanel panel;
    panel.resize(190, 200);
    panel.setBook(bookOf({3, 1}, {1, 1.5}));
    // A reference into the panel, which is never shown here: setBook() alone builds the ladder,
    // and the rows are then painted straight into the image.
    const DomPanel::Ladder &l = panel.ladder();
    QImage rows(190, l.listHeight(), QImage::Format_ARGB32_Premultiplied);
    rows.fill(Qt::black);
    {
        QPainter p(&rows);
        DomPanel::paintRows(p, l, 190);
    }
    testing_support::saveImage(rows, QStringLiteral("depth_map_dom_markers"));
    const int left = DomPanel::quantityWidth;
    // The right marker column mirrors the left one: quantity, marker, price, marker, quantity from
    // edge to edge.
    const int right = 190 - DomPanel::quantityWidth - DomPanel::markerGap;
    const auto markerAt = [&](int x, int rowTop, auto pred) {
        // Looks at the middle 10 px of a 20 px row, which keeps neighbouring rows out, and wants
        // more than 10 matching pixels so that a stray one does not pass.
        return panelPixels(rows, QRect(x, rowTop + 5, DomPanel::markerGap, 10), pred) > 10;
    };
    // Top to bottom: ask depth 1, ask depth 0, the middle row, bid depth 0, bid depth 1.
    const int askDepth1 = 0;
    const int askDepth0 = 20;
    // The two ask rows take 40 px and the middle row follows, so the bids start below both.
    const int bidDepth0 = 40 + DomPanel::midRowHeight;
    const int bidDepth1 = bidDepth0 + 20;
    for (int x : {left, right}) {
        // The marker on the ask row is green too: its colour follows the sign of the depth's
        // imbalance and not the side the row belongs to.
        EXPECT_TRUE(markerAt(x, askDepth0, greenish)) << x;
        EXPECT_TRUE(markerAt(x, bidDepth0, greenish)) << x;
        // Neither colour may appear, because -0.2 stays within the threshold of 0.4.
        EXPECT_FALSE(markerAt(x, askDepth1, [](QRgb p) { return greenish(p) || reddish(p); })) << x;
        EXPECT_FALSE(markerAt(x, bidDepth1, [](QRgb p) { return greenish(p) || reddish(p); })) << x;
    }
    // The best bid's depth bar spans the whole row from the left (3 is the largest), the ask's a
    // third from the right.
    const auto faintGreen = [](QRgb p) {
        return qGreen(p) > qRed(p) + 8;
    };
    const auto faintRed = [](QRgb p) {
        return qRed(p) > qGreen(p) + 8;
    };
    // The bars are scaled to the largest quantity, 3. The best bid fills its row, while the best
    // ask of 1 takes 190 / 3, about 63 px, from x = 127 on: columns 100 to 119 stay clear and 170
    // to 184 are covered.
    EXPECT_EQ(panelPixels(rows, QRect(150, bidDepth0 + 1, 20, 1), faintGreen), 20);
    EXPECT_EQ(panelPixels(rows, QRect(100, askDepth0 + 1, 20, 1), faintRed), 0);
    EXPECT_EQ(panelPixels(rows, QRect(170, askDepth0 + 1, 15, 1), faintRed), 15);
}

TEST(DomPanelLadder, ReadsAFullBookAsAScreenshot) {
    std::vector<double> bids;
    std::vector<double> asks;
    for (int i = 0; i < 30; ++i) {
        // The remainders give uneven quantities that are the same on each run, and one large level
        // a side stands out from the rest.
        bids.push_back(0.2 + (i * 7 % 11) * 1.3 + (i == 4 ? 40 : 0));
        asks.push_back(0.3 + (i * 5 % 13) * 1.1 + (i == 9 ? 1500 : 0));
    }
    DomPanel panel;
    panel.resize(190, 820);
    panel.setBook(bookOf(bids, asks, true, 64250.5));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Ask 9 is 0.3 + 6 * 1.1 + 1500 = 1506.9, since 45 % 13 is 6.
    EXPECT_EQ(panel.ladder().asks[9].quantityText, "1.5K");
    // Level 9 is within the 18 shown, so the largest quantity on display is also the largest in
    // the book.
    EXPECT_EQ(panel.ladder().maxQty, asks[9]);
    testing_support::saveScreenshot(&panel, "depth_map_dom_full");
}

// The paint events a widget receives.
class PaintCount final : public QObject {
public:
    int paints = 0;
    // Returning false passes the event on, so the panel still paints while it is being counted.
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(VolumeProfileRepaints, OnlyWhatTheProfileDrawsRepaintsIt) {
    VolumeProfilePanel panel;
    panel.resize(280, 700);
    panel.show();
    PaintCount count;
    panel.installEventFilter(&count);
    CappedList<AggTrade> trades = depth_map::fixture::panelsTrades(200);
    DepthMapView view = depth_map::fixture::panelsView();
    panel.setInputs(trades, view, trades.back().price, 1);
    // The first paint after show() must be over before counting starts, or it would pass for a
    // repaint caused by a change.
    ASSERT_TRUE(testing_support::waitUntil([&] { return count.paints > 0; }));
    // The first wait lets earlier paints drain; the second gives a paint requested by setInputs()
    // time to arrive, since update requests are handled by the event loop and not at once.
    const auto repaints = [&](const std::function<void()> &change) {
        testing_support::pump(20);
        const int before = count.paints;
        change();
        panel.setInputs(trades, view, trades.back().price, 1);
        testing_support::pump(50);
        return count.paints > before;
    };
    // The changes act on the same trades and view and add up, so each case is compared with the
    // state the one before it left. The order matters when adding a case: the entry with nothing
    // new relies on the pan having been delivered already.
    const struct {
        const char *name;
        bool repaint;
        std::function<void()> change;
    } cases[] = {
        {"a pan: the window moves in time", false, [&] { view.timeStart += 60'000, view.timeEnd += 60'000; }},
        {"nothing new", false, [] {}},
        {"a new trade", true,
         [&] { trades.append(AggTrade{trades.back().symbol, trades.back().price + 1, 0.5, trades.back().time + 10, true}); }},
        {"a new price range", true, [&] { view.priceMax += 5; }},
        {"a taller volume strip", true, [&] { view.volumeBandHeight += 10; }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(repaints(c.change), c.repaint) << c.name;
}

TEST(AiPanelCards, TheNewestFiveNewestFirstAndRebuiltOnlyOnChange) {
    AiPanel panel;
    panel.resize(200, 500);
    panel.show();
    // Holds 50 insights, so the limit of five cards is the panel's own and not the list's.
    CappedList<StructuredInsight> insights(50);
    panel.setInputs(insights, true, true);
    EXPECT_TRUE(panel.waitingText()->isVisibleTo(&panel));
    EXPECT_EQ(panel.waitingText()->text(), "Waiting for data...");
    EXPECT_FALSE(panel.list()->isVisibleTo(&panel));

    // Of seven insights the two oldest must be left out.
    for (int n = 1; n <= 7; ++n)
        insights.append(insight(n));
    panel.setInputs(insights, true, true);
    QStringList texts;
    for (const QWidget *card : panel.cards())
        texts << cardText(card);
    EXPECT_EQ(texts, (QStringList{"insight 7", "insight 6", "insight 5", "insight 4", "insight 3"}));
    EXPECT_FALSE(panel.waitingText()->isVisibleTo(&panel));

    const int builds = panel.cardBuilds();
    panel.setInputs(insights, true, true);
    // The connection state changes but the insights do not, so the status word may change while
    // the cards are kept.
    panel.setInputs(insights, false, true);
    EXPECT_EQ(panel.cardBuilds(), builds) << "the same five: the cards stay";
    insights.append(insight(8));
    panel.setInputs(insights, true, true);
    // A single further build, although eight insights are now in the list: the five shown moved on
    // by one.
    EXPECT_EQ(panel.cardBuilds(), builds + 1);
    EXPECT_EQ(cardText(panel.cards().front()), "insight 8");
}

TEST(AiPanelCards, StatusWordByConnectionAndSyncWhileOldCardsStay) {
    // The connection outranks the sync: without it the word is OFF even when the book counts as
    // synced.
    const struct {
        bool connected, synced;
        const char *word;
        QColor colour;
    } cases[] = {
        {true, true, "LIVE", QColor::fromRgba(0xFF00D46E)},
        {true, false, "SYNC", QColor::fromRgba(0xFFFFAA00)},
        {false, true, "OFF", QColor::fromRgba(0xFFFF3B30)},
        {false, false, "OFF", QColor::fromRgba(0xFFFF3B30)},
    };
    // The panel is not shown in this test; texts, palette and the dot's property are there as soon
    // as setInputs() returns.
    AiPanel panel;
    CappedList<StructuredInsight> insights(50);
    insights.append(insight(1));
    insights.append(insight(2));
    for (const auto &c : cases) {
        panel.setInputs(insights, c.connected, c.synced);
        EXPECT_EQ(panel.statusWord()->text(), c.word);
        EXPECT_EQ(textColour(panel.statusWord()), c.colour) << c.word;
        EXPECT_EQ(panel.statusDot()->property("colour").value<QColor>(), c.colour) << c.word;
        EXPECT_EQ(panel.cards().size(), 2) << "older insights stay under " << c.word;
    }
}

TEST(AiPanelCards, ConfidenceColoursKindsAndTimes) {
    // The values sit on either side of the limits: 80 and above is the top band, 60 to 79 the
    // middle one, and anything lower the last.
    const struct {
        int confidence;
        QColor colour;
    } bands[] = {
        {80, QColor::fromRgba(0xFF00CC55)},
        {79, QColor::fromRgba(0xFFBBAA00)},
        {60, QColor::fromRgba(0xFFBBAA00)},
        {59, QColor::fromRgba(0xFFDD7700)},
    };
    const struct {
        InsightType type;
        const char *icon;
        QColor accent;
    } kinds[] = {
        {InsightType::liquidityWall, "layers", QColor::fromRgba(0xFF00AACC)},
        {InsightType::absorption, "compress", QColor::fromRgba(0xFFDDAA00)},
        {InsightType::breakout, "bolt", QColor::fromRgba(0xFFDD4444)},
        {InsightType::momentum, "trending_up", QColor::fromRgba(0xFF00CC55)},
        {InsightType::divergence, "call_split", QColor::fromRgba(0xFF9966DD)},
    };
    CappedList<StructuredInsight> insights(50);
    // Confidences go in backwards because the cards come out newest first: the last insight takes
    // bands[0], 80, and becomes cards[0], so cards and bands share an index below.
    for (std::size_t i = 0; i < 4; ++i)
        insights.append(insight(int(i), kinds[i].type, bands[3 - i].confidence));
    AiPanel panel;
    panel.setInputs(insights, true, true);
    const QList<QWidget *> cards = panel.cards(); // newest first: 80, 79, 60, 59
    ASSERT_EQ(cards.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QLabel *confidence = cards[i]->findChild<QLabel *>("depth_map_insight_confidence");
        EXPECT_EQ(confidence->text(), QStringLiteral("%1%").arg(bands[i].confidence));
        EXPECT_EQ(textColour(confidence), bands[i].colour) << bands[i].confidence;
    }
    // Goes through all five kinds, including divergence, which none of the four cards above uses.
    for (const auto &k : kinds) {
        const AiPanel::Kind kind = AiPanel::kindOf(k.type);
        EXPECT_EQ(kind.icon, k.icon);
        EXPECT_EQ(kind.accent, k.accent) << k.icon;
        // Without the icon set there is nothing to look names up in, so the name check is skipped
        // and the test still covers names and accents.
        if (Icons::isAvailable()) {
            EXPECT_TRUE(Icons::has(kind.icon)) << k.icon;
        }
    }
    if (Icons::isAvailable()) {
        EXPECT_TRUE(Icons::has(QStringLiteral("auto_awesome")));
    }
    // Building the moment from local date and time keeps the expected text the same in whatever
    // time zone the test runs.
    const qint64 morning = QDateTime(QDate(2026, 1, 15), QTime(9, 5, 7)).toMSecsSinceEpoch(); // local time
    EXPECT_EQ(AiPanel::timeText(morning), "09:05:07");
    // 15 hours later is 24:05:07, which must read 00 and not 24, and the extra 999 ms must be cut
    // off and not rounded up to the next second.
    EXPECT_EQ(AiPanel::timeText(morning + 15 * 3600000 + 999), "00:05:07");
}

TEST(AiPanelCards, ALongTextIsCutAfterTwoLines) {
    CappedList<StructuredInsight> insights(50);
    const char *texts[] = {
        "Large bid wall at 64200.0 (38.5 BTC)",
        "Absorption: sellers pushed 120 BTC into 64180 without moving the price, buyers keep refilling the level "
        "while the delta falls and the book thins above",
        "Breakout above range high 64310",
        "Momentum: 14 consecutive buys in 2s",
        "CVD divergence: price higher high, delta lower high",
    };
    const InsightType types[] = {InsightType::liquidityWall, InsightType::absorption, InsightType::breakout,
                                 InsightType::momentum, InsightType::divergence};
    const int confidences[] = {85, 72, 64, 91, 55};
    // Times lie 61 s apart, from 305 s ago for the first to 61 s ago for the last, so the list is
    // in time order and the cards show different times.
    for (int i = 0; i < 5; ++i)
        insights.append(StructuredInsight{types[i], confidences[i], QString::fromLatin1(texts[i]),
                                          QDateTime::currentMSecsSinceEpoch() - (5 - i) * 61000});
    AiPanel panel;
    panel.resize(200, 420);
    panel.setInputs(insights, true, true);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The long text was added second of five, so with the newest on top it is the fourth card,
    // index 3.
    const QWidget *box = panel.cards()[3]->findChild<QWidget *>("depth_map_insight_text");
    // Line spacing can be fractional; rounding the two lines up keeps the second from losing its
    // lowest pixel row.
    EXPECT_EQ(box->height(), int(std::ceil(QFontMetricsF(box->font()).lineSpacing() * 2)));
    testing_support::saveScreenshot(&panel, "depth_map_insights_cards");
}

TEST(CvdPanelLabel, TheLatestDeltaItsSignAndVerdict) {
    // The last value alone decides: 5 followed by -3.2 is a sellers' reading. Zero counts for the
    // buyers with a plus sign, and so does negative zero, which plain number formatting could
    // print as -0.00.
    const struct {
        std::vector<double> values;
        const char *text;
        const char *verdict;
        bool green;
    } cases[] = {
        {{}, "+0.00", "Buyers dominant", true},      {{5, -3.2}, "-3.20", "Sellers dominant", false},
        {{-7, 0}, "+0.00", "Buyers dominant", true}, {{64250.5}, "+64250.50", "Buyers dominant", true},
        {{-0.0}, "+0.00", "Buyers dominant", true},
    };
    CvdPanel panel;
    for (const auto &c : cases) {
        CappedList<PricePoint> history(100);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            history.append(PricePoint{qint64(i), c.values[i]});
        panel.setInputs(history, fixture::panelsView(), 100);
        const QColor colour = c.green ? OrvantaTheme::heatBid : OrvantaTheme::heatAsk;
        EXPECT_EQ(panel.valueLabel()->text(), c.text);
        EXPECT_EQ(textColour(panel.valueLabel()), colour) << c.text;
        EXPECT_EQ(panel.verdictLabel()->text(), c.verdict);
        // The verdict uses the value's colour at half opacity, so the two can't disagree about the
        // side.
        QColor half = colour;
        half.setAlphaF(0.5f);
        EXPECT_EQ(textColour(panel.verdictLabel()), half) << c.text;
    }
}

TEST(CvdPanelLabel, TheChartStopsWherePriceAxisBeginsAndDrawsNothingWithoutPoints) {
    const DepthMapView view = fixture::panelsView();
    CvdPanel panel;
    panel.resize(1000, 100);
    const CappedList<PricePoint> empty(10);
    panel.setInputs(empty, view, 100);
    EXPECT_EQ(panel.height(), 100);
    // The top 18 px belong to the label and the right 64 px to the price axis, which leaves 936 x
    // 82 for the chart.
    EXPECT_EQ(panel.chartRect(), QRectF(0, 18, 1000 - 64, 82));
    const auto drawn = [](QRgb p) {
        return qRed(p) + qGreen(p) > 60;
    };
    // The counted area starts at y = 20, below the label, whose text would otherwise count as
    // drawn.
    QImage image = panelGrab(panel);
    EXPECT_EQ(panelPixels(image, QRect(0, 20, 1000, 80), drawn), 0) << "an empty history draws nothing";

    const CappedList<PricePoint> delta = fixture::panelsDelta();
    panel.setInputs(delta, view, 100);
    image = panelGrab(panel);
    testing_support::saveImage(image, QStringLiteral("depth_map_cvd_panel"));
    // More than 500 pixels, so that a few specks can't pass for a curve.
    EXPECT_GT(panelPixels(image, QRect(0, 20, 936, 80), drawn), 500);
    // Starts one column past the chart's edge at 936, so smoothing there does not count as drawing
    // on the axis.
    EXPECT_EQ(panelPixels(image, QRect(937, 20, 63, 80), drawn), 0) << "the price axis' width stays empty";
}

TEST(CvdGaugeWidth, AsWideAsTheProfileElseOneHundred) {
    // With the profile shown the gauge takes over its width; without it the passed width is
    // ignored and 100 is used.
    EXPECT_EQ(CvdGauge::widthFor(true, 320), 320);
    EXPECT_EQ(CvdGauge::widthFor(false, 320), 100);
    CvdGauge gauge;
    const CappedList<PricePoint> delta = fixture::panelsDelta();
    gauge.setInputs(delta, CvdGauge::widthFor(false, 280));
    // No layout is involved: setInputs() itself sets the widget's width, and the later call with
    // 280 shows that it can grow again.
    EXPECT_EQ(gauge.width(), 100);
    EXPECT_EQ(gauge.gaugeWidth(), 100);
    gauge.setInputs(delta, CvdGauge::widthFor(true, 280));
    EXPECT_EQ(gauge.width(), 280);
}

TEST(TradingPanelLook, PriceAssetAndFixedTexts) {
    // A price of zero or less stands for no price yet and reads as dashes. 3012.125 is exact in
    // binary, so its text shows a half being rounded up. The asset is the symbol without its USDT
    // ending.
    const struct {
        double price;
        const char *symbol;
        const char *priceText;
        const char *asset;
    } cases[] = {
        {0, "BTCUSDT", "---", "BTC"},
        {64250.5, "BTCUSDT", "64250.50", "BTC"},
        {3012.125, "ETHUSDT", "3012.13", "ETH"},
        {-1, "ETHUSDT", "---", "ETH"},
    };
    TradingPanel panel;
    for (const auto &c : cases) {
        panel.setInputs(c.price, QString::fromLatin1(c.symbol));
        EXPECT_EQ(panel.priceValue()->text(), c.priceText);
        EXPECT_EQ(panel.symbolText()->text(), c.symbol);
        EXPECT_EQ(panel.assetText()->text(), c.asset);
    }
}

TEST(TradingPanelLook, ClicksOnEveryButtonAndChipChangeNothing) {
    TradingPanel panel;
    panel.resize(TradingPanel::panelWidth, 700);
    panel.setInputs(64250.5, QStringLiteral("ETHUSDT"));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Each text is kept with its label's object name, so a failed comparison tells which label
    // changed.
    const auto texts = [&] {
        QStringList out;
        for (const QLabel *label : panel.findChildren<QLabel *>())
            out << label->objectName() + QLatin1Char('=') + label->text();
        return out;
    };
    const QStringList before = texts();
    // Children are found in the order they were added to their parent, so the lists below also fix
    // the order of buttons and chips.
    const QList<QLabel *> buttons = panel.findChildren<QLabel *>("depth_map_trading_button");
    const QList<QLabel *> chips = panel.findChildren<QLabel *>("depth_map_trading_chip");
    QStringList labels;
    for (QLabel *b : buttons)
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{"MKT BUY", "MKT SELL", "BID", "ASK", "REVERSE", "FLATTEN"}));
    labels.clear();
    for (QLabel *c : chips)
        labels << c->text();
    EXPECT_EQ(labels, (QStringList{"0.001", "0.01", "0.1", "1.0"}));
    // The hand cursor is part of the look, while the clicks that follow must leave each label's
    // text as it was.
    for (QLabel *w : buttons + chips) {
        EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor) << w->text().toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        QTest::mouseDClick(w, Qt::LeftButton);
    }
    EXPECT_EQ(texts(), before);
    // The size still reads 0.001 after the larger chips were clicked too, so a chip does not
    // select a size.
    EXPECT_EQ(panel.sizeText()->text(), "0.001");
    EXPECT_EQ(panel.assetText()->text(), "ETH");
    EXPECT_EQ(panel.ordersText()->text(), "No active orders");
    EXPECT_EQ(panel.positionsText()->text(), "No open positions");
    testing_support::saveScreenshot(&panel, "depth_map_trading_panel");
}
