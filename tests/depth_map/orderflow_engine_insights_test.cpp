#include "core/clock.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace depth_map;
using depth_map_testing::makeTrade;

namespace {

constexpr qint64 insightsStartMs = 1'700'000'000'000;

struct Expected {
    InsightType type;
    int confidence;
    QString text;
};

// Trades at prices 10 apart (no two in one bucket) with small quantities: `buys` aggressive buys
// first, then sells.
std::vector<AggTrade> spreadTrades(int count, int buys, double from = 60100) {
    std::vector<AggTrade> out;
    for (int i = 0; i < count; ++i)
        out.push_back(makeTrade(from + i * 10, 0.01, insightsStartMs - 1000 + i, i >= buys));
    return out;
}

// `spread` trades in distinct buckets, then `clustered` trades in the bucket of 60000 (step 5).
std::vector<AggTrade> clusterTrades(int spread, int clustered) {
    std::vector<AggTrade> out = spreadTrades(spread, spread);
    for (int i = 0; i < clustered; ++i)
        out.push_back(makeTrade(60000.5 + i * 0.2, 0.01, insightsStartMs - 100 + i));
    return out;
}

class OrderflowInsights : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([this] { return clockMs; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    qint64 clockMs = insightsStartMs;
    BinanceWsService client;
};

} // namespace

TEST_F(OrderflowInsights, DetectorsAnswerInTheirOrderWithClampedTruncatedConfidences) {
    struct Case {
        const char *name;
        QString symbol;
        std::function<void(SyncedOrderbook &)> book; // none: an empty book
        std::vector<AggTrade> history;               // kept before the analysed trade, not analysed
        AggTrade trade;
        std::optional<Expected> expected;
    };
    auto synced = [](PriceLevels bids, PriceLevels asks) {
        return [=](SyncedOrderbook &b) {
            b.applySnapshot(DepthSnapshot{1, bids, asks});
        };
    };
    auto seeded = [](PriceLevels bids, PriceLevels asks) {
        return [=](SyncedOrderbook &b) {
            b.seedFromStored(bids, asks);
        };
    };
    const QString btc = QStringLiteral("BTCUSDT");
    const QString eth = QStringLiteral("ETHUSDT");
    const AggTrade small = makeTrade(60000, 0.01, insightsStartMs);
    const AggTrade buy = makeTrade(61000, 0.01, insightsStartMs);
    const AggTrade sell = makeTrade(61000, 0.01, insightsStartMs, true);
    auto deepWall = [](SyncedOrderbook &b) {
        PriceLevels bids, asks;
        for (int i = 0; i < 25; ++i) {
            bids.emplace_back(59999 - i, i == 20 ? 50 : 1);
            asks.emplace_back(60001 + i, i == 20 ? 50 : 1);
        }
        b.applySnapshot(DepthSnapshot{1, bids, asks});
    };

    // Eight in one bucket, then 14 others: the cluster is older than the last 15.
    std::vector<AggTrade> clusteredThenSpread = clusterTrades(0, 8);
    for (const AggTrade &t : spreadTrades(14, 14))
        clusteredThenSpread.push_back(t);

    const std::vector<Case> cases = {
        {"bid wall of 12.5 raised to 50",
         btc,
         synced({{59990, 12.5}, {59980, 27.5}}, {{60010, 12.5}, {60011, 27.5}}),
         {},
         small,
         Expected{InsightType::liquidityWall, 50, "Bid wall 12.5 @ 59990.0"}},
        {"bid wall of 40 gives 98",
         btc,
         synced({{59990, 40}}, {{60010, 40}}),
         {},
         small,
         Expected{InsightType::liquidityWall, 98, "Bid wall 40.0 @ 59990.0"}},
        {"ask wall when no bid reaches 10",
         btc,
         synced({{59990, 9.99}, {59980, 9.99}, {59970, 9.99}, {59960, 9.99}}, {{60010, 25}, {60020, 15}}),
         {},
         small,
         Expected{InsightType::liquidityWall, 75, "Ask wall 25.0 @ 60010.0"}},
        {"ETH threshold 100, halves away from zero",
         eth,
         synced({{2999.9, 10}}, {{3000.15, 102.25}}),
         {},
         makeTrade(3000, 0.01, insightsStartMs, false, eth),
         Expected{InsightType::liquidityWall, 50, "Ask wall 102.3 @ 3000.2"}},
        {"a wall beyond the 20 best is not seen", btc, deepWall, {}, small, std::nullopt},
        {"a seeded book has no walls", btc, seeded({{59990, 40}}, {{60010, 40}}), {}, small, std::nullopt},
        {"a wall comes before a large trade",
         btc,
         synced({{59990, 40}}, {{60010, 40}}),
         {},
         makeTrade(60000, 5, insightsStartMs),
         Expected{InsightType::liquidityWall, 98, "Bid wall 40.0 @ 59990.0"}},
        {"8 of the last 15 in one bucket",
         btc,
         {},
         clusterTrades(7, 7),
         small,
         Expected{InsightType::absorption, 55, "Absorption at 60000.0 (8 clustered)"}},
        {"7 of the last 15", btc, {}, clusterTrades(8, 6), small, std::nullopt},
        {"absorption looks at the last 15 only", btc, {}, clusteredThenSpread, buy, std::nullopt},
        {"24 of 30 buys", btc, {}, spreadTrades(29, 23), buy, Expected{InsightType::momentum, 80, "Buy pressure 24/6"}},
        {"23 of 30 buys", btc, {}, spreadTrades(29, 22), buy, std::nullopt},
        {"30 sells", btc, {}, spreadTrades(29, 0), sell, Expected{InsightType::momentum, 95, "Sell pressure 0/30"}},
        {"6 of 30 buys", btc, {}, spreadTrades(29, 6), sell, Expected{InsightType::momentum, 80, "Sell pressure 6/24"}},
        {"7 of 30 buys", btc, {}, spreadTrades(29, 7), sell, std::nullopt},
        {"29 trades: no momentum", btc, {}, spreadTrades(28, 28), buy, std::nullopt},
        {"empty book: balanced", btc, {}, {}, small, std::nullopt},
        {"seeded bids only: 100 % bid-heavy",
         btc,
         seeded({{59990, 1}}, {}),
         {},
         small,
         Expected{InsightType::divergence, 90, "DOM bid-heavy 100% — support building"}},
        {"ask-heavy",
         btc,
         synced({{59990, 1}}, {{60010, 7}}),
         {},
         small,
         Expected{InsightType::divergence, 75, "DOM ask-heavy 88% — resistance building"}},
        {"72.5 % bids, raised to 55",
         btc,
         synced({{59990, 7.25}}, {{60010, 2.75}}),
         {},
         small,
         Expected{InsightType::divergence, 55, "DOM bid-heavy 73% — support building"}},
        {"ETH trade of exactly 20",
         eth,
         {},
         {},
         makeTrade(3000, 20, insightsStartMs, false, eth),
         Expected{InsightType::breakout, 50, "BUY 20.000 @ 3000.0"}},
        {"ETH trade of 19.99", eth, {}, {}, makeTrade(3000, 19.99, insightsStartMs, false, eth), std::nullopt},
        {"BTC sell of 6.5, truncated",
         btc,
         {},
         {},
         makeTrade(61234.25, 6.5, insightsStartMs, true),
         Expected{InsightType::breakout, 81, "SELL 6.500 @ 61234.3"}},
        {"BTC buy of 100, capped",
         btc,
         {},
         {},
         makeTrade(60000, 100, insightsStartMs),
         Expected{InsightType::breakout, 90, "BUY 100.000 @ 60000.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrderflowEngine engine(c.symbol, client);
        OrderflowEngineTestProbe probe{engine};
        if (c.book)
            c.book(probe.book());
        for (const AggTrade &t : c.history)
            probe.addHistoryTrade(t);
        probe.trade(c.trade);
        if (!c.expected) {
            EXPECT_TRUE(engine.insights().empty()) << engine.insights().back().text.toStdString();
            EXPECT_FALSE(probe.lastInsightAt());
            continue;
        }
        ASSERT_EQ(engine.insights().size(), 1u);
        const StructuredInsight &insight = engine.insights().back();
        EXPECT_EQ(insightTypeName(insight.type), insightTypeName(c.expected->type));
        EXPECT_EQ(insight.confidence, c.expected->confidence);
        EXPECT_EQ(insight.text, c.expected->text);
        EXPECT_EQ(insight.time, insightsStartMs);
        EXPECT_EQ(probe.lastInsightAt(), insightsStartMs);
    }
}

TEST_F(OrderflowInsights, TwoSecondThrottleAndARepeatedTextDroppedWithoutTouchingTheLastTime) {
    OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
    OrderflowEngineTestProbe probe{engine};
    probe.book().applySnapshot(DepthSnapshot{1, {{59990, 40}}, {{60010, 40}}});
    probe.trade(makeTrade(60000, 0.01, 1));
    ASSERT_EQ(engine.insights().size(), 1u);

    clockMs = insightsStartMs + 1999; // inside the window: not even a large trade is looked at
    probe.trade(makeTrade(60000, 50, 2));
    EXPECT_EQ(engine.insights().size(), 1u);

    clockMs = insightsStartMs + 2000; // the same wall again: dropped
    probe.trade(makeTrade(60000, 0.01, 3));
    EXPECT_EQ(engine.insights().size(), 1u);
    EXPECT_EQ(probe.lastInsightAt(), insightsStartMs);

    // The wall is gone; one millisecond later the detectors run again, as the last time stayed.
    probe.book().processUpdate(DepthUpdate{"BTCUSDT", 2, 2, {}, {{59990, 0}}, {{60010, 0}}});
    clockMs = insightsStartMs + 2001;
    probe.trade(makeTrade(60000, 3, 4, true));
    ASSERT_EQ(engine.insights().size(), 2u);
    EXPECT_EQ(engine.insights().back().text, "SELL 3.000 @ 60000.0");
    EXPECT_EQ(probe.lastInsightAt(), insightsStartMs + 2001);
}

TEST_F(OrderflowInsights, OnlyLiveTradesAreAnalysedAndTheFiftyFirstEvictsTheOldest) {
    OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
    OrderflowEngineTestProbe probe{engine};
    // Held back by the replay horizon: not analysed either.
    probe.setReplayHorizon(insightsStartMs);
    probe.trade(makeTrade(60000, 50, insightsStartMs));
    EXPECT_TRUE(engine.trades().empty());
    EXPECT_TRUE(engine.insights().empty());
    probe.setReplayHorizon(std::nullopt);

    // Large trades in distinct buckets, buys and sells taking turns: each one a new text.
    for (int i = 0; i < 51; ++i) {
        clockMs = insightsStartMs + i * 2000;
        probe.trade(makeTrade(60000 + i * 10, 2 + i * 0.001, clockMs, i % 2 == 1));
    }
    ASSERT_EQ(engine.insights().size(), 50u);
    EXPECT_EQ(engine.insights().front().text, "SELL 2.001 @ 60010.0");
    EXPECT_EQ(engine.insights().back().text, "BUY 2.050 @ 60500.0");
    EXPECT_EQ(engine.insights().front().time, insightsStartMs + 2000);
}

TEST(InsightTypeName, NamesFollowTheDeclarationOrder) {
    const std::vector<std::pair<InsightType, QString>> names = {
        {InsightType::liquidityWall, "InsightType.liquidityWall"}, {InsightType::absorption, "InsightType.absorption"},
        {InsightType::breakout, "InsightType.breakout"},           {InsightType::momentum, "InsightType.momentum"},
        {InsightType::divergence, "InsightType.divergence"},
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(int(names[i].first), int(i));
        EXPECT_EQ(insightTypeName(names[i].first), names[i].second);
    }
}
