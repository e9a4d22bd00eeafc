#include "features/depth_map/domain/candle_aggregator.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace depth_map;

namespace {

constexpr qint64 noon = 1'700'000'000'000 / 3'600'000 * 3'600'000; // a whole hour, epoch ms
constexpr qint64 minute = 60'000;

AggTrade trade(qint64 time, double price, double quantity = 1, bool isBuyerMaker = false) {
    return AggTrade{QStringLiteral("BTCUSDT"), price, quantity, time, isBuyerMaker};
}

BinanceKline kline(qint64 openTime, double open, double high, double low, double close, double volume, qint64 trades,
                   double buyVolume) {
    return BinanceKline{openTime, open, high, low, close, volume, trades, buyVolume};
}

} // namespace

TEST(CandleAggregator, TradesFallIntoTheCandleOfTheirStart) {
    CandleAggregator candles(minute);
    EXPECT_TRUE(candles.isEmpty());
    candles.onTrade(trade(noon + 59'999, 100, 2));
    candles.onTrade(trade(noon + 30'000, 103, 1, true));
    candles.onTrade(trade(noon + 10'000, 98, 0.5));
    candles.onTrade(trade(noon + minute, 101, 4, true));

    const auto list = candles.sortedCandles();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->at(0), (OhlcCandle{noon, 100, 103, 98, 98, 2.5, 1, 3}));
    // A candle of one trade.
    EXPECT_EQ(list->at(1), (OhlcCandle{noon + minute, 101, 101, 101, 101, 0, 4, 1}));
    EXPECT_FALSE(candles.isEmpty());
    EXPECT_EQ(candles.candleCount(), 2u);
}

TEST(CandleAggregator, KlinesMergeIntoLongerCandles) {
    CandleAggregator candles(3 * minute);
    candles.loadKlines({kline(noon, 100, 105, 99, 104, 10, 5, 6), kline(noon + minute, 104, 110, 103, 108, 20, 7, 5),
                        kline(noon + 2 * minute, 108, 109, 95, 97, 30, 9, 0)});
    const auto list = candles.sortedCandles();
    ASSERT_EQ(list->size(), 1u);
    // First open, last close, extremes, sums; a kline without buy volume counts all as sell volume.
    EXPECT_EQ(list->at(0), (OhlcCandle{noon, 100, 110, 95, 97, 11, 49, 21}));
}

TEST(CandleAggregator, RebuildCutsTradesTheKlinesCover) {
    struct Case {
        const char *name;
        qint64 interval;
        bool withKlines;
        std::vector<qint64> expectedStarts;
    };
    // Klines at 11:59 and 12:00 (the last); trades at 11:59:30, 12:00:59.999, 12:01:00.000, 12:01:07.
    const std::vector<Case> cases = {
        {"minute candles after the last kline's minute", minute, true, {noon - minute, noon, noon + minute}},
        {"five-second candles after the klines",
         5'000,
         true,
         {noon - minute, noon, noon + minute, noon + minute + 5'000}},
        {"without klines every trade counts", minute, false, {noon - minute, noon, noon + minute}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        CandleAggregator candles(5'000);
        if (c.withKlines)
            candles.setKlines1m({kline(noon - minute, 90, 95, 89, 94, 3, 3, 1), kline(noon, 94, 96, 93, 95, 4, 4, 2)});
        const std::vector<AggTrade> trades = {trade(noon - 30'000, 91), trade(noon + 59'999, 96),
                                              trade(noon + minute, 97), trade(noon + minute + 7'000, 98)};
        candles.rebuild(c.interval, trades);

        EXPECT_EQ(candles.intervalMs(), c.interval);
        std::vector<qint64> starts;
        for (const OhlcCandle &candle : *candles.sortedCandles())
            starts.push_back(candle.time);
        EXPECT_EQ(starts, c.expectedStarts);
        const OhlcCandle &atNoon = candles.sortedCandles()->at(1);
        // With klines the noon candle is the kline alone; without, the trade at 12:00:59.999 made it.
        EXPECT_EQ(atNoon.tradeCount, c.withKlines ? 4 : 1);
        EXPECT_TRUE(
            log.contains(QStringLiteral("[INTERVAL] rebuild tf=%1ms klines1m=%2 liveTrades=4 aggregatedCandles=%3")
                             .arg(c.interval)
                             .arg(c.withKlines ? 2 : 0)
                             .arg(c.expectedStarts.size())));
    }
}

TEST(CandleAggregator, LiveTradesHaveNoCutOff) {
    CandleAggregator candles(minute);
    candles.setKlines1m({kline(noon, 100, 101, 99, 100, 5, 5, 2)});
    candles.rebuild(minute, std::vector<AggTrade>{});
    candles.onTrade(trade(noon + 1'000, 120, 1));
    const OhlcCandle c = candles.sortedCandles()->at(0);
    EXPECT_EQ(c, (OhlcCandle{noon, 100, 120, 99, 120, 3, 3, 6}));
}

TEST(CandleAggregator, SortedListIsSharedUntilTheNextChange) {
    CandleAggregator candles(minute);
    candles.onTrade(trade(noon + minute, 2));
    candles.onTrade(trade(noon, 1)); // inserted after a later candle
    const auto first = candles.sortedCandles();
    EXPECT_EQ(candles.sortedCandles(), first);
    EXPECT_EQ(first->front().time, noon);

    candles.onTrade(trade(noon + 2 * minute, 3));
    const auto second = candles.sortedCandles();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->size(), 2u); // a holder's copy stays as it was
    EXPECT_EQ(second->size(), 3u);
    candles.loadKlines({kline(noon, 1, 1, 1, 1, 1, 1, 1)});
    EXPECT_NE(candles.sortedCandles(), second);
}
