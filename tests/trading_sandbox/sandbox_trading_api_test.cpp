// The simulated broker against a scripted quotes source: its numbers, market and pending orders,
// closes, ids, what it announces and stores, the restored state, and the candle histories it
// fetches or simulates (fake history endpoints on 127.0.0.1).

#include "fake_http_server.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/account_math.h"
#include "services/trading_sandbox/history_sources.h"
#include "services/trading_sandbox/sandbox_trading_api.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <map>
#include <memory>

using namespace trading_sandbox;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr qint64 kNow = 1741169840000; // 2025-03-05 10:17:20 UTC

// Quotes on demand, handed to the broker at once as the real source's stream would.
class ScriptedSource final : public MarketDataSource {
public:
    QStringList getAvailableSymbols() const override { return symbol_catalogue::symbols(); }
    StreamSubscription subscribeTicks(const QString &symbol, std::function<void(const PriceTick &)> onTick) override {
        listeners[symbol] = std::move(onTick);
        return StreamSubscription([this, symbol] { listeners.erase(symbol); });
    }
    void dispose() override { disposed = true; }

    void quote(const QString &symbol, double bid, double ask) {
        if (const auto found = listeners.find(symbol); found != listeners.end())
            found->second(PriceTick{symbol, bid, ask, sandbox_json::localNow()});
    }

    std::map<QString, std::function<void(const PriceTick &)>> listeners;
    bool disposed = false;
};

// Every event of one stream, in order.
template <typename T> struct Recorder {
    explicit Recorder(const Stream<T> &stream)
        : subscription(stream.listen([this](const T &v) { events.push_back(v); })) {}
    std::vector<T> events;
    StreamSubscription subscription;
};

class SandboxTradingApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnvLoader::setAllowLoopbackBackend(true);
        Clock::setForTesting([this] { return now; });
    }
    void TearDown() override { Clock::setForTesting(nullptr); }

    std::unique_ptr<SandboxTradingApi> makeBroker(SandboxState stored = {}, bool backgroundPass = false) {
        auto scripted = std::make_unique<ScriptedSource>();
        source = scripted.get();
        SandboxTradingApi::Dependencies d;
        d.source = std::move(scripted);
        const QString base = history.url().toString(QUrl::StripTrailingSlash);
        d.history = HistoricalCandleFetcher::Settings{base, base, QStringLiteral("AbCdEfGh0123456789IjKlMnOpQrStUv")};
        d.load = [stored] {
            return stored;
        };
        d.save = [this](const SandboxState &state) {
            saved.push_back(state);
            return true;
        };
        d.backgroundPass = backgroundPass;
        return std::make_unique<SandboxTradingApi>(std::move(d));
    }

    static OrderResult buy(SandboxTradingApi &broker, const QString &symbol, double volume,
                           std::optional<double> sl = {}, std::optional<double> tp = {}) {
        return runTask(broker.placeMarketOrder(symbol, QStringLiteral("BUY"), volume, sl, tp));
    }

    qint64 now = kNow;
    ScriptedSource *source = nullptr;
    std::vector<SandboxState> saved;
    FakeHttpServer history{[](const FakeHttpServer::Request &) {
        return FakeHttpServer::json(503, "{}");
    }};
};

Position storedPosition(const QString &id, const QString &symbol, const QString &side, double volume, double entry) {
    Position p;
    p.id = id;
    p.symbol = symbol;
    p.side = side;
    p.volume = volume;
    p.entryPrice = entry;
    p.currentPrice = entry;
    p.openTime = sandbox_json::localTime(kNow - 3600000);
    return p;
}

} // namespace

