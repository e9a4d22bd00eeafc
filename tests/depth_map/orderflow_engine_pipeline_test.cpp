#include "core/clock.h"
#include "engine_test_support.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::bookSnapshot;
using depth_map_testing::ExchangeEnvironment;
using depth_map_testing::FakeExchangeSocket;
using depth_map_testing::makeTrade;
using depth_map_testing::ScriptedBook;
using depth_map_testing::tradeFrame;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

constexpr qint64 startMs = 1'700'000'000'000;

// Copied into a plain map, a side can be compared with the scripted book by price and quantity
// alone, whatever order its own container keeps.
std::map<double, double> asMap(const SyncedOrderbook::Bids &bids) {
    return {bids.begin(), bids.end()};
}
std::map<double, double> asMap(const SyncedOrderbook::Asks &asks) {
    return {asks.begin(), asks.end()};
}

int countLines(const LogCapture &log, const QString &text) {
    return int(log.lines().filter(text).size());
}

// Counts the engine's state events.
struct StateEvents {
    int count = 0;
    bool ended = false;
    StreamSubscription subscription;
    // The last callback runs when the stream ends, which lets a test tell a closed stream from a
    // quiet one. The listeners point at this object, so it must not be moved.
    explicit StateEvents(const OrderflowEngine &engine) {
        subscription = engine.stateStream().listen([this](const auto &) { ++count; }, {}, [this] { ended = true; });
    }
};

// Two engines over one client, against a loopback fake of the exchange's socket and REST reads.
class EngineOnFakeExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // The timings are shared by all engines and clients in the process, so they are saved here
        // and put back in TearDown.
        _savedEngineTiming = OrderflowEngine::timing();
        _savedClientTiming = BinanceWsService::timing();
        // In order: the column beat, the step by which the wait grows after each failed try, and
        // the delay before a new run of tries.
        OrderflowEngine::timing() = {20ms, 40ms, 400ms};
        BinanceWsService::timing().reconnectBase = 30ms;
        BinanceWsService::timing().reconnectCap = 60ms;
        Clock::setForTesting([this] { return clockMs; });
        // The addresses of the local servers are in place before the client is created at the end
        // of SetUp.
        _env = std::make_unique<ExchangeEnvironment>(
            QStringList{"FUTURES_WS_BASE_URL=" + socket.base(), "FUTURES_REST_BASE_URL=" + rest.url().toString()});
        // Gaps between requests are measured on a real timer, because the replaced clock stands
        // still.
        elapsed.start();
        rest.setHandler([this](const FakeHttpServer::Request &request) {
            const QString symbol = request.query("symbol");
            requestTimes[symbol].push_back(elapsed.elapsed());
            FakeHttpServer::Reply reply;
            // Failures are used up by whichever symbol asks first, so tests that set this run a
            // single engine.
            if (failuresLeft > 0) {
                --failuresLeft;
                reply = FakeHttpServer::json(503, R"({"code":-1003})");
            } else {
                // The book is written out when the request comes in, and the delay below holds
                // back just the reply. Differences scripted during the delay are therefore newer
                // than the snapshot and reach the engine through the stream alone.
                reply = FakeHttpServer::json(200, symbol == "BTCUSDT" ? btc.snapshotJson() : eth.snapshotJson());
            }
            reply.delayMs = replyDelayMs;
            return reply;
        });
        // The exchange's books before anyone looks.
        btc.diff({{59999.5, 2}, {59999, 3}}, {{60000.5, 1.5}, {60001, 4}});
        eth.diff({{2999.9, 10}}, {{3000.1, 12}});
        client = std::make_unique<BinanceWsService>();
    }
    void TearDown() override {
        // Engines go first because they work on the client, then the client, and after it the
        // environment it ran in. The clock's lambda captures the fixture, so it is removed before
        // the fixture is gone.
        ethEngine.reset();
        btcEngine.reset();
        client.reset();
        _env.reset();
        Clock::setForTesting(nullptr);
        OrderflowEngine::timing() = _savedEngineTiming;
        BinanceWsService::timing() = _savedClientTiming;
    }

    OrderflowEngine &makeBtc() {
        btcEngine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        return *btcEngine;
    }
    void connectClient() {
        client->connect();
        // Waits for both ends: a frame sent before the fake socket has its client would reach
        // nobody.
        ASSERT_TRUE(waitUntil([&] { return client->isConnected() && socket.openClients() == 1; }));
    }
    int requestsFor(const QString &symbol) const {
        // Uses find because operator[] would add an empty entry for a symbol not yet asked for,
        // and cannot be called in a const method.
        const auto it = requestTimes.find(symbol);
        return it == requestTimes.end() ? 0 : int(it->second.size());
    }

    qint64 clockMs = startMs;
    FakeExchangeSocket socket;
    FakeHttpServer rest;
    ScriptedBook btc{QStringLiteral("btcusdt@depth@100ms")};
    ScriptedBook eth{QStringLiteral("ethusdt@depth@100ms"), 500};
    int failuresLeft = 0;
    int replyDelayMs = 0;
    QElapsedTimer elapsed;
    std::map<QString, std::vector<qint64>> requestTimes;
    std::unique_ptr<BinanceWsService> client;
    std::unique_ptr<OrderflowEngine> btcEngine;
    std::unique_ptr<OrderflowEngine> ethEngine;

