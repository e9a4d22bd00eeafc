/*
 * Feeds single trades into an unconnected engine and checks the figures derived from them: delta,
 * volume-weighted price, price extremes, one-second volume bars and footprint cells. A trade
 * updates them all in one pass, and its own time decides whether it joins the last bar or candle
 * or opens a new one. Changing the candle interval takes the other path: the figures are thrown
 * away and replayed from the trades still kept, while price history and insights stay as they
 * were. The clock stands still, so the time differences here come from the trades.
 */
#include "core/clock.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::makeTrade;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// This lies 20 s past a full minute but on a 5 s boundary. Candles aligned to the minute and
// candles opened by their first trade therefore give different results in the interval tests.
constexpr qint64 t0 = 1'700'000'000'000;

class TradeMetrics : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([] { return t0; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    void trade(double price, double quantity, qint64 time, bool sell = false) {
        probe.trade(makeTrade(price, quantity, time, sell));
    }

    BinanceWsService client;
    OrderflowEngine engine{QStringLiteral("BTCUSDT"), client};
    OrderflowEngineTestProbe probe{engine};
};

// Counts state events for as long as it lives. The listener points back at this object, so a
// counter must stay where it was built and not be copied or moved.
struct StateEventCounter {
    int count = 0;
    StreamSubscription subscription;
    explicit StateEventCounter(const OrderflowEngine &engine) {
        subscription = engine.stateStream().listen([this](const auto &) { ++count; });
    }
};

} // namespace

TEST_F(TradeMetrics, OneTradeMovesDeltaVwapBarAndFootprint) {
    // The start values are chosen so that the first trade replaces both: any price is above 0 and
    // below infinity.
    EXPECT_EQ(engine.highestPrice(), 0);
    EXPECT_EQ(engine.lowestPrice(), std::numeric_limits<double>::infinity());
    trade(60000.0, 1, t0);
    EXPECT_EQ(engine.cvd(), 1);
    EXPECT_EQ(engine.cvdHistory().back(), (PricePoint{t0, 1}));
    EXPECT_EQ(engine.vwapHistory().back(), (PricePoint{t0, 60000}));
    EXPECT_EQ(engine.volumeBars().back(), (VolumeBar{t0, 1, 0}));
    ASSERT_EQ(engine.footprintCandles().size(), 1u);
    EXPECT_EQ(engine.footprintCandles().back().cells(), (std::vector<FootprintCell>{{60000, 1, 0}}));
    EXPECT_EQ(engine.currentPrice(), 60000);

    trade(60010, 3, t0 + 10, true); // an aggressive sell
    EXPECT_EQ(engine.cvd(), -2);
    // Weighted by quantity: (60000 + 180030) / 4 = 60007.5, closer to the larger trade.
    EXPECT_DOUBLE_EQ(engine.vwapHistory().back().value, (60000.0 + 60010 * 3) / 4);
    EXPECT_EQ(engine.highestPrice(), 60010);
    EXPECT_EQ(engine.lowestPrice(), 60000);
    EXPECT_EQ(engine.volumeBars().back(), (VolumeBar{t0, 1, 3}));
    EXPECT_EQ(engine.footprintCandles().back().totalSellVolume(), 3);
    EXPECT_EQ(engine.candles()->size(), 1u);
}