TEST_F(SandboxTradingApiTest, TheNumbersOfAFreshAccountAndOneBuy) {
    auto broker = makeBroker();
    EXPECT_EQ(runTask(broker->getAccount()), AccountInfo::initial());

    source->quote(QStringLiteral("EURUSD"), 1.08502, 1.08512);
    ASSERT_EQ(buy(*broker, QStringLiteral("EURUSD"), 0.1), OrderResult::succeeded());
    const QList<Position> positions = runTask(broker->getOpenPositions());
    ASSERT_EQ(positions.size(), 1);
    EXPECT_DOUBLE_EQ(positions[0].entryPrice, 1.08512);
    EXPECT_DOUBLE_EQ(positions[0].currentPrice, 1.08512);
    AccountInfo account = runTask(broker->getAccount());
    EXPECT_NEAR(account.margin, 108.512, 1e-9);
    EXPECT_NEAR(account.freeMargin, 9891.488, 1e-9);
    EXPECT_NEAR(account.marginLevel, 9215.57, 0.005);
    EXPECT_EQ(saved.size(), 1u);

    source->quote(QStringLiteral("EURUSD"), 1.08612, 1.08622);
    account = runTask(broker->getAccount());
    EXPECT_NEAR(runTask(broker->getOpenPositions())[0].profitLoss, 10.00, 1e-6);
    EXPECT_NEAR(account.equity, 10010.00, 1e-6);
    EXPECT_NEAR(account.margin, 108.612, 1e-9);
    EXPECT_NEAR(account.freeMargin, 9901.39, 0.005);
    EXPECT_NEAR(account.marginLevel, 9216.29, 0.005);
    EXPECT_DOUBLE_EQ(account.balance, 10000);
    EXPECT_EQ(saved.size(), 1u); // quotes store nothing
}

TEST_F(SandboxTradingApiTest, JpyProfitAndMarginAreDividedBy100) {
    auto broker = makeBroker();
    source->quote(QStringLiteral("USDJPY"), 150.000, 150.010);
    ASSERT_TRUE(runTask(broker->placeMarketOrder(QStringLiteral("USDJPY"), QStringLiteral("SELL"), 1, {}, {})).success);
    source->quote(QStringLiteral("USDJPY"), 149.490, 149.500);
    const Position open = runTask(broker->getOpenPositions()).at(0);
    EXPECT_NEAR(open.profitLoss, 500, 1e-6);

    ASSERT_TRUE(runTask(broker->closePosition(open.id)).success);
    const QList<HistoryItem> closed = runTask(broker->getHistory());
    ASSERT_EQ(closed.size(), 1);
    EXPECT_NEAR(closed[0].profitLoss, 500, 1e-6);
    EXPECT_DOUBLE_EQ(closed[0].closePrice, 149.500);
    EXPECT_NEAR(runTask(broker->getAccount()).balance, 10500, 1e-6);

    // 0.1 lot at 149.5: 149.5 of margin, not 14 950.
    source->quote(QStringLiteral("USDJPY"), 149.490, 149.500);
    ASSERT_TRUE(buy(*broker, QStringLiteral("USDJPY"), 0.1).success);
    EXPECT_NEAR(runTask(broker->getAccount()).margin, 149.5, 1e-9);
    EXPECT_NEAR(account_math::margin(QStringLiteral("USDJPY"), 0.1, 149.5), 149.5, 1e-9);
}

TEST_F(SandboxTradingApiTest, NoFillWithoutAQuote) {
    SandboxState stored;
    stored.positions = {storedPosition(QStringLiteral("1741160000000"), QStringLiteral("XAUUSD"), "BUY", 1, 2650)};
    auto broker = makeBroker(stored);
    const AccountInfo before = runTask(broker->getAccount());

    EXPECT_EQ(buy(*broker, QStringLiteral("BTCUSD"), 1),
              OrderResult::refused(OrderRefusal::Code::noQuoteYet, "BTCUSD"));
    EXPECT_EQ(runTask(broker->closePosition(QStringLiteral("1741160000000"))),
              OrderResult::refused(OrderRefusal::Code::noQuoteYet, "XAUUSD"));
    EXPECT_EQ(runTask(broker->getOpenPositions()).size(), 1);
    EXPECT_TRUE(runTask(broker->getHistory()).isEmpty());
    EXPECT_EQ(runTask(broker->getAccount()), before);
    EXPECT_TRUE(saved.empty());

    source->quote(QStringLiteral("XAUUSD"), 2660, 2660.3);
    EXPECT_TRUE(runTask(broker->closePosition(QStringLiteral("1741160000000"))).success);
    EXPECT_NEAR(runTask(broker->getAccount()).balance, 11000, 1e-6);
}

