#include "core/clock.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/models/synced_orderbook.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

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
    // The snapshot must lie within the diff, or between it and the diff before ("pu").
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

namespace {

// The exchange's side of one book, as its diff stream documents it: every change carries an update
// id of its own; an event carries the first ("U") and final ("u") id of its changes and the final id
// of the event before ("pu"); ids jump between events (the counter runs on for other updates), and a
// snapshot may be taken at any id, so that it can stand inside an event or between two.
class ReferenceExchange {
public:
    explicit ReferenceExchange(unsigned seed) : _random(seed) {
        for (int i = 0; i < 20; ++i) {
            _bids[1000 - i] = 1 + i;
            _asks[1001 + i] = 1 + i;
        }
        _startBids = _bids;
        _startAsks = _asks;
        _lastU = _nextId - 1;
    }

    // The next event; its changes are the exchange's own from now on.
    DepthUpdate event() {
        DepthUpdate e{QStringLiteral("BTCUSDT"), 0, 0, _lastU, {}, {}};
        _nextId += 2 + qint64(_random() % 40); // other updates in between: never consecutive
        const int changes = 2 + int(_random() % 4);
        for (int k = 0; k < changes; ++k) {
            const qint64 id = _nextId;
            _nextId += 1 + qint64(_random() % 3);
            const bool bid = _random() % 2 == 0;
            const double price = bid ? 1000 - double(_random() % 30) : 1001 + double(_random() % 30);
            const double quantity = _random() % 4 == 0 ? 0 : double(1 + _random() % 90) / 10;
            _changes.push_back(Change{id, bid, price, quantity});
            (bid ? e.bids : e.asks).emplace_back(price, quantity);
            if (k == 0)
                e.firstUpdateId = id;
            e.finalUpdateId = id;
        }
        _lastU = e.finalUpdateId;
        return e;
    }

    // The book as it stood after every change up to `id`.
    DepthSnapshot snapshotAt(qint64 id) const {
        SyncedOrderbook::Bids bids = _startBids;
        SyncedOrderbook::Asks asks = _startAsks;
        for (const Change &c : _changes) {
            if (c.id > id)
                break;
            if (c.bid)
                c.quantity == 0 ? void(bids.erase(c.price)) : void(bids[c.price] = c.quantity);
            else
                c.quantity == 0 ? void(asks.erase(c.price)) : void(asks[c.price] = c.quantity);
        }
        return DepthSnapshot{id, {bids.begin(), bids.end()}, {asks.begin(), asks.end()}};
    }
    DepthSnapshot current() const { return snapshotAt(_lastU); }

private:
    struct Change {
        qint64 id;
        bool bid;
        double price;
        double quantity;
    };
    std::mt19937 _random;
    qint64 _nextId = 5000;
    qint64 _lastU = 0;
    std::vector<Change> _changes;
    SyncedOrderbook::Bids _bids, _startBids;
    SyncedOrderbook::Asks _asks, _startAsks;
};

} // namespace

