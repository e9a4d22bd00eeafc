// The quotes source: the catalogue, trades turned into quotes, the single replay to a new
// listener, and the source against a fake of the back end's realtime socket and quote table and a
// fake REST read of the table on 127.0.0.1 (the join, the table read after it, reconnects,
// refusals, the fall-back to polling and what its log lines leave out).

#include "fake_http_server.h"
#include "fake_quotes_service.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using sandbox_testing::FakeQuotesService;
using sandbox_testing::kToken;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::waitUntil;
using Source = FinnhubMarketDataSource;

namespace {

QJsonValue trade(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// The source's join of the quote table's change feed, among a socket's frames.
bool joinsTheQuoteTable(const QStringList &frames) {
    for (const QString &frame : frames) {
        const QJsonObject m = QJsonDocument::fromJson(frame.toUtf8()).object();
        const QJsonArray changes = m.value("payload")["config"]["postgres_changes"].toArray();
        if (m.value("event") == QJsonValue("phx_join") && m.value("topic") == QJsonValue("realtime:public:market_quotes") &&
            changes.size() == 1 && changes[0]["schema"] == QJsonValue("public") &&
            changes[0]["table"] == QJsonValue("market_quotes") && changes[0]["event"] == QJsonValue("*") &&
            m.value("payload")["access_token"] == QJsonValue(kToken))
            return true;
    }
    return false;
}

bool hasHeartbeat(const QStringList &frames) {
    return std::any_of(frames.begin(), frames.end(), [](const QString &frame) {
        const QJsonObject m = QJsonDocument::fromJson(frame.toUtf8()).object();
        return m.value("topic") == QJsonValue("phoenix") && m.value("event") == QJsonValue("heartbeat");
    });
}

int countLines(const LogCapture &log, const QString &text) {
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The REST read of the quote table: a row per service symbol, each read a trade newer than the
// last (as a live table is).
class FakeQuoteEndpoint final {
public:
    FakeQuoteEndpoint() {
        server.setHandler([this](const FakeHttpServer::Request &r) {
            FakeHttpServer::Reply reply = FakeHttpServer::json(200, "[]");
            if (r.path() != "/rest/v1/market_quotes" || r.header("apikey") != kToken.toUtf8() ||
                r.header("Authorization") != "Bearer " + kToken.toUtf8())
                return FakeHttpServer::json(401, R"({"message":"Invalid API key"})");
            ++reads;
            QJsonArray rows;
            for (auto it = prices.cbegin(); it != prices.cend(); ++it)
                rows.append(QJsonObject{{"symbol", it.key()}, {"price", *it}, {"traded_at_ms", double(1700000000000 + reads)}});
            reply.body = QJsonDocument(rows).toJson();
            if (oversized)
                reply.body += QByteArray(100 * 1024, ' '); // still JSON, but no quote table is that long
            reply.status = status;
            reply.never = never;
            return reply;
        });
    }
    QString base() const { return server.url().toString(QUrl::StripTrailingSlash); }

    QHash<QString, double> prices;
    int status = 200;
    bool never = false;
    bool oversized = false;
    int reads = 0;
    FakeHttpServer server;
};

class QuotesSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnvLoader::setAllowLoopbackBackend(true);
        Source::timing() = {std::chrono::milliseconds(150), std::chrono::milliseconds(100),
                            std::chrono::milliseconds(80), std::chrono::milliseconds(3000)};
    }
    void TearDown() override {
        Source::timing() = saved;
        Clock::setForTesting(nullptr);
    }
    Source::Settings settings(const QString &ws, const QString &rest = {}, const QString &token = kToken) {
        return {ws, rest, token};
    }
    Source::Timing saved = Source::timing();
};

} // namespace