private:
    OrderflowEngine::Timing _savedEngineTiming;
    BinanceWsService::Timing _savedClientTiming;
    std::unique_ptr<ExchangeEnvironment> _env;
};

} // namespace

TEST_F(EngineOnFakeExchange, TwoEnginesShareOneClientAndEachKeepsItsOwnInstrument) {
    LogCapture log;
    OrderflowEngine &btcE = makeBtc();
    // The filter ignores letter case: the stream's records carry the upper-case symbol.
    ethEngine = std::make_unique<OrderflowEngine>(QStringLiteral("ethusdt"), *client);
    // Started before the client connects, so the sync has to be set off by the connection and not
    // by start() itself.
    btcE.start();
    btcE.start(); // a second start subscribes nothing more
    ethEngine->start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return btcE.isSynced() && ethEngine->isSynced(); }));
    // One snapshot per engine, even though the first engine was started twice.
    EXPECT_EQ(requestsFor("BTCUSDT"), 1);
    EXPECT_EQ(requestsFor("ETHUSDT"), 1);
    EXPECT_TRUE(log.contains("[DEPTHMAP] Syncing BTCUSDT..."));
    EXPECT_TRUE(log.contains("[DEPTHMAP] BTCUSDT synced (2b/2a)"));
    EXPECT_TRUE(log.contains("[DEPTHMAP] BTCUSDT replay→live transition: replayTs=null, now=1700000000000, cols=120"));
    EXPECT_TRUE(log.contains("[DEPTHMAP] BTCUSDT LIVE — depth+trade guards cleared"));

    socket.sendText(btc.diff({{59999.5, 0}}, {{60000.5, 2.5}}));
    socket.sendText(eth.diff({{2999.8, 7}}, {}));
    socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000.5, 0.25, startMs + 1, false));
    socket.sendText(tradeFrame("ethusdt@aggTrade", "ETHUSDT", 3000.1, 1.5, startMs + 2, true));
    socket.sendText(tradeFrame("ethusdt@aggTrade", "ETHUSDT", 3000.2, 0.5, startMs + 3, false));
    ASSERT_TRUE(waitUntil([&] { return ethEngine->trades().size() == 2 && btcE.trades().size() == 1; }));
    // Gives a trade delivered to the wrong engine, or delivered twice, time to show up before the
    // sizes are checked again.
    pump(50);
    EXPECT_EQ(btcE.trades().size(), 1u);
    EXPECT_EQ(btcE.trades().back().price, 60000.5);
    // 1.5 sold and 0.5 bought. The BTCUSDT trade of 0.25 would show here if the symbols were mixed
    // up.
    EXPECT_EQ(ethEngine->cvd(), -1.0);
    EXPECT_EQ(asMap(btcE.orderbook().bids()), btc.bids());
    EXPECT_EQ(asMap(btcE.orderbook().asks()), btc.asks());
    EXPECT_EQ(asMap(ethEngine->orderbook().bids()), eth.bids());
    EXPECT_TRUE(log.contains("[DEPTHMAP] BTCUSDT first live trade: 1700000000001 @ 60000.5"));

    // Columns follow the timer; the best prices follow every difference.
    ASSERT_TRUE(waitUntil([&] { return btcE.columns().size() > 122 && ethEngine->columns().size() > 122; }));
    EXPECT_EQ(btcE.columns().back().levels, (HeatmapLevels{{59999, 3}, {60000.5, 2.5}, {60001, 4}}));
    // The best bid of 59999.5 was removed, so 59999 takes its place. In the other book the new bid
    // of 2999.8 lies below the best one, which stays at 2999.9.
    EXPECT_EQ(btcE.bboHistory().back(), (BboPoint{startMs, 59999, 60000.5}));
    EXPECT_EQ(ethEngine->bboHistory().back(), (BboPoint{startMs, 2999.9, 3000.1}));
}

