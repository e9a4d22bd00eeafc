// The engine's history loads: the stored history on scripted batches (initial batch, book seed,
// replay horizon, the background loops and their stops, progress, trimming), the exchange's four
// hours merged in over a loopback fake of its REST reads, and disposal during every wait.
#include "core/clock.h"
#include "engine_test_support.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "fake_trade_tape.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::ExchangeEnvironment;
using depth_map_testing::makeTrade;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr qint64 nowMs = 1'700'000'000'000;
constexpr qint64 hourMs = 60 * 60 * 1000;

// What a scripted store answers, batch by batch: rows, or an error (a malformed row).
template <typename T> struct Script {
    std::deque<std::variant<std::vector<T>, QString>> batches;
    std::vector<std::optional<qint64>> cursors;
};

struct ScriptedHistory {
    Script<OrderbookSnapshot> snapshots;
    Script<AggTrade> trades;
    int fetches = 0;     // over both kinds, in the order asked
    int holdAtFetch = 0; // that fetch waits until `released`
    bool holding = false;
    bool released = false;
    std::function<void()> onFetch; // runs as each fetch is asked for
};

class ScriptedReader final : public OrderflowHistoryReader {
public:
    explicit ScriptedReader(std::shared_ptr<ScriptedHistory> history) : _history(std::move(history)) {}

    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString, std::optional<qint64> beforeMs) override {
        return next(_history, &ScriptedHistory::snapshots, beforeMs);
    }
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString, std::optional<qint64> beforeMs) override {
        return next(_history, &ScriptedHistory::trades, beforeMs);
    }

private:
    template <typename T>
    static QCoro::Task<std::vector<T>> next(std::shared_ptr<ScriptedHistory> h, Script<T> ScriptedHistory::*member,
                                            std::optional<qint64> beforeMs) {
        Script<T> &script = h.get()->*member;
        script.cursors.push_back(beforeMs);
        if (h->onFetch)
            h->onFetch();
        if (++h->fetches == h->holdAtFetch) {
            h->holding = true;
            while (!h->released)
                co_await QCoro::sleepFor(2ms);
            h->holding = false;
        }
        if (script.batches.empty())
            co_return std::vector<T>{};
        auto batch = std::move(script.batches.front());
        script.batches.pop_front();
        if (const QString *error = std::get_if<QString>(&batch))
            throw std::runtime_error(error->toStdString());
        co_return std::get<std::vector<T>>(std::move(batch));
    }

    std::shared_ptr<ScriptedHistory> _history;
};