TEST(QuotesCatalogue, TwentySymbolsAndDefaultsForOthers) {
    EXPECT_EQ(symbol_catalogue::symbols().size(), 20);
    EXPECT_EQ(symbol_catalogue::symbols().first(), "EURUSD");
    EXPECT_EQ(symbol_catalogue::symbols().last(), "XRPUSD");
    EXPECT_EQ(symbol_catalogue::fromServiceSymbol("FOREXCOM:GRXEUR"), "GER40");
    EXPECT_EQ(symbol_catalogue::fromServiceSymbol("OANDA:EUR_CHF"), std::nullopt);
    EXPECT_DOUBLE_EQ(symbol_catalogue::referencePrice("XAUUSD"), 2650);
    EXPECT_DOUBLE_EQ(symbol_catalogue::referencePrice("DOGEUSD"), 1);
    EXPECT_DOUBLE_EQ(symbol_catalogue::spread("DOGEUSD"), 0.0001);
    const Source::SymbolInfo known = Source::getSymbolInfo("US500");
    EXPECT_EQ(known.description, "S&P 500");
    EXPECT_EQ(known.category, "Indices");
    EXPECT_EQ(known.digits, 1);
    const Source::SymbolInfo unknown = Source::getSymbolInfo("DOGEUSD");
    EXPECT_EQ(unknown.description, "DOGEUSD");
    EXPECT_EQ(unknown.category, "Unknown");
    EXPECT_EQ(unknown.digits, 5);
}

TEST(QuotesTrades, TradeToQuote) {
    const qint64 now = 1741165500123;
    Clock::setForTesting([now] { return now; });
    const struct {
        const char *trade;
        const char *symbol; // nullptr: no quote
        double bid, ask;
        qint64 timeMs;
    } cases[] = {
        {R"({"s":"OANDA:EUR_USD","p":1.0850,"t":1741165400000})", "EURUSD", 1.08495, 1.08505, 1741165400000},
        {R"({"s":"BINANCE:BTCUSDT","p":98000,"t":1741165400000})", "BTCUSD", 97975, 98025, 1741165400000},
        {R"({"s":"OANDA:USD_JPY","p":150})", "USDJPY", 149.995, 150.005, now},
        {R"({"s":"OANDA:EUR_CHF","p":0.95})", nullptr, 0, 0, 0},
        {R"({"p":1.085})", nullptr, 0, 0, 0},
        {R"({"s":"OANDA:EUR_USD","t":1})", nullptr, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const std::optional<PriceTick> tick = Source::tradeToTick(trade(c.trade));
        if (!c.symbol) {
            EXPECT_EQ(tick, std::nullopt) << c.trade;
            continue;
        }
        ASSERT_TRUE(tick) << c.trade;
        EXPECT_EQ(tick->symbol, c.symbol);
        EXPECT_NEAR(tick->bid, c.bid, 1e-9) << c.trade;
        EXPECT_NEAR(tick->ask, c.ask, 1e-9) << c.trade;
        EXPECT_EQ(tick->timestamp, sandbox_json::localTime(c.timeMs)) << c.trade;
        EXPECT_FALSE(tick->timestamp.isUtc());
    }
    for (const char *bad :
         {R"({"s":"OANDA:EUR_USD","p":0})", R"({"s":"OANDA:EUR_USD","p":-1.08})", R"({"s":"OANDA:EUR_USD","p":"1.08"})",
          R"({"s":"OANDA:EUR_USD","p":true})", R"({"s":42,"p":1.08})", R"({"s":"OANDA:EUR_USD","p":1.08,"t":"now"})"})
        EXPECT_THROW(Source::tradeToTick(trade(bad)), std::invalid_argument) << bad;
    Clock::setForTesting(nullptr);
}

TEST_F(QuotesSourceTest, JoinsTheQuoteTablesFeedAndReadsTheTableOnceTheSocketIsOpen) {
    FakeQuotesService service;
    service.setRow("OANDA:EUR_USD", 1.0850, 1699999990000); // written before the source came
    LogCapture log;
    Source source(settings(service.url(), service.restUrl()));
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(log.contains("WebSocket connected"));

    ASSERT_TRUE(waitUntil([&] { return source.isConnected() && hasHeartbeat(service.frames(0)); }));
    EXPECT_TRUE(joinsTheQuoteTable(service.frames(0)));
    EXPECT_EQ(service.joinedCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return source.lastTick("EURUSD").has_value(); }));
    EXPECT_NEAR(source.lastTick("EURUSD")->bid, 1.08495, 1e-9);
    EXPECT_EQ(service.tableReads(), 1);
    EXPECT_EQ(log.lines().mid(0, 3),
              QStringList({"🔌 [FINNHUB] Connecting to WebSocket...", "✅ [FINNHUB] WebSocket connected",
                           "📡 [FINNHUB] Subscribed to 20 symbols"}));
    EXPECT_FALSE(source.isPolling());
    EXPECT_EQ(source.getAvailableSymbols(), symbol_catalogue::symbols());

    source.dispose();
    EXPECT_EQ(log.lines().last(), "🔌 [FINNHUB] Disposed");
    EXPECT_TRUE(waitUntil([&] { return service.openClients() == 0; }));
}