TEST_F(EngineOnFakeExchange, ATradeBurstOfBothInstrumentsArrivesWholeAndInOrder) {
    OrderflowEngine &btcE = makeBtc();
    ethEngine = std::make_unique<OrderflowEngine>(QStringLiteral("ETHUSDT"), *client);
    btcE.start();
    ethEngine->start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return btcE.isSynced() && ethEngine->isSynced(); }));
    double btcDelta = 0;
    double btcVolume = 0;
    for (int i = 0; i < 600; ++i) {
        const bool sell = i % 3 == 0;
        // Quantities run through 17 sizes, prices through 11 and sides through 3, so a lost or
        // swapped trade is likely to change one of the sums.
        const double quantity = 0.001 * (1 + i % 17);
        btcDelta += sell ? -quantity : quantity;
        btcVolume += quantity;
        socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000 + i % 11, quantity, startMs + i * 7, sell));
        // True for 200 of the 600 rounds; 200 buys of 0.5 give the delta of exactly 100 checked
        // below.
        if (i % 3 == 1)
            socket.sendText(tradeFrame("ethusdt@aggTrade", "ETHUSDT", 3000, 0.5, startMs + i * 7, false));
    }
    ASSERT_TRUE(waitUntil([&] { return btcE.trades().size() == 600 && ethEngine->trades().size() == 200; }));
    for (std::size_t i = 1; i < btcE.trades().size(); ++i)
        ASSERT_LT(btcE.trades()[i - 1].time, btcE.trades()[i].time);
    EXPECT_NEAR(btcE.cvd(), btcDelta, 1e-9);
    double barVolume = 0;
    for (const VolumeBar &bar : btcE.volumeBars())
        barVolume += bar.buyVolume + bar.sellVolume;
    EXPECT_NEAR(barVolume, btcVolume, 1e-9);
    // A bar opens with the first trade at least 1000 ms after the last bar's start: at 0, 1001,
    // 2002, 3003 and 4004 ms. The last trade comes at 4193 ms.
    EXPECT_EQ(btcE.volumeBars().size(), 5u); // 4.2 s of trades
    EXPECT_EQ(ethEngine->cvd(), 100);
    // The clock stands still: at most one insight per engine within the two seconds.
    EXPECT_LE(btcE.insights().size(), 1u);
    EXPECT_LE(ethEngine->insights().size(), 1u);
}