// `count` snapshots, newest first, `spacing` ms apart, with `perSide` levels around 60000.
std::vector<OrderbookSnapshot> snaps(int count, qint64 newest, qint64 spacing = 100, int perSide = 60,
                                     double quantity = 1) {
    std::vector<OrderbookSnapshot> out;
    for (int i = 0; i < count; ++i) {
        OrderbookSnapshot s;
        s.time = newest - i * spacing;
        for (int k = 0; k < perSide; ++k) {
            s.bids.emplace_back(59999.5 - k * 0.5, quantity);
            s.asks.emplace_back(60000.5 + k * 0.5, quantity);
        }
        s.midPrice = perSide > 0 ? 60000 : 0;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<AggTrade> trades(int count, qint64 newest, qint64 spacing = 10) {
    std::vector<AggTrade> out;
    for (int i = 0; i < count; ++i)
        out.push_back(makeTrade(60000 + i % 7, 0.1, newest - i * spacing, i % 2 == 0));
    return out;
}

template <typename T> void addBatches(Script<T> &script, int n, const std::function<std::vector<T>(int)> &batch) {
    for (int i = 0; i < n; ++i)
        script.batches.emplace_back(batch(i));
}

// Counts state events; they reach listeners on a later turn of the event loop.
struct StateEvents {
    int count = 0;
    StreamSubscription subscription;
    explicit StateEvents(const OrderflowEngine &engine) {
        subscription = engine.stateStream().listen([this](const auto &) { ++count; });
    }
};

class EngineHistory : public ::testing::Test {
protected:
    void SetUp() override {
        _savedTiming = OrderflowEngine::timing();
        OrderflowEngine::timing().backgroundPause = 1ms;
        Clock::setForTesting([this] { return clockMs; });
        _env = std::make_unique<ExchangeEnvironment>(QStringList{"FUTURES_REST_BASE_URL=" + rest.url().toString()});
        rest.setHandler([this](const FakeHttpServer::Request &r) { return exchange(r); });
        client = std::make_unique<BinanceWsService>();
        engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        engine->setHistoryReaderFactory([h = history] { return std::make_shared<ScriptedReader>(h); });
    }
    void TearDown() override {
        history->released = true;
        engine.reset();
        client.reset();
        pump(20);
        _env.reset();
        Clock::setForTesting(nullptr);
        OrderflowEngine::timing() = _savedTiming;
    }

    // Runs the stored load to its end, background included.
    void loadStored() {
        runTask(engine->loadFromSupabase());
        ASSERT_TRUE(waitUntil([&] { return !engine->isLoadingHistory(); }, 20000));
    }

    // The exchange's REST reads: klines, and the trades of `exchangeTrades` from startTime on, by pages.
    FakeHttpServer::Reply exchange(const FakeHttpServer::Request &r) {
        FakeHttpServer::Reply reply;
        if (r.path() == "/fapi/v1/klines") {
            QJsonArray rows;
            for (int i = 0; i < klineCount; ++i) {
                const double open = double(nowMs - (klineCount - i) * 60000);
                rows.append(QJsonArray{open, "60000", "60010", "59990", "60005", "12.5", open + 59999, "0", 10, "6"});
            }
            reply = klinesFail ? FakeHttpServer::json(500, "{}") : FakeHttpServer::jsonValue(200, rows);
            reply.delayMs = klinesDelayMs;
        } else if (r.path() == "/fapi/v1/aggTrades") {
            if (tradesStatus != 200)
                return FakeHttpServer::json(tradesStatus, R"({"code":-1000,"msg":"An unknown error occurred."})");
            depth_map_testing::FakeTradeTape tape;
            tape.trades = exchangeTrades;
            std::stable_sort(tape.trades.begin(), tape.trades.end(),
                             [](const auto &a, const auto &b) { return a.time < b.time; });
            reply = tape.answer(r);
            reply.drop = tradesFail;
            reply.delayMs = tradesDelayMs;
            clockMs += clockStepOnTrades;
        } else {
            reply = FakeHttpServer::json(404, "{}");
        }
        return reply;
    }

    OrderflowEngineTestProbe probe() { return OrderflowEngineTestProbe{*engine}; }

    qint64 clockMs = nowMs;
    std::shared_ptr<ScriptedHistory> history = std::make_shared<ScriptedHistory>();
    FakeHttpServer rest;
    int klineCount = 3;
    bool klinesFail = false;
    bool tradesFail = false;
    int tradesStatus = 200;
    int klinesDelayMs = 0;
    int tradesDelayMs = 0;
    qint64 clockStepOnTrades = 0;
    std::vector<AggTrade> exchangeTrades;
    std::unique_ptr<BinanceWsService> client;
    std::unique_ptr<OrderflowEngine> engine;

private:
    OrderflowEngine::Timing _savedTiming;
    std::unique_ptr<ExchangeEnvironment> _env;
};

} // namespace

TEST_F(EngineHistory, StoredLoadOutcomes) {
    const qint64 t0 = nowMs - 1000;
    const struct {
        const char *name;
        std::function<void(ScriptedHistory &)> script;
        std::size_t columns, bbo, trades;
        std::optional<qint64> horizon;
        std::size_t snapshotFetches, tradeFetches;
        double progress;
        const char *logLine;
    } cases[] = {
        {"nothing stored", [](ScriptedHistory &) {}, 0, 0, 0, std::nullopt, 1, 1, 0, "BTCUSDT no data from Supabase"},
        {"snapshots only", [&](ScriptedHistory &h) { h.snapshots.batches.emplace_back(snaps(10, t0)); }, 10, 10, 0, t0,
         2, 1, 1, "bg-snap #1: empty → done"},
        {"trades only", [&](ScriptedHistory &h) { h.trades.batches.emplace_back(trades(5, t0)); }, 0, 0, 5, t0, 1, 2, 1,
         "bg-trade #1: empty → done"},
        {"the newest trade is later than the newest column",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(snaps(3, t0));
             h.trades.batches.emplace_back(trades(2, t0 + 50));
         },
         3, 3, 2, t0 + 50, 2, 2, 1, "LOAD COMPLETE: 3 cols"},
        {"an empty side and all-zero levels",
         [&](ScriptedHistory &h) {
             auto batch = snaps(1, t0);
             auto emptySide = snaps(1, t0 - 100);
             emptySide[0].asks.clear();
             emptySide[0].midPrice = 0;
             auto zero = snaps(1, t0 - 200, 100, 60, 0);
             batch.push_back(emptySide[0]);
             batch.push_back(zero[0]);
             h.snapshots.batches.emplace_back(batch);
         },
         1, 2, 0, t0, 2, 1, 1, "batch append: raw=60b+60a → 100 levels/col, 1 cols, mid=60000.0"},
        {"20 batches below the target",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(snaps(300, t0));
             addBatches<OrderbookSnapshot>(h.snapshots, 25, [&](int i) { return snaps(300, t0 - 30000 * (i + 1)); });
         },
         6300, 6300, 0, t0, 21, 1, 1, "bg-snap #20: batch=300, total=6300"},
        {"the target stops the loop",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(snaps(500, t0));
             addBatches<OrderbookSnapshot>(h.snapshots, 20, [&](int i) { return snaps(500, t0 - 50000 * (i + 1)); });
         },
         7000, 7000, 0, t0, 14, 1, 1, "bg-snap: target 7000 reached"},
        {"trades full yet fetched to 10,000",
         [&](ScriptedHistory &h) {
             h.trades.batches.emplace_back(trades(1000, t0));
             addBatches<AggTrade>(h.trades, 20, [&](int i) { return trades(1000, t0 - 10000 * (i + 1)); });
         },
         0, 0, 5000, t0, 1, 10, 1, "bg-trade #9: batch=1000, total=10000"},
        {"a stuck cursor keeps its batch",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(snaps(5, t0));
             h.snapshots.batches.emplace_back(snaps(5, t0));
             h.trades.batches.emplace_back(trades(3, t0));
             h.trades.batches.emplace_back(trades(3, t0));
         },
         10, 10, 6, t0, 2, 2, 1, "bg-trade #1: cursor stuck, forcing break"},
        {"a malformed background batch",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(snaps(5, t0));
             h.snapshots.batches.emplace_back(QStringLiteral("malformed row: \"timestamp\" is not a number"));
         },
         5, 5, 0, t0, 2, 1, 0, "BTCUSDT background load error: malformed row"},
        {"a malformed initial batch",
         [&](ScriptedHistory &h) {
             h.snapshots.batches.emplace_back(QStringLiteral("malformed row: \"bids\""));
             h.trades.batches.emplace_back(trades(3, t0));
         },
         0, 0, 0, std::nullopt, 1, 1, 0, "BTCUSDT initial load error: malformed row"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *history = ScriptedHistory{};
        engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        engine->setHistoryReaderFactory([h = history] { return std::make_shared<ScriptedReader>(h); });
        c.script(*history);
        LogCapture log;
        loadStored();
        EXPECT_EQ(engine->columns().size(), c.columns);
        EXPECT_EQ(engine->bboHistory().size(), c.bbo);
        EXPECT_EQ(engine->trades().size(), c.trades);
        EXPECT_EQ(probe().replayHorizon(), c.horizon);
        EXPECT_EQ(history->snapshots.cursors.size(), c.snapshotFetches);
        EXPECT_EQ(history->trades.cursors.size(), c.tradeFetches);
        EXPECT_DOUBLE_EQ(engine->historyProgress(), c.progress);
        EXPECT_FALSE(engine->isLoadingHistory());
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        if (QString(c.name).contains("stuck"))
            continue; // the batch that did not move the cursor stays where it was inserted
        for (std::size_t i = 1; i < engine->columns().size(); ++i)
            ASSERT_LE(engine->columns()[i - 1].time, engine->columns()[i].time) << "columns oldest first";
        for (std::size_t i = 1; i < engine->trades().size(); ++i)
            ASSERT_LE(engine->trades()[i - 1].time, engine->trades()[i].time) << "trades oldest first";
    }
}