// A row read after its change arrived, or a change older than what was read, is no new quote.
TEST_F(QuotesSourceTest, AQuoteIsTakenOnlyWhenItsTradeIsNewer) {
    FakeQuotesService service;
    Source source(settings(service.url(), service.restUrl()));
    QList<PriceTick> eur;
    StreamSubscription sub = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { eur.append(t); });
    ASSERT_TRUE(waitUntil([&] { return source.isConnected() && service.tableReads() == 1; }));
    service.sendTrades({{"OANDA:EUR_USD", 1.0900}}, 1700000005000);
    service.sendTrades({{"OANDA:EUR_USD", 1.0800}}, 1700000001000);
    service.sendTrades({{"OANDA:EUR_USD", 1.0910}}, 1700000006000);
    ASSERT_TRUE(waitUntil([&] { return eur.size() == 2; }));
    EXPECT_NEAR(eur[0].bid, 1.08995, 1e-9);
    EXPECT_NEAR(eur[1].bid, 1.09095, 1e-9);
    EXPECT_FALSE(waitUntil([&] { return eur.size() > 2; }, 200));
}

TEST_F(QuotesSourceTest, ABurstOfTradesReachesTheListenersInOrder) {
    FakeQuotesService service;
    Source source(settings(service.url()));
    QList<PriceTick> eur, btc;
    StreamSubscription a = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { eur.append(t); });
    StreamSubscription b = source.subscribeTicks("BTCUSD", [&](const PriceTick &t) { btc.append(t); });
    ASSERT_TRUE(waitUntil([&] { return source.isConnected(); }));

    QList<QPair<QString, double>> burst;
    for (int i = 0; i < 50; ++i)
        burst.append({i % 2 ? "BINANCE:BTCUSDT" : "OANDA:EUR_USD", i % 2 ? 98000.0 + i : 1.08 + i / 10000.0});
    service.sendTrades(burst);
    ASSERT_TRUE(waitUntil([&] { return eur.size() == 25 && btc.size() == 25; }));
    EXPECT_NEAR(eur.last().ask, 1.0848 + 0.00005, 1e-9);
    EXPECT_NEAR(btc.first().bid, 98001 - 25, 1e-9);
    for (int i = 1; i < 25; ++i)
        EXPECT_LT(eur[i - 1].bid, eur[i].bid);
    EXPECT_EQ(source.lastTick("BTCUSD"), btc.last());
}

TEST_F(QuotesSourceTest, ANewListenerGetsTheLastQuoteOnceAfterTheCallReturns) {
    FakeQuotesService service;
    Source source(settings(service.url()));
    ASSERT_TRUE(waitUntil([&] { return source.isConnected(); }));
    service.sendTrades({{"OANDA:EUR_USD", 1.0850}});
    ASSERT_TRUE(waitUntil([&] { return source.lastTick("EURUSD").has_value(); }));

    QList<PriceTick> got;
    StreamSubscription sub = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { got.append(t); });
    EXPECT_TRUE(got.isEmpty());
    service.sendTrades({{"OANDA:EUR_USD", 1.0860}});
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_NEAR(got[0].bid, 1.08495, 1e-9);
    EXPECT_NEAR(got[1].bid, 1.08595, 1e-9);

    // Cancelled before it ran: no replay.
    QList<PriceTick> none;
    StreamSubscription cancelled = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { none.append(t); });
    cancelled.cancel();
    StreamSubscription marker = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { got.append(t); });
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    EXPECT_TRUE(none.isEmpty());

    try {
        source.subscribeTicks("DOGEUSD", [](const PriceTick &) {});
        ADD_FAILURE() << "an unknown symbol was accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Symbol DOGEUSD is not available");
    }
}

