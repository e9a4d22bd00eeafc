#include "features/depth_map/data/models/synced_orderbook.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace depth_map;

namespace {

DepthUpdate diff(qint64 first, qint64 final, PriceLevels bids = {}, PriceLevels asks = {},
                 std::optional<qint64> previous = std::nullopt) {
    return DepthUpdate{QStringLiteral("BTCUSDT"), first, final, previous, std::move(bids), std::move(asks)};
}

DepthSnapshot snapshot(qint64 id, PriceLevels bids = {{100, 1}, {99, 2}}, PriceLevels asks = {{101, 1}, {102, 2}}) {
    return DepthSnapshot{id, std::move(bids), std::move(asks)};
}

std::vector<std::pair<double, double>> levelsOf(const auto &side) {
    return {side.begin(), side.end()};
}

int gapLines(const testing_support::LogCapture &log) {
    return int(log.lines().filter(QStringLiteral("[DEPTHMAP] Order book BTCUSDT out of step")).size());
}

} // namespace

TEST(SyncedOrderbook, SnapshotReplaysTheBufferedDiffsThatFollowIt) {
    SyncedOrderbook book;
    // Out of arrival order: replayed by first id.
    EXPECT_FALSE(book.processUpdate(diff(104, 110, {{100, 0}, {98, 5}})));
    EXPECT_FALSE(book.processUpdate(diff(95, 99, {{97, 9}})));
    EXPECT_FALSE(book.processUpdate(diff(98, 103, {{99, 3}, {99, 4}}, {{101, 0}})));
    EXPECT_EQ(book.pendingCount(), 3u);
    EXPECT_FALSE(book.synced());

    book.applySnapshot(snapshot(100, {{100, 1}, {99, 2}, {96, 0}}, {{101, 1}, {102, 2}}));

    EXPECT_TRUE(book.synced());
    EXPECT_FALSE(book.needsSnapshot());
    EXPECT_EQ(book.pendingCount(), 0u);
    EXPECT_EQ(book.lastUpdateId(), 110);
    // (95, 99) is covered by the snapshot; the later pair of one price wins; zero removes; a zero
    // level of the snapshot is not stored.
    EXPECT_EQ(levelsOf(book.bids()), (std::vector<std::pair<double, double>>{{99, 4}, {98, 5}}));
    EXPECT_EQ(levelsOf(book.asks()), (std::vector<std::pair<double, double>>{{102, 2}}));
    EXPECT_EQ(book.bestBid(), 99);
    EXPECT_EQ(book.bestAsk(), 102);
}

TEST(SyncedOrderbook, EmptyBufferSyncsAtTheSnapshot) {
    SyncedOrderbook book;
    book.applySnapshot(snapshot(100));
    EXPECT_TRUE(book.synced());
    EXPECT_EQ(book.lastUpdateId(), 100);
    EXPECT_EQ(book.bids().size(), 2u);
}