TEST_F(EngineHistory, SeedsTheBookWalksTheCursorsBackAndKeepsTheNewestTrades) {
    const qint64 t0 = nowMs - 1000;
    history->snapshots.batches.emplace_back(snaps(3, t0));       // t0 .. t0-200
    history->snapshots.batches.emplace_back(snaps(3, t0 - 300)); // t0-300 .. t0-500
    history->trades.batches.emplace_back(trades(4000, t0));
    history->trades.batches.emplace_back(trades(1000, t0 - 40000));
    history->trades.batches.emplace_back(trades(1000, t0 - 50000));
    LogCapture log;
    loadStored();

    // The newest snapshot's first 50 levels per side, not synced: the live sync still has to come.
    EXPECT_EQ(engine->orderbook().bids().size(), 50u);
    EXPECT_EQ(engine->orderbook().asks().size(), 50u);
    EXPECT_FALSE(engine->isSynced());
    EXPECT_DOUBLE_EQ(engine->orderbook().bestBid(), 59999.5);
    EXPECT_TRUE(log.contains("[DEPTHMAP] BTCUSDT OB seeded: 60b→50, 60a→50, mid=60000.00"));
    EXPECT_EQ(engine->columns().front().levels.size(), 100u);

    EXPECT_EQ(history->snapshots.cursors, (std::vector<std::optional<qint64>>{std::nullopt, t0 - 200, t0 - 500}));
    EXPECT_EQ(history->trades.cursors,
              (std::vector<std::optional<qint64>>{std::nullopt, t0 - 39990, t0 - 49990, t0 - 59990}));
    // 4000 + 1000 fill the list; the third batch is fetched and dropped.
    ASSERT_EQ(engine->trades().size(), 5000u);
    EXPECT_EQ(engine->trades().front().time, t0 - 49990);
    EXPECT_EQ(engine->trades().back().time, t0);
    ASSERT_EQ(engine->priceHistory().size(), 5000u);
    EXPECT_EQ(engine->priceHistory().front().time, t0 - 49990);
    EXPECT_EQ(engine->cvdHistory().size(), 5000u) << "rebuilt from the kept trades";
    EXPECT_EQ(probe().replayHorizon(), t0);
    EXPECT_TRUE(engine->insights().empty()) << "history is not analysed";
}