TEST_F(QuotesSourceTest, BrokenRowsAndFramesAreLoggedOrDroppedAndTheStreamGoesOn) {
    FakeQuotesService service;
    Source source(settings(service.url(), service.restUrl()));
    QList<PriceTick> got;
    StreamSubscription sub = source.subscribeTicks("XAUUSD", [&](const PriceTick &t) { got.append(t); });
    ASSERT_TRUE(waitUntil([&] { return source.isConnected() && service.tableReads() == 1; }));
    LogCapture log;
    service.sendText("this is not JSON");
    service.sendText(R"({"topic":"realtime:public:market_quotes","event":"postgres_changes","payload":{}})");
    service.sendTrades({{"OANDA:XAU_USD", 0}, {"OANDA:XAU_USD", -3}, {"OANDA:XAU_USD", 2650.15}});
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_NEAR(got[0].bid, 2650.0, 1e-9);
    EXPECT_EQ(countLines(log, "⚠️ [FINNHUB] Error processing trade: "), 2);
    EXPECT_TRUE(source.isConnected());
}

TEST_F(QuotesSourceTest, AClosedConnectionIsReopenedAndSubscribedAgain) {
    FakeQuotesService service;
    LogCapture log;
    Source source(settings(service.url(), service.restUrl()));
    ASSERT_TRUE(waitUntil([&] { return source.isConnected(); }));
    service.closeClients();
    ASSERT_TRUE(waitUntil([&] { return service.connectionCount() == 2 && source.isConnected(); }));
    EXPECT_TRUE(joinsTheQuoteTable(service.frames(1)));
    EXPECT_EQ(service.joinedCount(), 1);
    EXPECT_TRUE(log.contains("🔌 [FINNHUB] WebSocket disconnected"));
    EXPECT_TRUE(log.contains("🔄 [FINNHUB] Attempting to reconnect..."));
    EXPECT_EQ(countLines(log, "✅ [FINNHUB] WebSocket connected"), 2);
    EXPECT_FALSE(source.isPolling());
}

TEST_F(QuotesSourceTest, RefusedConnectionsAreRetriedWithoutPolling) {
    FakeQuotesService service;
    const quint16 port = service.port();
    service.stopListening();
    LogCapture log;
    Source source(settings(service.url()));
    ASSERT_TRUE(waitUntil([&] { return countLines(log, "🔄 [FINNHUB] Attempting to reconnect...") >= 2; }));
    EXPECT_GE(countLines(log, "❌ [FINNHUB] WebSocket error: "), 2);
    EXPECT_FALSE(log.contains("WebSocket connected"));
    EXPECT_FALSE(source.isPolling());
    // Said in words, and each refused attempt waits twice as long as the one before.
    ASSERT_TRUE(waitUntil([&] { return source.reconnectAttempts() >= 3; }));
    EXPECT_EQ(source.lastReconnectDelay(), Source::timing().reconnect * (1 << (source.reconnectAttempts() - 1)));
    EXPECT_TRUE(log.contains("📴 [FINNHUB] Quotes offline, reconnecting in 0.1 s"));
    EXPECT_TRUE(log.contains("📴 [FINNHUB] Quotes offline, reconnecting in 0.2 s"));
    EXPECT_TRUE(source.isOffline()) << "for the page to say so";
    std::vector<bool> changes;
    const StreamSubscription watching = source.offlineChanges().listen([&](const bool &now) { changes.push_back(now); });

    ASSERT_TRUE(service.listen(port));
    ASSERT_TRUE(waitUntil([&] { return source.isConnected(); }, 10000));
    EXPECT_TRUE(joinsTheQuoteTable(service.frames(0)));
    EXPECT_TRUE(source.isConnected());
    EXPECT_EQ(source.reconnectAttempts(), 0) << "an open stream starts the waits over";
    EXPECT_FALSE(source.isOffline());
    ASSERT_TRUE(waitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<bool>{false}) << "one change, when the stream opened";

    // A wrong token is the service's refusal too: retried, never polled.
    FakeQuotesService strict(QStringLiteral("another-token-of-forty-characters-000000"));
    Source refused(settings(strict.url()));
    ASSERT_TRUE(waitUntil([&] { return strict.rejectedCount() >= 2; }));
    EXPECT_EQ(strict.connectionCount(), 0);
    EXPECT_FALSE(refused.isPolling());
}

