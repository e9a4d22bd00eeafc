#include "fake_exchange.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::ExchangeEnvironment;
using depth_map_testing::FakeExchangeSocket;
using testing_support::LogCapture;
using testing_support::waitUntil;

namespace {

// What the client's three streams delivered.
struct Received {
    std::vector<DepthUpdate> depth;
    std::vector<AggTrade> trades;
    std::vector<bool> connection;
    int ended = 0;
    StreamSubscription a, b, c;

    explicit Received(const BinanceWsService &client) {
        a = client.depthStream().listen([this](const DepthUpdate &u) { depth.push_back(u); }, {}, [this] { ++ended; });
        b = client.tradeStream().listen([this](const AggTrade &t) { trades.push_back(t); }, {}, [this] { ++ended; });
        c = client.connectionStream().listen([this](bool up) { connection.push_back(up); }, {}, [this] { ++ended; });
    }
};

int linesWith(const LogCapture &log, const QString &text) {
    return int(log.lines().filter(text).size());
}

class ShortTiming final {
public:
    ShortTiming(std::chrono::milliseconds base, std::chrono::milliseconds cap, std::chrono::milliseconds ping = 180s)
        : _saved(BinanceWsService::timing()) {
        BinanceWsService::timing().reconnectBase = base;
        BinanceWsService::timing().reconnectCap = cap;
        BinanceWsService::timing().pingInterval = ping;
    }
    ~ShortTiming() { BinanceWsService::timing() = _saved; }

private:
    BinanceWsService::Timing _saved;
};

// A loopback port that nothing listens on.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

const QString sentinel =
    QStringLiteral(R"({"stream":"ethusdt@aggTrade","data":{"s":"ETHUSDT","p":"1","q":"1","T":1,"m":false}})");

} // namespace

TEST(BinanceWsService, SubscribesToTheFourStreamsAndReportsTheConnection) {
    FakeExchangeSocket fake;
    ExchangeEnvironment env({"FUTURES_WS_BASE_URL=" + fake.base()});
    LogCapture log;
    BinanceWsService client;
    Received received(client);
    EXPECT_FALSE(client.isConnected());
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return received.connection.size() == 1; }));

    EXPECT_EQ(received.connection, std::vector<bool>{true});
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.isKeepAliveRunning());
    EXPECT_EQ(fake.requestTargets(),
              QStringList{"/stream?streams=btcusdt@depth@100ms/btcusdt@aggTrade/ethusdt@depth@100ms/ethusdt@aggTrade"});
    EXPECT_TRUE(log.contains("[STREAM] DEPTHMAP WS opened"));
}