TEST(SyncedOrderbook, LiveDiffs) {
    struct Case {
        const char *name;
        DepthUpdate update;
        bool applied;
        qint64 lastUpdateId;
        bool synced;
    };
    // The book stands at 110 after a straddling first diff (U 99 <= 101, u 110 > 100).
    const std::vector<Case> cases = {
        {"equal final id is ignored", diff(105, 110), false, 110, true},
        {"older diff is ignored", diff(90, 95), false, 110, true},
        {"follows on by previous id", diff(111, 115, {}, {}, 110), true, 115, true},
        {"follows on by first id without previous id", diff(111, 115), true, 115, true},
        {"zero quantity of an absent price still advances the id", diff(111, 112, {{50, 0}}, {}, 110), true, 112, true},
        {"previous id that skips is a gap", diff(120, 125, {}, {}, 118), false, 110, false},
        {"first id that skips is a gap", diff(112, 125), false, 110, false},
        {"previous id wins over an overlapping first id", diff(105, 125, {}, {}, 108), false, 110, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        SyncedOrderbook book;
        book.applySnapshot(snapshot(100));
        ASSERT_TRUE(book.processUpdate(diff(99, 110, {}, {}, 98)));
        EXPECT_EQ(book.processUpdate(c.update), c.applied);
        EXPECT_EQ(book.lastUpdateId(), c.lastUpdateId);
        EXPECT_EQ(book.synced(), c.synced);
        EXPECT_EQ(book.needsSnapshot(), !c.synced);
        // A gap keeps the diff for the next snapshot and is told once; stale diffs are not told.
        EXPECT_EQ(book.pendingCount(), c.synced ? 0u : 1u);
        EXPECT_EQ(gapLines(log), c.synced ? 0 : 1);
    }
}

TEST(SyncedOrderbook, FirstDiffAfterSnapshotMustStraddleIt) {
    struct Case {
        const char *name;
        DepthUpdate first;
        bool synced;
    };
    // The previous id refers to the diff before, which the snapshot covers: not consulted here.
    const std::vector<Case> cases = {
        {"straddles", diff(95, 105, {}, {}, 90), true},
        {"starts right after", diff(101, 105, {}, {}, 100), true},
        {"leaves a gap", diff(102, 105, {}, {}, 101), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As a buffered diff and as the first live diff.
        SyncedOrderbook buffered;
        buffered.processUpdate(c.first);
        buffered.applySnapshot(snapshot(100));
        EXPECT_EQ(buffered.synced(), c.synced);
        EXPECT_EQ(buffered.lastUpdateId(), c.synced ? 105 : 100);

        SyncedOrderbook live;
        live.applySnapshot(snapshot(100));
        EXPECT_EQ(live.processUpdate(c.first), c.synced);
        EXPECT_EQ(live.synced(), c.synced);
    }
}

TEST(SyncedOrderbook, SnapshotOlderThanTheBufferWaitsForANewerOne) {
    testing_support::LogCapture log;
    SyncedOrderbook book;
    book.processUpdate(diff(105, 110, {{100, 7}}));
    book.processUpdate(diff(111, 115, {{100, 8}}, {}, 110));
    book.applySnapshot(snapshot(100));

    EXPECT_FALSE(book.synced());
    EXPECT_TRUE(book.needsSnapshot());
    EXPECT_EQ(book.pendingCount(), 2u);
    EXPECT_EQ(gapLines(log), 1);
    // Diffs that come while the next snapshot is fetched are kept; nothing more is told.
    book.processUpdate(diff(116, 120, {{100, 9}}, {}, 115));
    EXPECT_EQ(gapLines(log), 1);

    book.applySnapshot(snapshot(107));
    EXPECT_TRUE(book.synced());
    EXPECT_FALSE(book.needsSnapshot());
    EXPECT_EQ(book.lastUpdateId(), 120);
    EXPECT_EQ(book.bids().at(100), 9);
}

TEST(SyncedOrderbook, BufferKeepsTheNewestThousand) {
    SyncedOrderbook book;
    for (qint64 i = 1; i <= 1005; ++i)
        book.processUpdate(diff(i * 10, i * 10 + 9, {{double(i), 1}}));
    EXPECT_EQ(book.pendingCount(), SyncedOrderbook::pendingCap);
    // The snapshot sits just before the oldest kept diff: the dropped ones were older anyway.
    book.applySnapshot(snapshot(6 * 10 - 1, {}, {}));
    EXPECT_TRUE(book.synced());
    EXPECT_EQ(book.lastUpdateId(), 1005 * 10 + 9);
    EXPECT_EQ(book.bids().size(), 1000u);
    EXPECT_EQ(book.bids().rbegin()->first, 6);
}

TEST(SyncedOrderbook, SeedResetAndBestPrices) {
    SyncedOrderbook book;
    EXPECT_EQ(book.midPrice(), 0);
    EXPECT_EQ(book.spread(), 0);

    book.seedFromStored({{100, 1}, {101, 0}}, {{103, 2}, {104, 0}});
    EXPECT_FALSE(book.synced());
    EXPECT_EQ(levelsOf(book.bids()), (std::vector<std::pair<double, double>>{{100, 1}}));
    EXPECT_EQ(book.midPrice(), 101.5);
    EXPECT_EQ(book.spread(), 3);
    // A seeded book still buffers.
    EXPECT_FALSE(book.processUpdate(diff(1, 2)));
    EXPECT_EQ(book.pendingCount(), 1u);

    book.seedFromStored({}, {{103, 2}});
    EXPECT_EQ(book.midPrice(), 103);
    EXPECT_EQ(book.spread(), 0);
    book.seedFromStored({{100, 1}}, {});
    EXPECT_EQ(book.midPrice(), 100);

    book.applySnapshot(snapshot(100));
    book.reset();
    EXPECT_FALSE(book.synced());
    EXPECT_EQ(book.lastUpdateId(), 0);
    EXPECT_EQ(book.pendingCount(), 0u);
    EXPECT_EQ(book.bestBid(), 0);
    EXPECT_EQ(book.bestAsk(), 0);
    EXPECT_EQ(book.midPrice(), 0);
}

// The exchange's book and its diff stream, with one diff lost in transit: the local book notices,
// and after a new snapshot it equals the exchange's book again.
TEST(SyncedOrderbook, LostDiffIsNoticedAndTheResyncedBookMatchesTheExchange) {
    std::mt19937 random(7);
    std::map<double, double, std::greater<double>> exchangeBids;
    std::map<double, double> exchangeAsks;
    qint64 exchangeId = 1000;
    for (int i = 0; i < 50; ++i) {
        exchangeBids[1000 - i] = 1 + i;
        exchangeAsks[1001 + i] = 1 + i;
    }
    auto nextDiff = [&] {
        DepthUpdate u = diff(exchangeId + 1, exchangeId + 1 + random() % 5, {}, {}, exchangeId);
        for (int k = 0; k < 4; ++k) {
            const double price = 1000 - double(random() % 60);
            const double qty = random() % 3 == 0 ? 0 : double(random() % 100) / 10;
            u.bids.emplace_back(price, qty);
            if (qty == 0)
                exchangeBids.erase(price);
            else
                exchangeBids[price] = qty;
            const double askPrice = 1001 + double(random() % 60);
            u.asks.emplace_back(askPrice, qty);
            if (qty == 0)
                exchangeAsks.erase(askPrice);
            else
                exchangeAsks[askPrice] = qty;
        }
        exchangeId = u.finalUpdateId;
        return u;
    };
    auto exchangeSnapshot = [&] {
        DepthSnapshot s{exchangeId, {}, {}};
        s.bids.assign(exchangeBids.begin(), exchangeBids.end());
        s.asks.assign(exchangeAsks.begin(), exchangeAsks.end());
        return s;
    };

    SyncedOrderbook book;
    book.processUpdate(nextDiff());
    const DepthSnapshot first = exchangeSnapshot();
    book.processUpdate(nextDiff());
    book.applySnapshot(first);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(book.processUpdate(nextDiff()));
    nextDiff(); // lost
    EXPECT_FALSE(book.processUpdate(nextDiff()));
    EXPECT_TRUE(book.needsSnapshot());
    book.processUpdate(nextDiff());
    const DepthSnapshot second = exchangeSnapshot();
    book.processUpdate(nextDiff());
    book.applySnapshot(second);
    for (int i = 0; i < 10; ++i)
        book.processUpdate(nextDiff());

    EXPECT_TRUE(book.synced());
    EXPECT_EQ(book.lastUpdateId(), exchangeId);
    EXPECT_EQ(levelsOf(book.bids()), levelsOf(exchangeBids));
    EXPECT_EQ(levelsOf(book.asks()), levelsOf(exchangeAsks));
}