TEST_F(SandboxTradingApiTest, RefusalsChangeNothing) {
    auto broker = makeBroker();
    source->quote(QStringLiteral("EURUSD"), 1.1, 1.1001);
    struct Case {
        const char *name;
        std::function<QCoro::Task<OrderResult>()> call;
        OrderResult expected;
    };
    const Case cases[] = {
        {"unknown symbol", [&] { return broker->placeMarketOrder("DOGEUSD", "BUY", 1, {}, {}); },
         OrderResult::refused(OrderRefusal::Code::symbolNotAvailable, "DOGEUSD")},
        {"pending unknown symbol",
         [&] { return broker->placePendingOrder("DOGEUSD", OrderType::buyLimit, 1, 1, {}, {}); },
         OrderResult::refused(OrderRefusal::Code::symbolNotAvailable, "DOGEUSD")},
        {"pending volume 0", [&] { return broker->placePendingOrder("EURUSD", OrderType::buyLimit, 1.05, 0, {}, {}); },
         OrderResult::refused(OrderRefusal::Code::volumeNotPositive)},
        {"market volume not a number", [&] { return broker->placeMarketOrder("EURUSD", "BUY", std::nan(""), {}, {}); },
         OrderResult::refused(OrderRefusal::Code::volumeNotPositive)},
        {"pending price not a number",
         [&] { return broker->placePendingOrder("EURUSD", OrderType::buyStop, INFINITY, 1, {}, {}); },
         OrderResult::failure("Failed to place pending order: a price is not a number")},
        {"close gone", [&] { return broker->closePosition("123"); },
         OrderResult::refused(OrderRefusal::Code::positionNotFound)},
        {"cancel gone", [&] { return broker->cancelPendingOrder("123"); },
         OrderResult::refused(OrderRefusal::Code::pendingOrderNotFound)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(c.call()), c.expected);
    }
    EXPECT_TRUE(runTask(broker->getOpenPositions()).isEmpty());
    EXPECT_TRUE(runTask(broker->getPendingOrders()).isEmpty());
    EXPECT_TRUE(saved.empty());
}

TEST_F(SandboxTradingApiTest, PendingOrdersTriggerAtAndBeyondTheirPriceAndFillAtTheQuote) {
    struct Case {
        OrderType type;
        double bid;
        double ask;
        bool fills;
    };
    constexpr double price = 1.0800;
    const Case cases[] = {
        {OrderType::buyLimit, 1.0799, 1.0800, true},  {OrderType::buyLimit, 1.0798, 1.0799, true},
        {OrderType::buyLimit, 1.0800, 1.0801, false}, {OrderType::sellLimit, 1.0800, 1.0801, true},
        {OrderType::sellLimit, 1.0801, 1.0802, true}, {OrderType::sellLimit, 1.0799, 1.0800, false},
        {OrderType::buyStop, 1.0799, 1.0800, true},   {OrderType::buyStop, 1.0800, 1.0801, true},
        {OrderType::buyStop, 1.0798, 1.0799, false},  {OrderType::sellStop, 1.0800, 1.0801, true},
        {OrderType::sellStop, 1.0799, 1.0800, true},  {OrderType::sellStop, 1.0801, 1.0802, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.type).toStdString() + " bid " + std::to_string(c.bid));
        saved.clear();
        auto broker = makeBroker();
        ASSERT_TRUE(runTask(broker->placePendingOrder("EURUSD", c.type, price, 0.5, 1.07, 1.09)).success);
        Recorder positionsSeen(broker->subscribePositionsUpdates());
        Recorder pendingSeen(broker->subscribePendingOrdersUpdates());
        source->quote(QStringLiteral("EURUSD"), c.bid, c.ask);
        const QList<Position> positions = runTask(broker->getOpenPositions());
        if (!c.fills) {
            EXPECT_TRUE(positions.isEmpty());
            EXPECT_EQ(runTask(broker->getPendingOrders()).size(), 1);
            EXPECT_EQ(saved.size(), 1u);
            continue;
        }
        ASSERT_EQ(positions.size(), 1);
        EXPECT_EQ(positions[0].side, orderTypeSide(c.type));
        EXPECT_DOUBLE_EQ(positions[0].entryPrice, positions[0].isBuy() ? c.ask : c.bid);
        EXPECT_DOUBLE_EQ(positions[0].volume, 0.5);
        EXPECT_EQ(positions[0].slPrice, 1.07);
        EXPECT_EQ(positions[0].tpPrice, 1.09);
        EXPECT_TRUE(runTask(broker->getPendingOrders()).isEmpty());
        EXPECT_EQ(saved.size(), 2u);
        EXPECT_TRUE(waitUntil([&] { return positionsSeen.events.size() == 1 && pendingSeen.events.size() == 1; }));
    }
}