TEST_F(EngineOnFakeExchange, FailedSyncsWaitLongerEachTryThenRetryOnATimer) {
    LogCapture log;
    // The five failures use up one whole run of tries, so the sixth request is the first to be
    // answered with a book.
    failuresLeft = 5;
    OrderflowEngine &engine = makeBtc();
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 5; }));
    EXPECT_FALSE(engine.isSynced());
    // After the fifth failure and its wait the run ends and the timer takes over.
    ASSERT_TRUE(waitUntil([&] { return OrderflowEngineTestProbe{engine}.resyncTimerActive(); }));
    EXPECT_FALSE(OrderflowEngineTestProbe{engine}.isSyncing());
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));

    // Six request times give five gaps, one for each failed try.
    const std::vector<qint64> &t = requestTimes["BTCUSDT"];
    ASSERT_EQ(t.size(), 6u);
    // Waits of n × step after try n (2, 4, 6, 8, 10 s at full length), then the resync delay.
    // Timers may fire a little early, so each gap is checked with a tenth to spare.
    const std::vector<qint64> least = {40, 80, 120, 160, 200 + 400};
    for (std::size_t i = 0; i < least.size(); ++i)
        EXPECT_GE(t[i + 1] - t[i], least[i] * 9 / 10) << "gap after try " << i + 1;
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(countLines(log, QStringLiteral("[DEPTHMAP] sync fail #%1: HTTP 503").arg(n)), 1);
    // One line per run, not per try: five tries in the first run and one in the second.
    EXPECT_EQ(countLines(log, "[DEPTHMAP] Syncing BTCUSDT..."), 2);

    // A successful sync leaves no retry behind: no further snapshot is fetched.
    EXPECT_FALSE(OrderflowEngineTestProbe{engine}.resyncTimerActive());
    // Longer than the 400 ms resync delay, so a retry timer still running would have fetched again
    // by now.
    pump(600);
    EXPECT_EQ(requestsFor("BTCUSDT"), 6);
}

// After five failed tries the next one is the retry timer's, however many differences arrive meanwhile.
TEST_F(EngineOnFakeExchange, AfterFiveFailedTriesTheStreamStartsNoSyncBeforeTheRetryTimer) {
    // Far longer than the test, so the retry can come just from expireResyncTimer() below.
    // TearDown restores the value.
    OrderflowEngine::timing().resyncDelay = std::chrono::hours(1);
    OrderflowEngine &engine = makeBtc();
    OrderflowEngineTestProbe probe{engine};
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // Set after the first sync has used its one request; the next five then fail, which makes six.
    failuresLeft = 5;
    btc.diff({{59997, 9}}, {}); // lost in transit
    // Its ids do not follow on from the last difference the engine saw, and that gap starts the
    // sync run.
    socket.sendText(btc.diff({}, {{60002, 5}}));
    ASSERT_TRUE(waitUntil([&] { return probe.resyncTimerActive(); }));
    EXPECT_EQ(requestsFor("BTCUSDT"), 6);
    for (int i = 0; i < 10; ++i)
        socket.sendText(btc.diff({{59990.0 - i, 1}}, {}));
    // The difference that revealed the gap is kept too: 1 + 10 = 11.
    ASSERT_TRUE(waitUntil([&] { return engine.orderbook().pendingCount() == 11; }));
    // Each of the ten differences is a chance to start a sync wrongly; the pause lets such a
    // request reach the server before the count is checked.
    pump(50);
    EXPECT_EQ(requestsFor("BTCUSDT"), 6);
    EXPECT_FALSE(probe.isSyncing());
    EXPECT_TRUE(probe.resyncTimerActive());

    probe.expireResyncTimer();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    EXPECT_EQ(requestsFor("BTCUSDT"), 7);
    // Includes the bid at 59997 from the lost difference, which the engine can know just from the
    // new snapshot.
    EXPECT_EQ(asMap(engine.orderbook().bids()), btc.bids());
}

TEST_F(EngineOnFakeExchange, AGapInTheStreamResyncsAndTheBookMatchesTheExchange) {
    LogCapture log;
    OrderflowEngine &engine = makeBtc();
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // A difference that follows on normally, so the gap arises in a running stream and not right
    // after the sync.
    socket.sendText(btc.diff({{59998, 1}}, {}));
    btc.diff({{59997, 9}}, {{60000.5, 0}}); // lost in transit
    socket.sendText(btc.diff({}, {{60002, 5}}));
    // Keeps the second snapshot under way long enough for the next two differences to arrive
    // before it.
    replyDelayMs = 150;
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 2; }));
    EXPECT_EQ(countLines(log, "[DEPTHMAP] BTCUSDT depth stream gap: resyncing"), 1);
    // While the snapshot is on its way the book buffers what follows and replays it onto the snapshot.
    socket.sendText(btc.diff({{59999.5, 7}}, {}));
    socket.sendText(btc.diff({}, {{60001, 0}}));
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    pump(30);
    EXPECT_EQ(asMap(engine.orderbook().bids()), btc.bids());
    EXPECT_EQ(asMap(engine.orderbook().asks()), btc.asks());
    // Equal ids show that the buffered differences were replayed to the last one. Equal levels
    // alone could hide a missed update that changed nothing visible.
    EXPECT_EQ(engine.orderbook().lastUpdateId(), btc.lastId());
    // The differences buffered during the fetch follow on from the snapshot, so they must not be
    // taken for another gap.
    EXPECT_EQ(requestsFor("BTCUSDT"), 2);
    EXPECT_EQ(countLines(log, "[DEPTHMAP] BTCUSDT depth stream gap: resyncing"), 1);
}

