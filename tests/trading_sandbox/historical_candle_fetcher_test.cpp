// The history fetcher against fake exchange and provider endpoints on 127.0.0.1: the requests it
// sends, the bars it reads, and every way an answer fails (each answering an empty list, logged,
// the provider's key in no line).

#include "fake_http_server.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/historical_candle_fetcher.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// The back end's public key, which the calls of its market-data function carry (the provider's own
// key stays on the server).
const QString kApiKey = QStringLiteral("AbCdEfGh0123456789IjKlMnOpQrStUv");
constexpr qint64 kT0 = 1741169820000; // 2025-03-05 10:17 UTC

QByteArray klines(int rows, const char *price = nullptr) {
    QJsonArray all;
    for (int i = 0; i < rows; ++i) {
        const QString p = price ? QString::fromLatin1(price) : QString::number(97000 + i, 'f', 2);
        all.append(QJsonArray{double(kT0 + i * 60000), p, QString::number(97010 + i, 'f', 2),
                              QString::number(96990 + i, 'f', 2), QString::number(97005 + i, 'f', 2), "12.5"});
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QByteArray aggregates(int rows) {
    QJsonArray results;
    for (int i = 0; i < rows; ++i)
        results.append(QJsonObject{{"t", double(kT0 + i * 300000)},
                                   {"o", 1.08 + i * 1e-4},
                                   {"h", 1.081 + i * 1e-4},
                                   {"l", 1.079 + i * 1e-4},
                                   {"c", 1.0805 + i * 1e-4},
                                   {"v", 100}});
    return QJsonDocument(QJsonObject{{"status", "OK"}, {"resultsCount", rows}, {"results", results}})
        .toJson(QJsonDocument::Compact);
}

class HistoricalCandleFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnvLoader::setAllowLoopbackBackend(true);
        saved = HistoricalCandleFetcher::timing();
        HistoricalCandleFetcher::timing() = {std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
        Clock::setForTesting([] { return kT0 + 400LL * 24 * 3600 * 1000; });
    }
    void TearDown() override {
        HistoricalCandleFetcher::timing() = saved;
        Clock::setForTesting(nullptr);
    }

    HistoricalCandleFetcher::Settings settings() const {
        const QString base = server.url().toString(QUrl::StripTrailingSlash);
        return {base, base, kApiKey};
    }
    std::vector<Candle> fetch(const QString &symbol, Timeframe timeframe, int limit) {
        return runTask(HistoricalCandleFetcher::fetchCandles(settings(), symbol, timeframe, limit));
    }

    HistoricalCandleFetcher::Timing saved;
    FakeHttpServer server;
};

} // namespace

TEST_F(HistoricalCandleFetcherTest, ReadsExchangeKlines) {
    server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::json(200, klines(3)); });
    const std::vector<Candle> bars = fetch(QStringLiteral("BTCUSD"), Timeframe::m1, 1000);

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request &request = server.requests()[0];
    EXPECT_EQ(request.path(), u"/api/v3/klines");
    EXPECT_EQ(request.query("symbol"), u"BTCUSDT");
    EXPECT_EQ(request.query("interval"), u"1m");
    EXPECT_EQ(request.query("limit"), u"1000");
    EXPECT_EQ(request.header("apikey"), kApiKey.toUtf8());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kApiKey.toUtf8());
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(sandbox_json::msSinceEpoch(bars[0].openTime), kT0);
    EXPECT_EQ(bars[2].symbol, u"BTCUSD");
    EXPECT_EQ(bars[2].timeframe, Timeframe::m1);
    EXPECT_DOUBLE_EQ(bars[2].open, 97002);
    EXPECT_DOUBLE_EQ(bars[2].high, 97012);
    EXPECT_DOUBLE_EQ(bars[2].low, 96992);
    EXPECT_DOUBLE_EQ(bars[2].close, 97007);
}