TEST_F(SandboxTradingApiTest, TwoFillsByOneQuoteAnnounceThePendingListOnceAndStoreOnce) {
    auto broker = makeBroker();
    ASSERT_TRUE(runTask(broker->placePendingOrder("EURUSD", OrderType::buyLimit, 1.08, 1, {}, {})).success);
    ASSERT_TRUE(runTask(broker->placePendingOrder("EURUSD", OrderType::buyLimit, 1.081, 2, {}, {})).success);
    ASSERT_TRUE(runTask(broker->placePendingOrder("GBPUSD", OrderType::buyLimit, 9, 1, {}, {})).success);
    saved.clear();
    Recorder pendingSeen(broker->subscribePendingOrdersUpdates());
    Recorder positionsSeen(broker->subscribePositionsUpdates());
    Recorder accountSeen(broker->subscribeAccountUpdates());

    source->quote(QStringLiteral("EURUSD"), 1.0789, 1.0790);
    const QList<Position> positions = runTask(broker->getOpenPositions());
    ASSERT_EQ(positions.size(), 2);
    EXPECT_NE(positions[0].id, positions[1].id);
    EXPECT_EQ(saved.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return positionsSeen.events.size() == 2 && accountSeen.events.size() == 2; }));
    pump(20);
    ASSERT_EQ(pendingSeen.events.size(), 1u);
    ASSERT_EQ(pendingSeen.events[0].size(), 1);
    EXPECT_EQ(pendingSeen.events[0][0].symbol, u"GBPUSD");
}

TEST_F(SandboxTradingApiTest, AnExpiredOrderGoesWithoutAFill) {
    SandboxState stored;
    PendingOrder order;
    order.id = QStringLiteral("1741169000000");
    order.symbol = QStringLiteral("EURUSD");
    order.type = OrderType::buyLimit;
    order.volume = 1;
    order.orderPrice = 1.2;
    order.createdAt = sandbox_json::localTime(kNow - 60000);
    order.expiration = sandbox_json::localTime(kNow + 60000);
    stored.pendingOrders = {order};
    auto broker = makeBroker(stored);

    now = kNow + 120000;
    Recorder pendingSeen(broker->subscribePendingOrdersUpdates());
    source->quote(QStringLiteral("EURUSD"), 1.1, 1.1001); // would trigger
    EXPECT_TRUE(runTask(broker->getPendingOrders()).isEmpty());
    EXPECT_TRUE(runTask(broker->getOpenPositions()).isEmpty());
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return pendingSeen.events.size() == 1; }));
}

TEST_F(SandboxTradingApiTest, StopLossAndTakeProfitNeverClose) {
    auto broker = makeBroker();
    source->quote(QStringLiteral("EURUSD"), 1.0849, 1.0850);
    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 1, 1.08, 1.09).success);
    for (double bid : {1.07, 1.10, 1.0, 1.2})
        source->quote(QStringLiteral("EURUSD"), bid, bid + 0.0001);
    EXPECT_EQ(runTask(broker->getOpenPositions()).size(), 1);
    EXPECT_TRUE(runTask(broker->getHistory()).isEmpty());
}

TEST_F(SandboxTradingApiTest, QuotesAnnounceOnlyChangesThatCount) {
    auto broker = makeBroker();
    Recorder accountSeen(broker->subscribeAccountUpdates());
    Recorder positionsSeen(broker->subscribePositionsUpdates());
    Recorder pricesSeen(broker->subscribePriceStream(QStringLiteral("EURUSD")));
    source->quote(QStringLiteral("EURUSD"), 1.0849, 1.0850);
    source->quote(QStringLiteral("EURUSD"), 1.0859, 1.0860);
    ASSERT_TRUE(waitUntil([&] { return pricesSeen.events.size() == 2; }));
    pump(20);
    EXPECT_TRUE(accountSeen.events.empty());
    EXPECT_TRUE(positionsSeen.events.empty());

    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 0.01).success);
    ASSERT_TRUE(waitUntil([&] { return accountSeen.events.size() == 1 && positionsSeen.events.size() == 1; }));
    source->quote(QStringLiteral("EURUSD"), 1.0859, 1.0860);      // priced at the bid: -0.10
    source->quote(QStringLiteral("EURUSD"), 1.085900001, 1.0860); // moves the profit by 1e-6
    source->quote(QStringLiteral("GBPUSD"), 1.2699, 1.2700);      // no position of its own
    source->quote(QStringLiteral("EURUSD"), 1.0869, 1.0870);      // moves it by 0.10
    ASSERT_TRUE(waitUntil([&] { return accountSeen.events.size() == 3; }));
    pump(20);
    EXPECT_EQ(accountSeen.events.size(), 3u);
    ASSERT_EQ(positionsSeen.events.size(), 3u);
    EXPECT_NEAR(positionsSeen.events[1][0].profitLoss, -0.1, 1e-9);
    EXPECT_NEAR(positionsSeen.events[2][0].profitLoss, 0.9, 1e-9);
}