TEST_F(EngineOnFakeExchange, AFreshSnapshotForASyncedBookKeepsTheDifferencesOfItsFetch) {
    OrderflowEngine &engine = makeBtc();
    OrderflowEngineTestProbe probe{engine};
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // Another sync run of a synced book, as a retry timer would start it.
    replyDelayMs = 200;
    // Calls the run directly, because a book in step with its stream gives the engine no cause to
    // start one.
    probe.runSync();
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 2; }));
    EXPECT_FALSE(engine.isSynced()); // buffering while the snapshot is on its way
    socket.sendText(btc.diff({{59999.5, 0}}, {{60000.5, 8}}));
    socket.sendText(btc.diff({{59998, 2}}, {}));
    ASSERT_TRUE(waitUntil([&] { return engine.orderbook().pendingCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // The 59999.5 bid must be gone: the snapshot still contains it, and its removal is in the
    // buffered differences.
    EXPECT_EQ(asMap(engine.orderbook().bids()), btc.bids());
    EXPECT_EQ(asMap(engine.orderbook().asks()), btc.asks());
    EXPECT_EQ(engine.orderbook().lastUpdateId(), btc.lastId());
}

TEST_F(EngineOnFakeExchange, TheReplayHorizonHoldsBackOldTradesButNotDifferences) {
    OrderflowEngine &engine = makeBtc();
    OrderflowEngineTestProbe probe{engine};
    const qint64 horizon = startMs - 5000;
    probe.addHistoryColumn(HeatmapColumn{horizon, {{59990, 1}, {60010, 1}}, false});
    // Column and horizon are set before start(), as they would be after loading stored history, so
    // they already apply to the first records from the stream.
    probe.setReplayHorizon(horizon);
    replyDelayMs = 400;
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 1; }));
    // The snapshot is taken; these come after it and must not be lost.
    socket.sendText(btc.diff({{59999.5, 0}, {59998.5, 6}}, {}));
    socket.sendText(btc.diff({}, {{60000.5, 9}}));
    socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000, 1, horizon, false));
    socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000, 2, horizon + 1, false));
    // Two trades were sent but one counts: the one at the horizon itself is held back, the one a
    // millisecond later passes. Trades are taken in while the book is still unsynced.
    ASSERT_TRUE(waitUntil([&] { return engine.trades().size() == 1; }));
    EXPECT_EQ(engine.trades().back().time, horizon + 1);
    EXPECT_FALSE(engine.isSynced());
    // Both differences wait in the book. Held back like the old trade, they would leave a gap
    // after the snapshot.
    EXPECT_EQ(engine.orderbook().pendingCount(), 2u);

    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    EXPECT_EQ(asMap(engine.orderbook().bids()), btc.bids());
    EXPECT_EQ(asMap(engine.orderbook().asks()), btc.asks());
    // The sync clears the horizon, and so the older trade sent at the end is accepted.
    EXPECT_FALSE(probe.replayHorizon());
    // History was there: no synthetic columns.
    EXPECT_FALSE(engine.hasSynthetic());
    EXPECT_EQ(engine.syntheticCount(), 0);
    EXPECT_EQ(engine.columns().front().time, horizon);
    // After the sync every trade counts, also one older than the old horizon.
    socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000, 3, horizon - 1, false));
    ASSERT_TRUE(waitUntil([&] { return engine.trades().size() == 2; }));
}