TEST_F(QuotesSourceTest, OnlyAnAttemptThatCannotStartFallsBackToPolling) {
    FakeQuoteEndpoint rest;
    rest.prices = {{"OANDA:EUR_USD", 1.085}, {"BINANCE:XRPUSDT", 2.3}, {"OANDA:GBP_USD", 0}};
    const struct {
        const char *ws;
        const char *reason;
    } cases[] = {
        {"", "no stream address is set"},
        {"http://127.0.0.1:9", "the stream address is not accepted"},
        {"ws://quotes.example.com", "the stream address is not accepted"},
        {"ws://user:pw@127.0.0.1:9", "the stream address is not accepted"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        Source source(settings(QLatin1String(c.ws), rest.base()));
        EXPECT_TRUE(source.isPolling()) << c.ws;
        EXPECT_EQ(log.lines(), QStringList({"🔌 [FINNHUB] Connecting to WebSocket...",
                                            QStringLiteral("❌ [FINNHUB] WebSocket connection failed: ") + c.reason,
                                            "⚠️ [FINNHUB] Falling back to REST API polling"}));
        QList<PriceTick> eur;
        StreamSubscription sub = source.subscribeTicks("EURUSD", [&](const PriceTick &t) { eur.append(t); });
        ASSERT_TRUE(waitUntil([&] { return eur.size() >= 2; })) << c.ws;
        EXPECT_NEAR(eur[0].bid, 1.08495, 1e-9);
        EXPECT_TRUE(source.lastTick("XRPUSD").has_value());
        // A price of 0 gives no quote.
        EXPECT_FALSE(source.lastTick("GBPUSD").has_value());
    }
    // One read of the whole table a pass.
    EXPECT_EQ(rest.server.requests().first().path(), "/rest/v1/market_quotes");
    EXPECT_EQ(rest.server.requests().first().query("select"), "symbol,price,traded_at_ms");

    // Without the back end's key nothing connects, not even the polling.
    FakeQuoteEndpoint unused;
    LogCapture log;
    Source tokenless(settings("ws://127.0.0.1:9", unused.base(), QString()));
    EXPECT_TRUE(log.contains("❌ [FINNHUB] WebSocket connection failed: no back-end key is set"));
    EXPECT_TRUE(tokenless.isPolling());
    EXPECT_FALSE(waitUntil([&] { return !unused.server.requests().isEmpty(); }, 400));
}

TEST_F(QuotesSourceTest, APolledAnswerTooLongForTheTableIsNotRead) {
    FakeQuoteEndpoint rest;
    rest.prices = {{"OANDA:EUR_USD", 1.085}, {"OANDA:GBP_USD", 1.27}};
    rest.oversized = true;
    Source source(settings("", rest.base()));
    ASSERT_TRUE(waitUntil([&] { return rest.server.countRequests("/rest/v1/market_quotes") > 3; }));
    EXPECT_FALSE(source.lastTick("EURUSD").has_value());
    rest.oversized = false;
    ASSERT_TRUE(waitUntil([&] { return source.lastTick("GBPUSD").has_value(); }));
}

TEST_F(QuotesSourceTest, APollingTickIsSkippedWhileThePassIsStillWaiting) {
    FakeQuoteEndpoint rest;
    rest.never = true;
    Source source(settings("", rest.base()));
    ASSERT_TRUE(waitUntil([&] { return rest.server.requests().size() == 1; }));
    // Several poll intervals pass; the pass still waits for its first answer.
    EXPECT_FALSE(waitUntil([&] { return rest.server.requests().size() > 1; }, 600));
}

TEST_F(QuotesSourceTest, NoLogLineCarriesTheTokenOrAnAddress) {
    EXPECT_FALSE(Log::redact(QStringLiteral("x ") + kToken).contains(kToken));
    FakeQuotesService service;
    FakeQuoteEndpoint rest;
    rest.status = 500;
    LogCapture log;
    {
        // The stream: an error that quotes the address, then the server gone.
        Source streaming(settings(service.url(), rest.base()));
        ASSERT_TRUE(waitUntil([&] { return streaming.isConnected(); }));
        service.stopListening();
        ASSERT_TRUE(waitUntil([&] { return countLines(log, "❌ [FINNHUB] WebSocket error: ") >= 1; }));
    }
    {
        // The REST quote failing, answered and unanswered.
        Source polling(settings("", rest.base()));
        ASSERT_TRUE(waitUntil([&] { return rest.server.requests().size() >= 5; }));
    }
    ASSERT_FALSE(log.lines().isEmpty());
    const QString port = QString::number(service.port());
    const QString restPort = QString::number(rest.server.url().port());
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
        EXPECT_FALSE(line.contains("127.0.0.1")) << line.toStdString();
        EXPECT_FALSE(line.contains(port)) << line.toStdString();
        EXPECT_FALSE(line.contains(restPort)) << line.toStdString();
    }
}

