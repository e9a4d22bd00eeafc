/*
 * Drives an engine by hand, without a connection, and checks the lists it builds: how long they
 * grow, what a heatmap column holds, how level persistence is counted, and which trades and best
 * prices are let in. Input goes in through a probe, normally a book snapshot first and then
 * differences, trades or column beats, and results are read back from the engine's accessors.
 * Columns and best prices are stamped from a clock the fixture replaces, while trades bring their
 * own times. The book's state decides the outcome: until it is synced, the engine adds neither
 * columns nor best-price points.
 */
#include "core/clock.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::bookSnapshot;
using depth_map_testing::makeTrade;

namespace {

constexpr qint64 listsStartMs = 1'700'000'000'000;

// Engines that are never connected, driven step by step on a clock the test sets.
class EngineLists : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the member on every call, so a test moves the engine's time by
        // assigning clockMs. It captures the fixture, which is why TearDown has to take it out
        // again.
        Clock::setForTesting([this] { return clockMs; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    qint64 clockMs = listsStartMs;
    // Declaration order matters: the engine is built from the client and the probe from the
    // engine, and destruction runs the other way round.
    BinanceWsService client;
    OrderflowEngine engine{QStringLiteral("BTCUSDT"), client};
    OrderflowEngineTestProbe probe{engine};
};

} // namespace

TEST_F(EngineLists, EveryListKeepsItsNewestEntriesUpToItsCap) {
    using Probe = OrderflowEngineTestProbe;
    struct Case {
        const char *name;
        std::size_t cap;
        // The step must be wide enough for every add to open a new entry. Volume bars span 1000 ms
        // and footprint candles 5000 ms by default; with a smaller step several trades would share
        // one entry and the list would not reach its cap.
        qint64 step; // ms between the entries' times
        // Adds the entry at `time`.
        std::function<void(Probe &, qint64 &clock, qint64 time)> add;
        std::function<std::size_t(const OrderflowEngine &)> size;
        std::function<qint64(const OrderflowEngine &)> oldestTime;
    };
    // Leaves the clock alone, because the lists fed by trades take the trade's own time. The first
    // two cases set the clock instead, as their entries are stamped from it.
    auto trade = [](Probe &p, qint64 &, qint64 time) {
        p.trade(makeTrade(60000, 0.01, time));
    };
    const std::vector<Case> cases = {
        {"columns", 36000, 100,
         [](Probe &p, qint64 &clock, qint64 time) {
             clock = time;
             p.snapshot();
         },
         [](const OrderflowEngine &e) { return e.columns().size(); },
         [](const OrderflowEngine &e) {
             return e.columns().front().time;
         }},
        {"best bid and ask", 36000, 100,
         [](Probe &p, qint64 &clock, qint64 time) {
             clock = time;
             p.depth(DepthUpdate{"BTCUSDT", 0, 0, {}, {}, {}}); // older than the book: ignored, still a point
         },
         [](const OrderflowEngine &e) { return e.bboHistory().size(); },
         [](const OrderflowEngine &e) {
             return e.bboHistory().front().time;
         }},
        {"trades", 5000, 1, trade, [](const OrderflowEngine &e) { return e.trades().size(); },
         [](const OrderflowEngine &e) {
             return e.trades().front().time;
         }},
        {"price history", 5000, 1, trade, [](const OrderflowEngine &e) { return e.priceHistory().size(); },
         [](const OrderflowEngine &e) {
             return e.priceHistory().front().time;
         }},
        {"VWAP history", 5000, 1, trade, [](const OrderflowEngine &e) { return e.vwapHistory().size(); },
         [](const OrderflowEngine &e) {
             return e.vwapHistory().front().time;
         }},
        {"delta history", 10000, 1, trade, [](const OrderflowEngine &e) { return e.cvdHistory().size(); },
         [](const OrderflowEngine &e) {
             return e.cvdHistory().front().time;
         }},
        {"volume bars", 3600, 1000, trade, [](const OrderflowEngine &e) { return e.volumeBars().size(); },
         [](const OrderflowEngine &e) {
             return e.volumeBars().front().time;
         }},
        {"footprint candles", 2000, 5000, trade, [](const OrderflowEngine &e) { return e.footprintCandles().size(); },
         [](const OrderflowEngine &e) {
             return e.footprintCandles().front().time();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine per case, since one trade feeds six of these lists at once and entries of
        // an earlier case would spoil the next count.
        OrderflowEngine fresh(QStringLiteral("BTCUSDT"), client);
        Probe p{fresh};
        p.book().applySnapshot(bookSnapshot(50, 50));
        for (std::size_t i = 0; i < c.cap; ++i)
            c.add(p, clockMs, listsStartMs + qint64(i) * c.step);
        // Exactly at the cap nothing has been dropped yet. A fatal check, because the front() read
        // on the next line is undefined on an empty list.
        ASSERT_EQ(c.size(fresh), c.cap);
        EXPECT_EQ(c.oldestTime(fresh), listsStartMs);
        // One entry over the cap pushes out the oldest. For trades, entry 5001 arrives at start +
        // 5000 ms, the size stays 5000 and the front moves from start to start + 1 ms.
        c.add(p, clockMs, listsStartMs + qint64(c.cap) * c.step);
        EXPECT_EQ(c.size(fresh), c.cap);
        EXPECT_EQ(c.oldestTime(fresh), listsStartMs + c.step);
    }
}

TEST_F(EngineLists, AColumnHoldsUpToFiftyLevelsPerSideOfASyncedBookWithAPrice) {
    // Not synced: nothing, even with levels.
    probe.book().seedFromStored({{59999, 1}}, {{60001, 1}});
    probe.snapshot();
    EXPECT_TRUE(engine.columns().empty());

    // Synced but empty: mid price 0, nothing.
    probe.book().applySnapshot(bookSnapshot(0, 0));
    probe.snapshot();
    EXPECT_TRUE(engine.columns().empty());

    // Sizes count up from the best price in steps of 0.5, so a level's size tells its rank: bid 30
    // is 60000 - 30 * 0.5 = 59985. The 30 bids all fit, the 80 asks are cut at 50, and the 20
    // unused bid places do not go to the asks.
    probe.book().applySnapshot(bookSnapshot(30, 80));
    probe.snapshot();
    ASSERT_EQ(engine.columns().size(), 1u);
    const HeatmapColumn &column = engine.columns().back();
    EXPECT_FALSE(column.isSynthetic);
    EXPECT_EQ(column.time, listsStartMs);
    ASSERT_EQ(column.levels.size(), 80);
    EXPECT_EQ(column.levels.front(), (HeatmapLevel{59999.5, 1})); // best bid first
    EXPECT_EQ(column.levels.at(29), (HeatmapLevel{59985, 30}));   // lowest of the 30 bids
    EXPECT_EQ(column.levels.at(30), (HeatmapLevel{60000.5, 1}));  // then the best ask
    EXPECT_EQ(column.levels.back(), (HeatmapLevel{60025, 50}));   // the 50th ask
    // The estimate is columns * (levels * 24 + 48) in whole kilobytes: 1968 bytes give 1 after the
    // integer division.
    EXPECT_EQ(engine.estimatedMemoryKb(), 1 * (80 * 24 + 48) / 1024);

    // A quiet book still gives a column on every beat, identical to the last.
    probe.snapshot();
    ASSERT_EQ(engine.columns().size(), 2u);
    EXPECT_EQ(engine.columns()[1].levels, engine.columns()[0].levels);
}

TEST_F(EngineLists, PersistenceCountsConsecutiveColumnsAmongTheTwentyFiveBestUpToSixHundred) {
    probe.book().applySnapshot(bookSnapshot(40, 40, 60000, 0.5, 1));
    const double best = 59999.5;
    // 60000 - 13 = 59987, in the book all along but one rank too deep to be counted.
    const double deep = 60000 - 0.5 * 26; // the 26th bid: never counted
    for (int i = 0; i < 700; ++i)
        probe.snapshot();
    EXPECT_EQ(engine.getLevelPersistence(best), 600);
    EXPECT_EQ(engine.getLevelPersistence(60000.5), 600);
    EXPECT_EQ(engine.getLevelPersistence(deep), 0);
    EXPECT_EQ(engine.getLevelPersistence(12345), 0);

    // Gone from the book for one column: the count is dropped and starts again.
    probe.depth(DepthUpdate{"BTCUSDT", 2, 2, {}, {{best, 0}}, {}});
    // A quantity of 0 removes a level. Without the best bid every other bid moves up one rank, so
    // the 26th becomes the 25th and gets its first count.
    probe.snapshot();
    EXPECT_EQ(engine.getLevelPersistence(best), 0);
    EXPECT_EQ(engine.getLevelPersistence(deep), 1); // moved up into the 25
    probe.depth(DepthUpdate{"BTCUSDT", 3, 3, {}, {{best, 4}}, {}});
    probe.snapshot();
    EXPECT_EQ(engine.getLevelPersistence(best), 1);
    EXPECT_EQ(engine.getLevelPersistence(deep), 0); // pushed out again
}

TEST_F(EngineLists, BestPricesAreRecordedForEveryDifferenceOfASyncedBookOnly) {
    // Unsynced: buffered by the book, no point.
    probe.depth(DepthUpdate{"BTCUSDT", 1, 1, {}, {{100, 1}}, {{101, 1}}});
    EXPECT_TRUE(engine.bboHistory().empty());
    // The snapshot carries update id 5, so the buffered difference with id 1 is outdated. If it
    // were still applied, its bid of 100 would beat the 99.5 expected below.
    probe.book().applySnapshot(bookSnapshot(2, 2, 100, 1, 5));
    // Moves the clock off the start so that the points show they carry the time of the
    // difference's arrival.
    clockMs += 7;
    probe.depth(DepthUpdate{"BTCUSDT", 6, 6, {}, {{99.5, 3}}, {}});
    probe.depth(DepthUpdate{"BTCUSDT", 4, 5, {}, {{99.7, 3}}, {}}); // old: ignored by the book
    ASSERT_EQ(engine.bboHistory().size(), 2u);
    EXPECT_EQ(engine.bboHistory()[0], (BboPoint{listsStartMs + 7, 99.5, 101}));
    // The ignored bid of 99.7 must not show up here, yet the update still adds a point that
    // repeats the current best prices.
    EXPECT_EQ(engine.bboHistory()[1], (BboPoint{listsStartMs + 7, 99.5, 101}));
    // One side empty: no point.
    probe.book().applySnapshot(DepthSnapshot{10, {{99, 1}}, {}});
    probe.depth(DepthUpdate{"BTCUSDT", 11, 11, {}, {{98, 1}}, {}});
    EXPECT_EQ(engine.bboHistory().size(), 2u);
    // No state event for them: the next column sends one.
}

// A trade with a price or quantity no trade can have never reaches the trades, the prices or the candles.
TEST_F(EngineLists, BrokenTradesFromTheExchangeAreDropped) {
    testing_support::LogCapture log;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    probe.book().applySnapshot(bookSnapshot(10, 10, 60000));
    probe.trade(makeTrade(60000.5, 0.2, clockMs));
    // Not a number, zero, negative, and prices far above or below the book around 60000. Each one
    // gets its own time, so none can be mistaken for a repeat of another.
    const std::vector<std::pair<double, double>> broken = {{nan, 1},     {0, 1},      {-60000, 1}, {60000, -1},
                                                           {60000, nan}, {150000, 1}, {1, 1}};
    for (const auto &[price, quantity] : broken)
        probe.trade(makeTrade(price, quantity, ++clockMs));
    probe.trade(makeTrade(60001, 0.3, ++clockMs));
    ASSERT_EQ(engine.trades().size(), 2u);
    EXPECT_EQ(engine.trades().back().price, 60001);
    EXPECT_EQ(engine.priceHistory().size(), 2u);
    // A single accepted price of 1 or 150000 would stretch a candle's low or high beyond the two
    // good trades.
    for (const OhlcCandle &c : *engine.candles()) {
        EXPECT_GE(c.low, 60000);
        EXPECT_LE(c.high, 60001);
    }
    // 0.2 + 0.3 from the good trades. The delta is a running sum, so one quantity that is not a
    // number would spoil it for good.
    EXPECT_NEAR(engine.cvd(), 0.5, 1e-12);
    // Seven trades are dropped but five lines are logged, because trades broken in the same way
    // share a line.
    EXPECT_EQ(log.lines().filter("BTCUSDT: dropped a trade from the exchange").size(), 5) << "one line per kind";
}