TEST_F(EngineHistory, ProgressRisesWithSnapshotsOnlyAndColumnsAreTrimmedAtTheEnd) {
    const qint64 t0 = nowMs - 1000;
    history->snapshots.batches.emplace_back(snaps(500, t0));
    addBatches<OrderbookSnapshot>(history->snapshots, 20, [&](int i) { return snaps(500, t0 - 50000 * (i + 1)); });
    history->trades.batches.emplace_back(trades(10, t0));
    history->trades.batches.emplace_back(trades(10, t0 - 1000));
    // Read as each batch is asked for, so each value is what the previous batch left.
    std::vector<double> progress;
    history->onFetch = [&] {
        progress.push_back(engine->historyProgress());
    };
    loadStored();
    std::vector<double> expected{0, 0, 0.15};
    for (int total = 1000; total <= 6500; total += 500)
        expected.push_back(total / 7000.0);
    expected.insert(expected.end(), {0.95, 0.95}); // the trade loop moves no progress
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(progress[i], expected[i]) << "fetch " << i;
    EXPECT_DOUBLE_EQ(engine->historyProgress(), 1);

    // More than 36,000 columns after the background load: the newest 36,000 stay.
    *history = ScriptedHistory{};
    engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
    engine->setHistoryReaderFactory([h = history] { return std::make_shared<ScriptedReader>(h); });
    const qint64 recorded = t0 - 10 * hourMs;
    for (int i = 0; i < 35500; ++i)
        probe().addHistoryColumn(HeatmapColumn{recorded + i * 100, {HeatmapLevel{60000, 1}}, false});
    history->snapshots.batches.emplace_back(snaps(500, t0));
    history->snapshots.batches.emplace_back(snaps(500, recorded - 1));
    loadStored();
    // 36,500 before the end of the load; the prepended batch, the oldest, goes.
    EXPECT_EQ(engine->columns().size(), 36000u);
    EXPECT_EQ(engine->columns().front().time, recorded);
    EXPECT_EQ(engine->columns().back().time, t0);
    EXPECT_EQ(engine->bboHistory().size(), 1000u) << "under its cap";
}