// The documented sync against the exchange's own book: buffer, take the snapshot, drop what ends
// before it, start from the event it lies in (or right after), then follow "pu"; a break resyncs.
TEST(SyncedOrderbook, SyncFollowsTheExchangesIdsAgainstAReferenceBook) {
    enum class At { insideEvent, eventsFinalId, beforeEvent };
    struct Case {
        const char *name;
        int buffered;       // events that arrive before the snapshot's answer
        int snapshotEvent;  // the event the snapshot's id refers to
        At at;              // where in (or before) that event the id lies
        std::set<int> lost; // events that never arrive
        bool gap;           // the book must find a gap and wait for a new snapshot
    };
    const std::vector<Case> cases = {
        {"snapshot inside a buffered event", 4, 2, At::insideEvent, {}, false},
        {"snapshot equal to a buffered event's final id", 4, 2, At::eventsFinalId, {}, false},
        {"snapshot between two buffered events", 4, 2, At::beforeEvent, {}, false},
        {"snapshot at the last buffered event, the rest live", 3, 2, At::eventsFinalId, {}, false},
        {"snapshot inside an event that arrives after it", 2, 3, At::insideEvent, {}, false},
        {"snapshot before any event arrived", 0, 1, At::eventsFinalId, {}, false},
        {"a lost event the snapshot covers", 4, 2, At::eventsFinalId, {1}, false},
        {"a lost live event", 2, 1, At::insideEvent, {4}, true},
        {"a lost event right after the snapshot", 3, 1, At::eventsFinalId, {2}, true},
        {"a snapshot older than the stream", 3, 0, At::eventsFinalId, {0, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        ReferenceExchange exchange(11);
        std::vector<DepthUpdate> events;
        for (int i = 0; i < 8; ++i)
            events.push_back(exchange.event());
        const DepthUpdate &target = events.at(std::size_t(c.snapshotEvent));
        const qint64 id = c.at == At::insideEvent     ? target.firstUpdateId
                          : c.at == At::eventsFinalId ? target.finalUpdateId
                                                      : *target.previousUpdateId + 1;

        SyncedOrderbook book;
        for (int i = 0; i < c.buffered; ++i)
            if (!c.lost.contains(i))
                book.processUpdate(events[std::size_t(i)]);
        book.applySnapshot(exchange.snapshotAt(id));
        for (int i = c.buffered; i < int(events.size()); ++i)
            if (!c.lost.contains(i))
                book.processUpdate(events[std::size_t(i)]);

        EXPECT_EQ(book.synced(), !c.gap);
        EXPECT_EQ(book.needsSnapshot(), c.gap);
        EXPECT_EQ(gapLines(log), c.gap ? 1 : 0);
        if (c.gap) {
            // The resync: a new snapshot of the exchange's book, then the stream goes on.
            book.applySnapshot(exchange.current());
            events.push_back(exchange.event());
            EXPECT_TRUE(book.processUpdate(events.back()));
        }
        EXPECT_TRUE(book.synced());
        EXPECT_EQ(book.lastUpdateId(), events.back().finalUpdateId);
        const DepthSnapshot truth = exchange.current();
        EXPECT_EQ(levelsOf(book.bids()), truth.bids);
        EXPECT_EQ(levelsOf(book.asks()), truth.asks);
    }
}

// Prices and quantities no book can hold never enter it; each kind is told once a minute.
TEST(SyncedOrderbook, BrokenValuesFromTheExchangeNeverEnterTheBook) {
    qint64 clock = 1'700'000'000'000;
    Clock::setForTesting([&] { return clock; });
    testing_support::LogCapture log;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SyncedOrderbook book(QStringLiteral("BTCUSDT"));
    // Far from the book means far from the snapshot's middle, which one broken level cannot move.
    book.applySnapshot(DepthSnapshot{
        100, {{100, 1}, {99, 2}, {98, 1}, {0.001, 5}, {97, -1}}, {{101, 1}, {102, 2}, {1e9, 3}, {103, nan}, {-1, 1}}});
    ASSERT_TRUE(book.synced());
    EXPECT_EQ(levelsOf(book.bids()), (std::vector<std::pair<double, double>>{{100, 1}, {99, 2}, {98, 1}}));
    EXPECT_EQ(levelsOf(book.asks()), (std::vector<std::pair<double, double>>{{101, 1}, {102, 2}}));

    struct Case {
        const char *name;
        PriceLevel level;
        const char *kind;
    };
    const std::vector<Case> cases = {
        {"not a number", {nan, 1}, "a price that is not a finite number"},
        {"infinite price", {inf, 1}, "a price that is not a finite number"},
        {"zero price", {0, 1}, "a price of zero or below"},
        {"negative price", {-100, 1}, "a price of zero or below"},
        {"quantity not a number", {99.5, nan}, "a quantity that is not a finite number"},
        {"negative quantity", {99.5, -2}, "a negative quantity"},
        {"far above", {250, 1}, "a price far outside the book"},
        {"far below", {40, 1}, "a price far outside the book"},
    };
    qint64 id = 100;
    const auto next = [&](PriceLevels bids) {
        const DepthUpdate u = diff(id + 3, id + 5, std::move(bids), {}, id);
        id += 5;
        return u;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rest of the difference still applies, so the stream stays in step.
        EXPECT_TRUE(book.processUpdate(next({c.level, {97.5, 4}})));
        EXPECT_TRUE(book.synced());
        EXPECT_EQ(book.bids().at(97.5), 4);
        EXPECT_EQ(book.bids().size(), 4u);
        EXPECT_EQ(book.asks().size(), 2u);
        EXPECT_EQ(log.lines().filter(QStringLiteral("dropped a depth level from the exchange with ") + c.kind).size(),
                  1);
    }
    EXPECT_EQ(log.lines().filter("BTCUSDT: dropped a depth level").size(), 5) << "one line per kind";
    EXPECT_EQ(log.lines().filter("BTCUSDT: dropped a snapshot level").size(), 4);
    // A level gone far away is no harm.
    EXPECT_TRUE(book.processUpdate(next({{250, 0}})));
    EXPECT_EQ(log.lines().filter("BTCUSDT: dropped a depth level").size(), 5);

    // Within the minute nothing more is told; after it, the next one is, with the count in between.
    book.processUpdate(next({{0, 1}}));
    book.processUpdate(next({{-5, 1}}));
    clock += 60'000;
    book.processUpdate(next({{0, 2}}));
    EXPECT_TRUE(log.contains("BTCUSDT: dropped a depth level from the exchange with a price of zero or below "
                             "(3 more since the last line)"));
    EXPECT_EQ(book.bids().size(), 4u);

    // From the stream's text: "NaN", "inf" and numbers beyond a double are read, then dropped here.
    const auto message = BinanceWsService::parseMessage(
        QStringLiteral(R"({"stream":"btcusdt@depth@100ms","data":{"U":%1,"u":%2,"pu":%3,)"
                       R"("b":[["NaN","1"],["1e999","1"],["99.5","inf"],["98.5","3"]],"a":[["101.5","-1"]]}})")
            .arg(id + 2)
            .arg(id + 4)
            .arg(id));
    const auto *update = std::get_if<DepthUpdate>(&message);
    ASSERT_TRUE(update);
    EXPECT_TRUE(book.processUpdate(*update));
    EXPECT_EQ(levelsOf(book.bids()),
              (std::vector<std::pair<double, double>>{{100, 1}, {99, 2}, {98.5, 3}, {98, 1}, {97.5, 4}}));
    EXPECT_EQ(book.asks().size(), 2u);
    Clock::setForTesting(nullptr);
}