TEST_F(HistoricalCandleFetcherTest, ReadsProviderAggregates) {
    server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::json(200, aggregates(4)); });
    const std::vector<Candle> bars = fetch(QStringLiteral("EURUSD"), Timeframe::m5, 1000);

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request &request = server.requests()[0];
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
    const QDate from = QDateTime::fromMSecsSinceEpoch(Clock::nowMs() - 1000LL * 5 * 60000).date();
    EXPECT_EQ(request.path(), QStringLiteral("/v2/aggs/ticker/C:EURUSD/range/5/minute/") +
                                  from.toString(u"yyyy-MM-dd") + u'/' + today.toString(u"yyyy-MM-dd"));
    EXPECT_EQ(request.query("adjusted"), u"true");
    EXPECT_EQ(request.query("sort"), u"asc");
    EXPECT_EQ(request.query("limit"), u"1000");
    EXPECT_FALSE(QUrlQuery(request.url).hasQueryItem("apiKey"));
    EXPECT_EQ(request.header("apikey"), kApiKey.toUtf8());
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(sandbox_json::msSinceEpoch(bars[3].openTime), kT0 + 3 * 300000);
    EXPECT_DOUBLE_EQ(bars[3].close, 1.0805 + 3e-4);
}

TEST_F(HistoricalCandleFetcherTest, TakesAtMostTheLimitNewestFirstKept) {
    server.setHandler([](const FakeHttpServer::Request &r) {
        return FakeHttpServer::json(200, r.path().startsWith(u"/api/v3") ? klines(30) : aggregates(30));
    });
    for (const QString &symbol : {QStringLiteral("BTCUSD"), QStringLiteral("EURUSD")}) {
        SCOPED_TRACE(symbol.toStdString());
        const std::vector<Candle> bars = fetch(symbol, Timeframe::m5, 10);
        ASSERT_EQ(bars.size(), 10u);
        EXPECT_GT(sandbox_json::msSinceEpoch(bars.back().openTime), sandbox_json::msSinceEpoch(bars.front().openTime));
        EXPECT_GE(sandbox_json::msSinceEpoch(bars.front().openTime), kT0 + 20 * 60000);
    }
}

TEST_F(HistoricalCandleFetcherTest, EveryFailureAnswersNothingAndIsLogged) {
    QJsonArray oneBadRow = QJsonDocument::fromJson(aggregates(2)).object()["results"].toArray();
    oneBadRow.append(QJsonObject{{"t", "soon"}, {"o", 1}});
    struct Case {
        const char *name;
        QString symbol;
        FakeHttpServer::Reply reply;
        size_t bars;
        QString line;
    };
    FakeHttpServer::Reply late = FakeHttpServer::json(200, klines(3));
    late.delayMs = 5000;
    FakeHttpServer::Reply huge = FakeHttpServer::json(200, "[" + QByteArray(5 * 1024 * 1024, ' ') + "]");
    const Case cases[] = {
        {"price text not a number", "BTCUSD", FakeHttpServer::json(200, klines(3, "1,5")), 0,
         "❌ [HISTORICAL] Error fetching candles for BTCUSD: "},
        {"klines not a list", "ETHUSD", FakeHttpServer::json(200, R"({"code":-1121})"), 0,
         "❌ [HISTORICAL] Error fetching candles for ETHUSD: "},
        {"exchange refuses", "SOLUSD", FakeHttpServer::json(429, R"({"msg":"slow down"})"), 0,
         "❌ [HISTORICAL] Binance error: 429"},
        {"provider status ERROR", "EURUSD",
         FakeHttpServer::json(200, R"({"status":"ERROR","error":"Unknown API Key"})"), 0,
         "⚠️ [HISTORICAL] Polygon error: Unknown API Key"},
        {"provider without results", "GBPUSD", FakeHttpServer::json(200, R"({"status":"OK","resultsCount":0})"), 0,
         "⚠️ [HISTORICAL] Polygon: no data for GBPUSD (0 results)"},
        {"provider non-200 with error", "XAUUSD",
         FakeHttpServer::json(403, R"({"status":"ERROR","error":"NOT_AUTHORIZED"})"), 0,
         "❌ [HISTORICAL] Polygon error: NOT_AUTHORIZED"},
        {"provider non-200 with message", "XAGUSD", FakeHttpServer::json(500, R"({"message":"internal"})"), 0,
         "❌ [HISTORICAL] Polygon error: internal"},
        {"provider non-200 without a body", "USDJPY", FakeHttpServer::json(502, "oops"), 0,
         "❌ [HISTORICAL] Polygon error: 502"},
        {"an unreadable bar is skipped", "EURUSD",
         FakeHttpServer::jsonValue(200, QJsonObject{{"status", "OK"}, {"results", oneBadRow}}), 2,
         "✅ [HISTORICAL] Got 2 candles for EURUSD from Polygon"},
        {"late answer", "BTCUSD", late, 0, "❌ [HISTORICAL] Error fetching candles for BTCUSD: no answer within"},
        {"oversized body", "BTCUSD", huge, 0,
         "❌ [HISTORICAL] Error fetching candles for BTCUSD: the answer is larger than 4 MB"},
        {"no source", "US30", FakeHttpServer::json(200, klines(3)), 0, "⚠️ [HISTORICAL] No API available for US30"},
    };
    HistoricalCandleFetcher::timing() = {std::chrono::milliseconds(400), std::chrono::milliseconds(400)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const FakeHttpServer::Request &) { return c.reply; });
        LogCapture log;
        EXPECT_EQ(fetch(c.symbol, Timeframe::h1, 500).size(), c.bars);
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(kApiKey)) << line.toStdString();
    }
    EXPECT_EQ(server.countRequests(QStringLiteral("/api/v3/klines")), 5);
}