TEST_F(SandboxTradingApiTest, StreamsDeliverAfterTheCallAndPricesDoNotReplay) {
    auto broker = makeBroker();
    source->quote(QStringLiteral("EURUSD"), 1.0849, 1.0850);
    Recorder positionsSeen(broker->subscribePositionsUpdates());
    Recorder pricesSeen(broker->subscribePriceStream(QStringLiteral("EURUSD")));
    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 1).success);
    EXPECT_TRUE(positionsSeen.events.empty());
    ASSERT_TRUE(waitUntil([&] { return positionsSeen.events.size() == 1; }));
    EXPECT_TRUE(pricesSeen.events.empty());
    EXPECT_THROW(broker->subscribePriceStream(QStringLiteral("DOGEUSD")), std::invalid_argument);
    try {
        broker->subscribePriceStream(QStringLiteral("DOGEUSD"));
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Symbol DOGEUSD is not available");
    }
}

TEST_F(SandboxTradingApiTest, IdsAreUniqueAndRisingSoCloseNamesOnePosition) {
    SandboxState stored;
    stored.history = {HistoryItem{QString::number(kNow + 5000),
                                  "EURUSD",
                                  "BUY",
                                  1,
                                  1,
                                  1,
                                  {},
                                  {},
                                  sandbox_json::localTime(kNow),
                                  sandbox_json::localTime(kNow),
                                  0,
                                  {}}};
    auto broker = makeBroker(stored);
    source->quote(QStringLiteral("EURUSD"), 1.0849, 1.0850);
    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 1).success);
    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 2).success); // the same millisecond
    ASSERT_TRUE(runTask(broker->placePendingOrder("EURUSD", OrderType::buyLimit, 1, 1, {}, {})).success);
    const QList<Position> positions = runTask(broker->getOpenPositions());
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[0].id, QString::number(kNow + 5001)); // above the stored one
    EXPECT_EQ(positions[1].id, QString::number(kNow + 5002));
    EXPECT_EQ(runTask(broker->getPendingOrders())[0].id, QString::number(kNow + 5003));

    ASSERT_TRUE(runTask(broker->closePosition(positions[1].id)).success);
    const QList<Position> left = runTask(broker->getOpenPositions());
    ASSERT_EQ(left.size(), 1);
    EXPECT_DOUBLE_EQ(left[0].volume, 1);
    EXPECT_DOUBLE_EQ(runTask(broker->getHistory())[0].volume, 2);
}

TEST_F(SandboxTradingApiTest, TheFirstReadsGiveTheRestoredState) {
    SandboxState stored;
    stored.account = AccountInfo::initial().copyWith(12345.5);
    stored.positions = {storedPosition("1741160000000", "EURUSD", "BUY", 0.1, 1.08512)};
    stored.history = {HistoryItem{"1741150000000",
                                  "GBPUSD",
                                  "SELL",
                                  1,
                                  1.27,
                                  1.26,
                                  {},
                                  {},
                                  sandbox_json::localTime(kNow - 9000000),
                                  sandbox_json::localTime(kNow - 8000000),
                                  1000,
                                  {}}};
    PendingOrder order;
    order.id = "1741165000000";
    order.symbol = "GBPUSD";
    order.volume = 1;
    order.orderPrice = 1.2;
    order.createdAt = sandbox_json::localTime(kNow);
    stored.pendingOrders = {order};
    auto broker = makeBroker(stored);

    const AccountInfo account = runTask(broker->getAccount());
    EXPECT_DOUBLE_EQ(account.balance, 12345.5);
    EXPECT_NEAR(account.margin, 108.512, 1e-9);
    EXPECT_NEAR(account.freeMargin, 12345.5 - 108.512, 1e-9);
    EXPECT_EQ(runTask(broker->getOpenPositions()), stored.positions);
    EXPECT_EQ(runTask(broker->getHistory()), stored.history);
    EXPECT_EQ(runTask(broker->getPendingOrders()), stored.pendingOrders);
}