TEST_F(QuotesSourceTest, SettingsAreTheBackEndsAddressAndNoVendorTokenIsRead) {
    QTemporaryDir assets;
    QFile env(assets.filePath(".env"));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    // An older file may still name the service's own addresses and token: none of them is taken.
    const QString token = QStringLiteral("abcdefghij0123456789abcdefghij0123456789");
    env.write(QStringLiteral("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=eyJ.test.key\n"
                             "SANDBOX_QUOTES_WS_URL=wss://ws.quotes.test\n"
                             "SANDBOX_QUOTES_REST_URL=https://quotes.test\nSANDBOX_QUOTES_TOKEN=%1\n")
                  .arg(token)
                  .toUtf8());
    env.close();
    AppPaths::setAssetsFolder(assets.path());
    EnvLoader::resetForTesting();
    EnvLoader::setAllowLoopbackBackend(true);
    testing_support::runTask(EnvLoader::initialize());
    const Source::Settings s = Source::Settings::fromEnvironment();
    EXPECT_EQ(s.websocketUrl, "ws://127.0.0.1:9");
    EXPECT_EQ(s.restUrl, "http://127.0.0.1:9");
    EXPECT_EQ(s.backendKey, "eyJ.test.key");
    AppPaths::setAssetsFolder(QString());
    EnvLoader::resetForTesting();
    EnvLoader::setAllowLoopbackBackend(true);

    EXPECT_TRUE(Source::isAcceptedAddress(QUrl("wss://ws.quotes.test"), true));
    EXPECT_FALSE(Source::isAcceptedAddress(QUrl("https://ws.quotes.test"), true));
    EXPECT_TRUE(Source::isAcceptedAddress(QUrl("ws://127.0.0.1:80"), true));
    EXPECT_FALSE(Source::isAcceptedAddress(QUrl("http://quotes.test"), false));
    EXPECT_FALSE(Source::isAcceptedAddress(QUrl("https://quotes.test?token=1"), false));
    EnvLoader::setAllowLoopbackBackend(false);
    EXPECT_FALSE(Source::isAcceptedAddress(QUrl("ws://127.0.0.1:80"), true));
    EnvLoader::setAllowLoopbackBackend(true);
}