// A bar whose price is zero, negative or not finite is left out; the sound bars still make the history.
TEST_F(HistoricalCandleFetcherTest, BarsWithoutAUsablePriceAreLeftOut) {
    for (const char *bad : {"0", "-97000.5", "NaN", "inf"}) {
        SCOPED_TRACE(bad);
        QJsonArray rows = QJsonDocument::fromJson(klines(3)).array();
        QJsonArray broken = rows[1].toArray();
        broken[3] = QString::fromLatin1(bad); // the low
        rows[1] = broken;
        server.setHandler([&](const FakeHttpServer::Request &) { return FakeHttpServer::jsonValue(200, rows); });
        const std::vector<Candle> bars = fetch(QStringLiteral("BTCUSD"), Timeframe::m1, 1000);
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_EQ(sandbox_json::msSinceEpoch(bars[1].openTime), kT0 + 2 * 60000);
    }
    for (const double bad : {0.0, -1.08}) {
        SCOPED_TRACE(bad);
        QJsonObject answer = QJsonDocument::fromJson(aggregates(3)).object();
        QJsonArray results = answer["results"].toArray();
        QJsonObject bar = results[0].toObject();
        bar["c"] = bad;
        results[0] = bar;
        answer["results"] = results;
        server.setHandler([&](const FakeHttpServer::Request &) { return FakeHttpServer::jsonValue(200, answer); });
        EXPECT_EQ(fetch(QStringLiteral("EURUSD"), Timeframe::m5, 1000).size(), 2u);
    }
}

TEST_F(HistoricalCandleFetcherTest, AddressesNotAcceptedAreNotAsked) {
    for (const QString &base :
         {QStringLiteral("http://history.example.test"), QStringLiteral("ftp://127.0.0.1"), QString()}) {
        SCOPED_TRACE(base.toStdString());
        LogCapture log;
        const auto bars = runTask(
            HistoricalCandleFetcher::fetchCandles({base, base, kApiKey}, QStringLiteral("BTCUSD"), Timeframe::m1, 10));
        EXPECT_TRUE(bars.empty());
        EXPECT_TRUE(log.contains(QStringLiteral("❌ [HISTORICAL] Error fetching candles for BTCUSD: ")));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}