TEST(BinanceWsService, MessagesBecomeRecordsAndBadOnesAreDroppedOneByOne) {
    struct Case {
        const char *name;
        QString frame; // empty: a binary frame
        std::optional<DepthUpdate> depth;
        std::optional<AggTrade> trade;
        bool parseError;
    };
    auto depth = [](qint64 first, qint64 final, std::optional<qint64> previous, PriceLevels bids, PriceLevels asks) {
        return DepthUpdate{"BTCUSDT", first, final, previous, std::move(bids), std::move(asks)};
    };
    const std::vector<Case> cases = {
        {"depth: symbol from the stream name, text and number levels",
         R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"ETHUSDT","U":9007199254740993,)"
         R"("u":9007199254740995,"pu":9007199254740990,"b":[["100.5","1.5"],[100.25,0]],"a":[["101","2"]]}})",
         depth(9007199254740993, 9007199254740995, 9007199254740990, {{100.5, 1.5}, {100.25, 0}}, {{101, 2}}),
         {},
         false},
        {"depth: long side keys",
         R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"bids":[["1","2"]],"asks":[["3","4"]]}})",
         depth(1, 2, {}, {{1, 2}}, {{3, 4}}),
         {},
         false},
        {"depth: no ids, no sides, null pu",
         R"({"stream":"btcusdt@depth@100ms","data":{"pu":null}})",
         depth(0, 0, {}, {}, {}),
         {},
         false},
        {"depth: no data", R"({"stream":"btcusdt@depth@100ms"})", depth(0, 0, {}, {}, {}), {}, false},
        {"depth: pu as text", R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":2,"pu":"0"}})", {}, {}, true},
        {"depth: U with a fraction", R"({"stream":"btcusdt@depth@100ms","data":{"U":1.5,"u":2}})", {}, {}, true},
        {"depth: u as text", R"({"stream":"btcusdt@depth@100ms","data":{"U":1,"u":"2"}})", {}, {}, true},
        // "NaN", "inf" and numbers beyond a double read as non-finite values, which the book drops.
        {"depth: quantity that is no number",
         R"({"stream":"btcusdt@depth@100ms","data":{"b":[["1","1.5x"]]}})",
         {},
         {},
         true},
        {"depth: price that is no number",
         R"({"stream":"btcusdt@depth@100ms","data":{"a":[["abc","1"]]}})",
         {},
         {},
         true},
        {"depth: empty text", R"({"stream":"btcusdt@depth@100ms","data":{"a":[["","1"]]}})", {}, {}, true},
        {"depth: level of one item", R"({"stream":"btcusdt@depth@100ms","data":{"a":[["1"]]}})", {}, {}, true},
        {"trade",
         R"({"stream":"btcusdt@aggTrade","data":{"s":"btcusdt","p":"43000.10","q":0.25,"T":1700000000123,"m":true}})",
         {},
         AggTrade{"BTCUSDT", 43000.10, 0.25, 1700000000123, true},
         false},
        {"trade: missing m",
         R"({"stream":"btcusdt@aggTrade","data":{"s":"BTCUSDT","p":"1","q":"1","T":1}})",
         {},
         {},
         true},
        {"trade: T as text",
         R"({"stream":"btcusdt@aggTrade","data":{"s":"BTCUSDT","p":"1","q":"1","T":"1","m":true}})",
         {},
         {},
         true},
        {"unknown stream", R"({"stream":"btcusdt@markPrice","data":{"p":"1"}})", {}, {}, false},
        {"no stream", R"({"data":{"U":1}})", {}, {}, false},
        {"binary frame", {}, {}, {}, true},
        {"not JSON", "PONG", {}, {}, true},
        {"an array", "[1,2]", {}, {}, true},
        {"data not an object", R"({"stream":"btcusdt@depth@100ms","data":[1]})", {}, {}, true},
    };

    FakeExchangeSocket fake;
    ExchangeEnvironment env({"FUTURES_WS_BASE_URL=" + fake.base()});
    BinanceWsService client;
    Received received(client);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && fake.openClients() == 1; }));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        received.depth.clear();
        received.trades.clear();
        if (c.frame.isEmpty())
            fake.sendBinary("\x01\x02");
        else
            fake.sendText(c.frame);
        // Frames are handled in order: once the sentinel trade is in, the case's frame was handled.
        fake.sendText(sentinel);
        ASSERT_TRUE(waitUntil([&] { return !received.trades.empty() && received.trades.back().symbol == "ETHUSDT"; }));
        received.trades.pop_back();

        EXPECT_EQ(received.depth.size(), c.depth ? 1u : 0u);
        if (c.depth && !received.depth.empty()) {
            EXPECT_EQ(received.depth.front(), *c.depth);
        }
        EXPECT_EQ(received.trades.size(), c.trade ? 1u : 0u);
        if (c.trade && !received.trades.empty()) {
            EXPECT_EQ(received.trades.front(), *c.trade);
        }
        EXPECT_EQ(linesWith(log, "[DEPTHMAP] Parse error: "), c.parseError ? 1 : 0)
            << log.lines().join('\n').toStdString();
    }
    // The connection stayed up through all of them.
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(fake.requestTargets().size(), 1);
    EXPECT_EQ(received.connection, std::vector<bool>{true});
}

TEST(BinanceWsService, BackOffDoublesUpToThirtySeconds) {
    // No address: every attempt fails at once, one step each.
    ShortTiming timing(20ms, 300ms);
    ExchangeEnvironment env({});
    LogCapture log;
    BinanceWsService client;
    client.connect();
    EXPECT_TRUE(log.contains("[DEPTHMAP] WS connection error: FUTURES_WS_BASE_URL is not set"));
    std::vector<qint64> delays;
    while (delays.size() < 6) {
        const int attempts = client.reconnectAttempts();
        delays.push_back(client.lastReconnectDelay().count());
        ASSERT_TRUE(waitUntil([&] { return client.reconnectAttempts() > attempts; }));
    }
    EXPECT_EQ(delays, (std::vector<qint64>{20, 40, 80, 160, 300, 300}));
}