TEST_F(TradeMetrics, FootprintBucketsAreStrictlyGreaterAndRoundHalvesAwayFromZero) {
    struct Case {
        double price;
        double size;
        double bucket;
    };
    // The size steps up strictly above a limit: 50000 still uses 2, 50001 uses 5. The price is
    // then rounded to the nearest multiple: 60002.5 / 5 = 12000.5 goes up to 12001, which is
    // 60005, and 50001 / 5 = 10000.2 goes down to 50000.
    const std::vector<Case> cases = {
        {60000.0, 5, 60000},    {60002.5, 5, 60005}, {50000.0, 2, 50000},  {50001, 5, 50000},
        {10000.0, 0.5, 10000},  {10001, 2, 10002},   {3000.24, 0.5, 3000}, {3000.26, 0.5, 3000.5},
        {3000.25, 0.5, 3000.5}, {1000.0, 0.1, 1000}, {100.0, 0.01, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(FootprintCandle::bucketSize(c.price), c.size);
        FootprintCandle candle(t0);
        candle.addTrade(true, c.price, 1, FootprintCandle::bucketSize(c.price));
        ASSERT_EQ(candle.cells().size(), 1u);
        EXPECT_DOUBLE_EQ(candle.cells().front().price, c.bucket);
    }
    // Cells keep the order their buckets were first met.
    FootprintCandle candle(t0);
    // With buckets of 0.5, 3001.1 falls into 3001 and 2999.9 into 3000, so five trades make three
    // cells. The first argument marks a buy; just the trade at exactly 3000.0 is a sell.
    for (double price : {3001.0, 3000.0, 3001.1, 3002.0, 2999.9})
        candle.addTrade(price != 3000.0, price, 1, 0.5);
    std::vector<double> prices;
    for (const FootprintCell &cell : candle.cells())
        prices.push_back(cell.price);
    EXPECT_EQ(prices, (std::vector<double>{3001, 3000, 3002}));
    EXPECT_EQ(candle.cells()[0], (FootprintCell{3001, 2, 0}));
    EXPECT_EQ(candle.cells()[1], (FootprintCell{3000, 1, 1})); // 3000.0 sold, 2999.9 bought
    EXPECT_EQ(candle.totalBuyVolume(), 4);
    EXPECT_EQ(candle.totalSellVolume(), 1);
}

TEST_F(TradeMetrics, BarsAndFootprintCandlesOpenWithTheFirstTradeOfTheirInterval) {
    trade(60000, 1, t0);
    trade(60000, 2, t0 + 999, true);
    trade(60000, 4, t0 + 1000);
    trade(60000, 8, t0 + 500); // earlier than the last bar: added to it
    ASSERT_EQ(engine.volumeBars().size(), 2u);
    EXPECT_EQ(engine.volumeBars()[0], (VolumeBar{t0, 1, 2}));
    // The late trade's 8 joins the 4 already in the last bar. Bars are never searched backwards,
    // so the first one keeps 1 and 2.
    EXPECT_EQ(engine.volumeBars()[1], (VolumeBar{t0 + 1000, 12, 0}));
    // No trade for a while: no empty bars in between.
    trade(60000, 1, t0 + 7300);
    ASSERT_EQ(engine.volumeBars().size(), 3u);
    // The bar starts at its first trade, not at the full second t0 + 7000.
    EXPECT_EQ(engine.volumeBars()[2].time, t0 + 7300);

    OrderflowEngine minute(QStringLiteral("BTCUSDT"), client);
    OrderflowEngineTestProbe m{minute};
    minute.setCandleInterval(60s);
    // The limit is exclusive: 59999 ms after opening still belongs to the candle, 60000 ms opens
    // the next. After the gap the third candle starts at t0 + 125000, not at t0 + 120000.
    for (qint64 at : {t0, t0 + 59999, t0 + 60000, t0 + 119999, t0 + 125000})
        m.trade(makeTrade(60000, 1, at));
    std::vector<qint64> opened;
    for (const FootprintCandle &c : minute.footprintCandles())
        opened.push_back(c.time());
    EXPECT_EQ(opened, (std::vector<qint64>{t0, t0 + 60000, t0 + 125000}));
}

TEST_F(TradeMetrics, SetCandleIntervalRebuildsOnlyWhenEitherIntervalDiffers) {
    for (int i = 0; i < 30; ++i)
        trade(60000 + i, 0.5, t0 + i * 10000, i % 3 == 0);
    StateEventCounter events(engine);
    LogCapture log;

    engine.setCandleInterval(5000ms); // what engine and aggregator already use
    // Events arrive through the event loop, so it has to run for a moment before a count of 0
    // means anything.
    pump(20);
    EXPECT_EQ(events.count, 0);
    EXPECT_FALSE(log.contains("[INTERVAL] BTCUSDT selected="));

    engine.setCandleInterval(60s);
    ASSERT_TRUE(waitUntil([&] { return events.count == 1; }));
    EXPECT_TRUE(log.contains("[INTERVAL] BTCUSDT selected=60000ms rawTrades=30 aggregatedCandles=6"));
    EXPECT_EQ(engine.candleIntervalMs(), 60000);
    // Five here but six aggregated candles, from the same 30 trades over 290 s. Footprint candles
    // start at t0 and reopen every 60 s, giving five. The aggregated ones follow full minutes:
    // starting 20 s into a minute, the trades run to second 310 and touch six.
    EXPECT_EQ(engine.footprintCandles().size(), 5u);

    engine.setCandleInterval(60s);
    pump(20);
    EXPECT_EQ(events.count, 1);

    // The engine's interval matches but the aggregator's does not: rebuild.
    probe.aggregator().rebuild(300000, engine.trades());
    // Comparing just the engine's own interval would skip this call and leave the aggregator at
    // 300000 ms.
    engine.setCandleInterval(60s);
    ASSERT_TRUE(waitUntil([&] { return events.count == 2; }));
    EXPECT_EQ(engine.candleIntervalMs(), 60000);
}

TEST_F(TradeMetrics, ARebuildReplaysTheKeptTradesAndLeavesPricesAndInsightsAlone) {
    // More trades than are kept: the delta restarts at the oldest kept trade.
    for (int i = 0; i < 5003; ++i)
        trade(60000 + i % 7, 0.1 + i % 5, t0 + i * 300, i % 4 == 0);
    // The delta history holds up to 10000 points, so it still covers the three trades the
    // 5000-entry trade list has dropped.
    EXPECT_EQ(engine.cvdHistory().size(), 5003u);
    const double liveCvd = engine.cvd();
    const std::size_t insights = engine.insights().size();
    const PricePoint lastPrice = engine.priceHistory().back();
    const std::size_t prices = engine.priceHistory().size();

    engine.rebuildFromHistory(60s);
    EXPECT_EQ(engine.cvdHistory().size(), engine.trades().size());
    EXPECT_EQ(engine.cvdHistory().back().value, engine.cvd());
    // The dropped trades were -0.1, +1.1 and +2.1, so the replayed delta is 3.1 lower than the
    // live one.
    EXPECT_NE(engine.cvd(), liveCvd);
    double expected = 0;
    double priceVolume = 0;
    double volume = 0;
    for (const AggTrade &t : engine.trades()) {
        expected += t.isBuyerMaker ? -t.quantity : t.quantity;
        priceVolume += t.price * t.quantity;
        volume += t.quantity;
    }
    EXPECT_DOUBLE_EQ(engine.cvd(), expected);
    EXPECT_DOUBLE_EQ(engine.vwapHistory().back().value, priceVolume / volume);
    EXPECT_EQ(engine.vwapHistory().size(), 5000u);
    EXPECT_EQ(engine.highestPrice(), 60006);
    EXPECT_EQ(engine.lowestPrice(), 60000);
    // The oldest kept trade is number 3, at t0 + 900, so bars and candles now begin there instead
    // of at t0.
    EXPECT_EQ(engine.volumeBars().front().time, engine.trades().front().time);
    EXPECT_EQ(engine.footprintCandles().front().time(), engine.trades().front().time);
    // Replaying into these as well would add the kept prices a second time and raise the old
    // insights again.
    EXPECT_EQ(engine.priceHistory().size(), prices);
    EXPECT_EQ(engine.priceHistory().back(), lastPrice);
    EXPECT_EQ(engine.insights().size(), insights);

    // Nothing kept: every figure at its start value.
    OrderflowEngine empty(QStringLiteral("BTCUSDT"), client);
    empty.rebuildFromHistory(60s);
    EXPECT_EQ(empty.cvd(), 0);
    EXPECT_TRUE(empty.cvdHistory().empty());
    EXPECT_EQ(empty.highestPrice(), 0);
    EXPECT_EQ(empty.lowestPrice(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(empty.candles()->empty());
}