TEST_F(SandboxTradingApiTest, ARestoredStateWithFiguresThatAreNotNumbersIsRepaired) {
    // Such a state could never be written again: every save of the session would fail.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    HistoryItem won{"1741150000000",
                    "GBPUSD",
                    "SELL",
                    1,
                    1.27,
                    1.26,
                    {},
                    {},
                    sandbox_json::localTime(kNow - 9000000),
                    sandbox_json::localTime(kNow - 8000000),
                    1000,
                    {}};
    HistoryItem broken = won;
    broken.id = "1741150000001";
    broken.profitLoss = nan;
    SandboxState stored;
    stored.account = AccountInfo::initial().copyWith(inf, inf, 0, -inf, inf, 0);
    stored.positions = {storedPosition("1741160000000", "EURUSD", "BUY", 1e308, 1.08512),
                        storedPosition("1741160000001", "EURUSD", "BUY", 0.1, 1.08512)};
    stored.history = {won, broken};
    auto broker = makeBroker(stored);

    const AccountInfo account = runTask(broker->getAccount());
    EXPECT_DOUBLE_EQ(account.balance, 11000); // the deposit and the one trade that can be counted
    EXPECT_NEAR(account.margin, 108.512, 1e-9);
    EXPECT_NEAR(account.freeMargin, 11000 - 108.512, 1e-9);
    const QList<Position> positions = runTask(broker->getOpenPositions());
    ASSERT_EQ(positions.size(), 1);
    EXPECT_EQ(positions.first().id, QStringLiteral("1741160000001"));
    EXPECT_EQ(runTask(broker->getHistory()), QList<HistoryItem>{won});
    // The repaired state is stored at once, and can be.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_DOUBLE_EQ(saved.front().account.balance, 11000);
    EXPECT_TRUE(std::isfinite(saved.front().account.equity));

    // A sound state is left as it was and not written.
    saved.clear();
    stored.account = AccountInfo::initial();
    stored.positions.removeFirst();
    stored.history = {won};
    auto sound = makeBroker(stored);
    EXPECT_TRUE(saved.empty());
    EXPECT_DOUBLE_EQ(runTask(sound->getAccount()).balance, 10000);
}

TEST_F(SandboxTradingApiTest, TheSimulationIsSeededAndEndsAtTheCurrentUtcBar) {
    const CandleList first = SandboxTradingApi::generateSimulatedCandles("EURUSD", Timeframe::m1, 1000, kNow);
    EXPECT_EQ(first, SandboxTradingApi::generateSimulatedCandles("EURUSD", Timeframe::m1, 1000, kNow));
    EXPECT_NE(first, SandboxTradingApi::generateSimulatedCandles("EURUSD", Timeframe::m5, 1000, kNow));
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_EQ(sandbox_json::msSinceEpoch(first.back().openTime), history_sources::bucketStartMs(kNow, Timeframe::m1));
    EXPECT_TRUE(first.back().openTime.isUtc());
    for (const Candle &bar : first) {
        EXPECT_GE(bar.open, 0.9);
        EXPECT_LE(bar.open, 1.3);
        EXPECT_GE(bar.high, std::max(bar.open, bar.close));
        EXPECT_LE(bar.low, std::min(bar.open, bar.close));
    }
    const CandleList weekly = SandboxTradingApi::generateSimulatedCandles("US30", Timeframe::w1, 104, kNow);
    EXPECT_EQ(sandbox_json::msSinceEpoch(weekly[103].openTime) - sandbox_json::msSinceEpoch(weekly[102].openTime),
              7LL * 24 * 3600 * 1000);
}