TEST(BinanceWsService, RefusedAttemptStepsTwiceAndLogsInWholeSeconds) {
    ExchangeEnvironment env({QStringLiteral("FUTURES_WS_BASE_URL=ws://127.0.0.1:%1").arg(closedPort())});
    LogCapture log;
    BinanceWsService client;
    Received received(client);
    client.connect();
    // A refused attempt reports an error and then its end: two steps, so it is retried after 4 s.
    ASSERT_TRUE(waitUntil([&] { return client.reconnectAttempts() == 2; }));
    EXPECT_EQ(client.pendingReconnectDelay(), std::optional(4000ms));
    EXPECT_TRUE(log.contains("[DEPTHMAP] WS error: "));
    EXPECT_TRUE(log.contains("[DEPTHMAP] WS closed"));
    EXPECT_TRUE(log.contains("[DEPTHMAP] Reconnecting in 2s"));
    EXPECT_TRUE(log.contains("[DEPTHMAP] Reconnecting in 4s"));
    ASSERT_TRUE(waitUntil([&] { return received.connection.size() == 2; }));
    EXPECT_EQ(received.connection, (std::vector<bool>{false, false}));
    client.dispose();
    EXPECT_FALSE(client.pendingReconnectDelay());
}

TEST(BinanceWsService, AnOpenSocketResetsTheBackOff) {
    ShortTiming timing(25ms, 120ms);
    FakeExchangeSocket fake;
    fake.setRefusing(true);
    ExchangeEnvironment env({"FUTURES_WS_BASE_URL=" + fake.base()});
    BinanceWsService client;
    Received received(client);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.reconnectAttempts() >= 6; }));
    EXPECT_EQ(client.lastReconnectDelay(), 120ms);

    fake.setRefusing(false);
    ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
    EXPECT_EQ(client.reconnectAttempts(), 0);

    // A closed connection: one step from the start.
    fake.closeClients();
    ASSERT_TRUE(waitUntil([&] { return !client.isConnected(); }));
    EXPECT_EQ(client.reconnectAttempts(), 1);
    EXPECT_EQ(client.lastReconnectDelay(), 25ms);
    EXPECT_FALSE(client.isKeepAliveRunning());
    ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
    EXPECT_EQ(fake.requestTargets().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return received.connection.size() >= 3; }));
    EXPECT_EQ(received.connection.back(), true);
}

TEST(BinanceWsService, KeepAliveOnlyWhileConnected) {
    ShortTiming timing(5s, 5s, 30ms);
    FakeExchangeSocket fake;
    ExchangeEnvironment env({"FUTURES_WS_BASE_URL=" + fake.base()});
    BinanceWsService client;
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return fake.received().size() >= 2; }));
    EXPECT_EQ(fake.received().first(), R"({"method":"PING"})");

    fake.dropClients();
    ASSERT_TRUE(waitUntil([&] { return !client.isConnected(); }));
    EXPECT_FALSE(client.isKeepAliveRunning());
    EXPECT_TRUE(client.pendingReconnectDelay());
}

TEST(BinanceWsService, NothingHappensAfterDispose) {
    FakeExchangeSocket fake;
    ExchangeEnvironment env({"FUTURES_WS_BASE_URL=" + fake.base()});
    {
        // Before connecting: the streams end and a later connect does nothing.
        BinanceWsService client;
        Received received(client);
        client.dispose();
        client.dispose();
        ASSERT_TRUE(waitUntil([&] { return received.ended == 3; }));
        client.connect();
        EXPECT_FALSE(client.pendingReconnectDelay());
        EXPECT_FALSE(client.isConnected());
    }
    BinanceWsService client;
    Received received(client);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && fake.openClients() == 1; }));
    LogCapture log;
    client.dispose();
    EXPECT_TRUE(log.contains("[STREAM] DEPTHMAP WS dispose (controllers closing)"));
    ASSERT_TRUE(waitUntil([&] { return fake.openClients() == 0 && received.ended == 3; }));
    EXPECT_FALSE(client.pendingReconnectDelay());
    EXPECT_FALSE(client.isKeepAliveRunning());
    EXPECT_EQ(received.connection, std::vector<bool>{true});
    EXPECT_TRUE(received.trades.empty());
    EXPECT_EQ(fake.requestTargets().size(), 1);
}