TEST_F(EngineOnFakeExchange, SyntheticColumnsFillTheMinuteBeforeTheFirstSyncUntilSixtySecondsPass) {
    LogCapture log;
    OrderflowEngine &engine = makeBtc();
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // 60 s at one column per 500 ms makes 120. Columns from the timer may already have followed
    // them, hence no exact count.
    ASSERT_GE(engine.columns().size(), 120u);
    EXPECT_TRUE(engine.hasSynthetic());
    EXPECT_EQ(engine.syntheticCount(), 120);
    EXPECT_EQ(engine.syncedAt(), startMs);
    // A reference into the engine's list, valid while no events run. The loop below runs none;
    // after the next waitUntil it must not be used, since the synthetic columns are removed then.
    const HeatmapLevels &shared = engine.columns()[0].levels;
    EXPECT_EQ(shared.size(), 4);
    for (std::size_t k = 0; k < 120; ++k) {
        const HeatmapColumn &c = engine.columns()[k];
        EXPECT_TRUE(c.isSynthetic);
        // The first column lies 60 s before the sync and the last, with k = 119, 500 ms before it,
        // so none falls on the sync time itself.
        EXPECT_EQ(c.time, startMs - 60000 + qint64(k) * 500);
        // All 120 share one copy of the levels instead of holding 120 equal lists.
        EXPECT_TRUE(c.levels.isSharedWith(shared)) << k;
    }
    // The estimate ignores that sharing and counts four levels for every column: 120 columns alone
    // give 120 * 144 / 1024 = 16.
    EXPECT_EQ(engine.estimatedMemoryKb(), qint64(engine.columns().size()) * (4 * 24 + 48) / 1024);

    // Exactly 60 s is not more than 60: they stay.
    clockMs = startMs + 60000;
    // The age is checked when a column is taken, so the test waits for a column with the new time
    // before it looks.
    ASSERT_TRUE(waitUntil([&] { return engine.columns().back().time == startMs + 60000; }));
    EXPECT_TRUE(engine.hasSynthetic());
    EXPECT_EQ(engine.recordingDurationSec(), 60);

    clockMs = startMs + 61000;
    ASSERT_TRUE(waitUntil([&] { return engine.columns().back().time == startMs + 61000; }));
    EXPECT_FALSE(engine.hasSynthetic());
    EXPECT_EQ(engine.syntheticCount(), 0);
    EXPECT_EQ(engine.recordingDurationSec(), 61);
    for (const HeatmapColumn &c : engine.columns())
        ASSERT_FALSE(c.isSynthetic);
    // Later beats find nothing left to remove and must not log it again.
    EXPECT_EQ(countLines(log, "[DEPTHMAP] BTCUSDT synthetic columns purged"), 1);
    EXPECT_EQ(countLines(log, "[DEPTHMAP] BTCUSDT bootstrap: 120 synthetic columns"), 1);
}

TEST_F(EngineOnFakeExchange, ALostConnectionResetsTheBookWithOneEventAndTheNextSyncRestartsTheRecording) {
    // At the short interval used by the fixture, column beats would send state events of their own
    // and spoil the count of 1.
    OrderflowEngine::timing().columnInterval = 1h; // only the pipeline's own events
    OrderflowEngine &engine = makeBtc();
    engine.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // Lets events left over from the first sync go out before counting begins.
    pump(30);
    const std::size_t columns = engine.columns().size();
    StateEvents events(engine);

    // Moved before the connection drops, so the new sync's time can be told from the first one.
    clockMs = startMs + 90000;
    replyDelayMs = 300;
    socket.dropClients();
    // Counted until the new sync's snapshot is asked for: its own event comes with the answer.
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 2; }));
    pump(30);
    EXPECT_EQ(events.count, 1);
    EXPECT_FALSE(engine.isSynced());
    EXPECT_TRUE(engine.orderbook().bids().empty());
    EXPECT_EQ(engine.columns().size(), columns); // what was recorded stays

    ASSERT_TRUE(waitUntil([&] { return engine.isSynced(); }));
    // The recording time counts from the latest sync, so it is back at 0 although the earlier
    // columns are still listed.
    EXPECT_EQ(engine.syncedAt(), startMs + 90000);
    EXPECT_EQ(engine.recordingDurationSec(), 0);
    EXPECT_EQ(asMap(engine.orderbook().bids()), btc.bids());
}