TEST_F(SandboxTradingApiTest, ACandleRequestSimulatesAnIndexAndJoinsTheLiveQuote) {
    auto broker = makeBroker();
    LogCapture log;
    const CandleList bars = runTask(broker->getCandles("US30", Timeframe::h1));
    ASSERT_EQ(bars.size(), 500u);
    EXPECT_EQ(sandbox_json::msSinceEpoch(bars.back().openTime), history_sources::bucketStartMs(kNow, Timeframe::h1));
    EXPECT_NEAR(bars.front().open, symbol_catalogue::referencePrice("US30"), 20);
    const int noApi = int(log.lines().indexOf(QStringLiteral("⚠️ [HISTORICAL] No API available for US30")));
    EXPECT_GE(noApi, 0);
    EXPECT_GT(log.lines().indexOf(QStringLiteral("📊 [TRADING] Generating simulated candles for US30 H1")), noApi);

    // The quote of the current hour continues the newest simulated bar.
    source->quote(QStringLiteral("US30"), 43700, 43703);
    const CandleList joined = runTask(broker->getCandles("US30", Timeframe::h1));
    ASSERT_EQ(joined.size(), 500u);
    EXPECT_DOUBLE_EQ(joined.back().close, 43701.5);
    EXPECT_EQ(joined.back().open, bars.back().open);
}

TEST_F(SandboxTradingApiTest, AFetchedHistoryGoesUnderTheLiveBars) {
    const qint64 bucket = history_sources::bucketStartMs(kNow, Timeframe::m5);
    history.setHandler([bucket](const FakeHttpServer::Request &) {
        QJsonArray results;
        for (int i = 9; i >= 0; --i)
            results.append(QJsonObject{
                {"t", double(bucket - i * 300000)}, {"o", 1.08}, {"h", 1.081}, {"l", 1.079}, {"c", 1.0805}});
        FakeHttpServer::Reply reply =
            FakeHttpServer::jsonValue(200, QJsonObject{{"status", "OK"}, {"results", results}});
        reply.delayMs = 200;
        return reply;
    });
    auto broker = makeBroker();
    // A quote while the request runs.
    QTimer::singleShot(50, [&] { source->quote(QStringLiteral("EURUSD"), 1.0900, 1.0901); });
    const CandleList fetched = runTask(broker->getCandles("EURUSD", Timeframe::m5));
    ASSERT_EQ(fetched.size(), 10u);
    EXPECT_DOUBLE_EQ(fetched[8].close, 1.0805);
    EXPECT_DOUBLE_EQ(fetched[9].open, 1.09005); // the live bar, not the fetched one
    EXPECT_TRUE(runTask(broker->getCandles("EURUSD", Timeframe::m5)) == fetched);
    EXPECT_EQ(history.requests().size(), 1);
}

TEST_F(SandboxTradingApiTest, ClosingDuringTheBackgroundPassLosesNoPosition) {
    history.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply =
            FakeHttpServer::json(200, R"({"status":"OK","results":[{"t":0,"o":1,"h":1,"l":1,"c":1}]})");
        reply.delayMs = 300;
        return reply;
    });
    LogCapture log;
    auto broker = makeBroker({}, true);
    source->quote(QStringLiteral("EURUSD"), 1.0849, 1.0850);
    ASSERT_TRUE(buy(*broker, QStringLiteral("EURUSD"), 1).success);
    ASSERT_TRUE(waitUntil([&] { return history.requests().size() == 1; }));
    broker->dispose();
    broker.reset();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("✅ [HISTORICAL] Got 1 candles for EURUSD")); }));
    pump(50);
    EXPECT_FALSE(log.contains(QStringLiteral("[TRADING] Loaded")));
    EXPECT_EQ(history.requests().size(), 1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back().positions.size(), 1);
}

TEST_F(SandboxTradingApiTest, TheBackgroundPassGivesEveryPairAHistoryLiveBarsOrNot) {
    LogCapture log;
    auto broker = makeBroker({}, true);
    source->quote(QStringLiteral("GBPUSD"), 1.2699, 1.2701); // live bars before the pass reaches them
    ASSERT_TRUE(waitUntil([&] { return broker->isPreHistoryDone(); }, 60000));
    for (const QString &symbol : broker->getAvailableSymbols())
        for (Timeframe timeframe : allTimeframes) {
            SCOPED_TRACE(QString(symbol + u' ' + timeframeLabel(timeframe)).toStdString());
            const CandleList bars = runTask(broker->getCandles(symbol, timeframe));
            EXPECT_GE(bars.size(), size_t(history_sources::historyLength(timeframe)));
        }
    // Sixteen instruments have a source, asked once per timeframe; the refusals were simulated.
    EXPECT_EQ(history.requests().size(), 16 * 8);
    EXPECT_FALSE(log.contains(QStringLiteral("📊 [SANDBOX] Generating pre-history candles for ")));
}