TEST_F(EngineHistory, DisposingDuringAnyStoredWaitStopsWithoutFurtherEvents) {
    const qint64 t0 = nowMs - 1000;
    const struct {
        const char *name;
        int holdAtFetch; // 0: the wait is a pause between batches
        int pauseAfterFetch;
    } cases[] = {{"the initial pair", 1, 0},
                 {"a background snapshot batch", 3, 0},
                 {"the pause after a snapshot batch", 0, 3},
                 {"a background trade batch", 5, 0},
                 {"the pause after a trade batch", 0, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *history = ScriptedHistory{};
        engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        engine->setHistoryReaderFactory([h = history] { return std::make_shared<ScriptedReader>(h); });
        history->holdAtFetch = c.holdAtFetch;
        OrderflowEngine::timing().backgroundPause = c.pauseAfterFetch ? 600ms : 1ms;
        history->snapshots.batches.emplace_back(snaps(5, t0));
        history->snapshots.batches.emplace_back(snaps(5, t0 - 500));
        history->trades.batches.emplace_back(trades(5, t0));
        history->trades.batches.emplace_back(trades(5, t0 - 50));
        StateEvents events(*engine);
        LogCapture log;
        QCoro::Task<> load = engine->loadFromSupabase();
        if (c.holdAtFetch)
            ASSERT_TRUE(waitUntil([&] { return history->holding; }));
        else
            ASSERT_TRUE(waitUntil([&] { return history->fetches == c.pauseAfterFetch; }));
        pump(50); // events reach listeners on the next turns of the loop
        const int eventsBefore = events.count;
        const int fetchesBefore = history->fetches;
        const std::size_t columnsBefore = engine->columns().size();
        engine->dispose();
        history->released = true;
        ASSERT_TRUE(waitUntil([&] { return load.isReady(); }));
        pump(800);
        EXPECT_EQ(events.count, eventsBefore);
        EXPECT_EQ(history->fetches, fetchesBefore);
        EXPECT_EQ(engine->columns().size(), columnsBefore);
        EXPECT_FALSE(log.contains("LOAD COMPLETE"));
        EXPECT_FALSE(log.contains("error"));
    }

    // The engine destroyed with its screen while a batch is on its way.
    *history = ScriptedHistory{};
    engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
    engine->setHistoryReaderFactory([h = history] { return std::make_shared<ScriptedReader>(h); });
    history->holdAtFetch = 3;
    history->snapshots.batches.emplace_back(snaps(5, t0));
    history->snapshots.batches.emplace_back(snaps(5, t0 - 500));
    runTask(engine->loadFromSupabase());
    ASSERT_TRUE(waitUntil([&] { return history->holding; }));
    engine.reset();
    history->released = true;
    pump(100);
    EXPECT_EQ(history->fetches, 3);
}

TEST_F(EngineHistory, ExchangeHistoryReplacesTheLastFourHoursOfStoredTrades) {
    // The exchange's trades replace the stored ones from the exchange's first trade on; that first
    // trade repeats a stored one, which stays once.
    clockStepOnTrades = 5000;
    const qint64 cutOff = nowMs + 5000 - 4 * hourMs;
    const AggTrade old = makeTrade(59000, 1, nowMs - 5 * hourMs);
    const AggTrade kept = makeTrade(59500, 0.5, cutOff - 1, true);
    const AggTrade atCutOff = makeTrade(59600, 0.5, cutOff);
    const AggTrade recent = makeTrade(59700, 0.5, nowMs - 1000);
    for (const AggTrade &t : {old, kept, atCutOff, recent})
        probe().addHistoryTrade(t);
    AggTrade otherSide = kept;
    otherSide.isBuyerMaker = false;
    const AggTrade fresh = makeTrade(60000, 2, nowMs - hourMs);
    exchangeTrades = {kept, otherSide, makeTrade(59650, 0.5, cutOff + 10), fresh, fresh};
    StateEvents events(*engine);
    LogCapture log;
    runTask(engine->loadHistory());
    pump(50);

    std::vector<AggTrade> expected{old, kept, otherSide, makeTrade(59650, 0.5, cutOff + 10), fresh};
    ASSERT_EQ(engine->trades().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine->trades()[i], expected[i]) << i;
    EXPECT_EQ(engine->priceHistory().size(), expected.size());
    EXPECT_EQ(engine->priceHistory().back(), (PricePoint{fresh.time, fresh.price}));
    EXPECT_EQ(probe().aggregator().klines1m().size(), 3u);
    EXPECT_EQ(events.count, 1);
    EXPECT_TRUE(log.contains("[CANDLES] BTCUSDT loading history (tf=5000ms, minutes=240)..."));
    EXPECT_TRUE(log.contains("[CANDLES] BTCUSDT klines loaded: 1m=3"));
    EXPECT_TRUE(log.contains("[HISTORY] BTCUSDT last 240m trades merged: count=5 first="));

    // At most 5,000 remain, the newest. The tape's ids run in time order, as the exchange's do, and
    // only the newest five pages are asked for: 4,998 of the 6,000 and fresh twice.
    clockStepOnTrades = 0;
    clockMs = nowMs;
    exchangeTrades = {kept, otherSide, makeTrade(59650, 0.5, cutOff + 10)};
    for (int i = 0; i < 6000; ++i)
        exchangeTrades.push_back(makeTrade(60000, 0.01, cutOff + 100 + i));
    exchangeTrades.push_back(fresh);
    exchangeTrades.push_back(fresh);
    runTask(engine->loadHistory());
    ASSERT_EQ(engine->trades().size(), 5000u);
    // What the engine held from before the first fetched trade stays under it; of old, kept,
    // otherSide and cutOff + 10 only the newest is left within the cap.
    EXPECT_EQ(engine->trades().front().time, cutOff + 10);
    EXPECT_EQ(engine->trades()[1].time, cutOff + 100 + 1002);
    EXPECT_EQ(engine->trades().back().time, fresh.time);
}

TEST_F(EngineHistory, ExchangeHistoryFailures) {
    probe().addHistoryTrade(makeTrade(59000, 1, nowMs - 1000));
    exchangeTrades = {makeTrade(60000, 2, nowMs - hourMs)};
    {
        // Without klines the trades still merge.
        klinesFail = true;
        StateEvents events(*engine);
        LogCapture log;
        runTask(engine->loadHistory());
        pump(50);
        EXPECT_EQ(events.count, 1);
        EXPECT_TRUE(log.contains("klines loaded: 1m=0"));
        ASSERT_EQ(engine->trades().size(), 1u);
        EXPECT_EQ(engine->trades().front().time, nowMs - hourMs);
    }
    {
        // A failing trade fetch changes nothing more and sends no event; the klines stay for the next rebuild.
        klinesFail = false;
        tradesFail = true;
        StateEvents events(*engine);
        LogCapture log;
        runTask(engine->loadHistory());
        pump(50);
        EXPECT_EQ(events.count, 0);
        EXPECT_TRUE(log.contains("[CANDLES] BTCUSDT history load failed: "));
        EXPECT_EQ(probe().aggregator().klines1m().size(), 3u);
        EXPECT_EQ(engine->trades().size(), 1u);
    }
}

// Only a whole answer replaces stored trades, and only from its first trade on: a refusal, a broken
// page or an empty answer leaves them as they are.
TEST_F(EngineHistory, ExchangeTradesReplaceStoredOnesOnlyWhenTheyArriveWhole) {
    struct Case {
        const char *name;
        int status;
        bool drop;
        std::vector<AggTrade> exchange;
        std::vector<qint64> expectedTimes;
    };
    const std::vector<AggTrade> stored = {makeTrade(59000, 1, nowMs - 3 * hourMs), makeTrade(59100, 1, nowMs - hourMs),
                                          makeTrade(59200, 1, nowMs - 60000)};
    const std::vector<qint64> storedTimes = {nowMs - 3 * hourMs, nowMs - hourMs, nowMs - 60000};
    const std::vector<AggTrade> recent = {makeTrade(60000, 2, nowMs - 2 * hourMs), makeTrade(60001, 2, nowMs - 1000)};
    const std::vector<Case> cases = {
        {"empty answer", 200, false, {}, storedTimes},
        {"refused", 400, false, recent, storedTimes},
        {"broken answer", 200, true, recent, storedTimes},
        // The stored trade before the exchange's first stays: no hole before it.
        {"whole answer", 200, false, recent, {nowMs - 3 * hourMs, nowMs - 2 * hourMs, nowMs - 1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        for (const AggTrade &t : stored)
            probe().addHistoryTrade(t);
        tradesStatus = c.status;
        tradesFail = c.drop;
        exchangeTrades = c.exchange;
        runTask(engine->loadHistory());
        std::vector<qint64> times;
        for (const AggTrade &t : engine->trades())
            times.push_back(t.time);
        EXPECT_EQ(times, c.expectedTimes);
        EXPECT_EQ(engine->priceHistory().size(), c.expectedTimes.size());
    }
}

TEST_F(EngineHistory, DisposingDuringAnExchangeWaitStopsSilently) {
    probe().addHistoryTrade(makeTrade(59000, 1, nowMs - 1000));
    exchangeTrades = {makeTrade(60000, 2, nowMs - hourMs)};
    for (const char *wait : {"/fapi/v1/klines", "/fapi/v1/aggTrades"}) {
        SCOPED_TRACE(wait);
        const bool klinesWait = QString(wait).contains("klines");
        klinesDelayMs = klinesWait ? 400 : 0;
        tradesDelayMs = klinesWait ? 0 : 400;
        const int before = rest.countRequests(wait);
        StateEvents events(*engine);
        LogCapture log;
        QCoro::Task<> load = engine->loadHistory();
        ASSERT_TRUE(waitUntil([&] { return rest.countRequests(wait) > before; }));
        engine->dispose();
        ASSERT_TRUE(waitUntil([&] { return load.isReady(); }));
        pump(50);
        EXPECT_EQ(events.count, 0);
        EXPECT_EQ(engine->trades().size(), 1u);
        EXPECT_FALSE(log.contains("failed"));
        engine = std::make_unique<OrderflowEngine>(QStringLiteral("BTCUSDT"), *client);
        probe().addHistoryTrade(makeTrade(59000, 1, nowMs - 1000));
    }
}