TEST_F(EngineOnFakeExchange, AnEngineDisposedOrDestroyedDuringTheFetchAppliesNothing) {
    LogCapture log;
    // Both snapshots must still be on their way when the engines go; the 400 ms pump below then
    // outlasts their arrival.
    replyDelayMs = 200;
    OrderflowEngine &engine = makeBtc();
    ethEngine = std::make_unique<OrderflowEngine>(QStringLiteral("ETHUSDT"), *client);
    engine.start();
    ethEngine->start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return requestsFor("BTCUSDT") == 1 && requestsFor("ETHUSDT") == 1; }));
    StateEvents events(engine);
    // Two ways to end: this engine is closed but still exists and can be inspected, while the
    // other is destroyed, so a late reply must not touch it.
    engine.dispose();
    ethEngine.reset(); // gone with its screen while the snapshot is in flight
    socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000, 1, startMs, false));
    pump(400);

    EXPECT_FALSE(engine.isSynced());
    EXPECT_TRUE(engine.orderbook().bids().empty());
    // Not even synthetic columns, since these come with a completed sync.
    EXPECT_TRUE(engine.columns().empty());
    EXPECT_TRUE(engine.trades().empty());
    EXPECT_FALSE(OrderflowEngineTestProbe{engine}.resyncTimerActive());
    EXPECT_FALSE(OrderflowEngineTestProbe{engine}.columnTimerActive());
    EXPECT_EQ(events.count, 0);
    EXPECT_TRUE(events.ended);
    EXPECT_FALSE(log.contains("synced ("));
    // A reply that arrives after the end is neither a success nor a failure, so it must not start
    // the retry timer either.
    EXPECT_FALSE(log.contains("sync fail"));
}

TEST(OrderflowEngineLifecycle, StartOnceDisposeOnceAndSilenceAfterwards) {
    Clock::setForTesting([] { return startMs; });
    const OrderflowEngine::Timing saved = OrderflowEngine::timing();
    OrderflowEngine::timing().columnInterval = 1h; // columns only when the test takes them
    LogCapture log;
    BinanceWsService client;
    OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
    OrderflowEngineTestProbe probe{engine};
    {
        // The second listener joins an open stream and logs nothing. At the end of the block both
        // subscriptions go, and the last one logs the cancel.
        StateEvents first(engine);
        StateEvents second(engine);
    }
    // One line per first listener and per last one gone.
    EXPECT_EQ(countLines(log, "[STREAM] BTCUSDT stateStream opened listeners=1"), 1);
    EXPECT_EQ(countLines(log, "[STREAM] BTCUSDT stateStream cancel listeners=0"), 1);

    StateEvents events(engine);
    engine.start();
    engine.start();
    EXPECT_TRUE(probe.columnTimerActive());
    probe.book().applySnapshot(bookSnapshot(3, 3));
    probe.snapshot();
    // One column gives one event. Waiting for it here keeps it from being counted after dispose().
    ASSERT_TRUE(waitUntil([&] { return events.count == 1; }));

    engine.dispose();
    engine.dispose();
    EXPECT_EQ(countLines(log, "[STREAM] BTCUSDT stateStream closing listeners=1"), 1);
    EXPECT_FALSE(probe.columnTimerActive());
    // Each of these calls would change something on a live engine: add a column, add a trade, or
    // rebuild for 60 s. The checks below expect the state from before dispose().
    probe.snapshot();
    probe.trade(makeTrade(60000, 1, startMs));
    engine.setCandleInterval(60s);
    ASSERT_TRUE(waitUntil([&] { return events.ended; }));
    pump(30);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(engine.columns().size(), 1u);
    EXPECT_TRUE(engine.trades().empty());
    // Still the default, so the call on the closed engine did not even store the new interval.
    EXPECT_EQ(engine.candleInterval(), 5s);
    // This test has no fixture, so it puts back the shared timing and clock itself; otherwise
    // later tests would run with hourly columns and a frozen clock.
    OrderflowEngine::timing() = saved;
    Clock::setForTesting(nullptr);
}
