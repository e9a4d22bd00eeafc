#include "core/clock.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/exchange_error.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace depth_map;
using depth_map_testing::ExchangeEnvironment;
using testing_support::FakeHttpServer;
using testing_support::runTask;

namespace {

constexpr qint64 now = 1'700'000'000'000;

class ExchangeRest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([] { return now; });
        _savedTiming = BinanceWsService::timing();
        BinanceWsService::timing().connectTimeout = std::chrono::milliseconds(300);
        _env = std::make_unique<ExchangeEnvironment>(QStringList{"FUTURES_REST_BASE_URL=" + server.url().toString()});
    }
    void TearDown() override {
        _env.reset();
        BinanceWsService::timing() = _savedTiming;
        Clock::setForTesting(nullptr);
    }

    static FakeHttpServer::Reply body(QByteArray text, int status = 200) { return FakeHttpServer::json(status, text); }

    FakeHttpServer server;

private:
    BinanceWsService::Timing _savedTiming;
    std::unique_ptr<ExchangeEnvironment> _env;
};

QString failureOf(QCoro::Task<DepthSnapshot> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

QJsonObject tradeJson(qint64 time, double price = 100) {
    return QJsonObject{{"a", 1}, {"p", QString::number(price)}, {"q", "0.5"}, {"T", time}, {"m", true}};
}

QByteArray tradePage(qint64 firstTime, int count) {
    QJsonArray page;
    for (int i = 0; i < count; ++i)
        page.append(tradeJson(firstTime + i));
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_F(ExchangeRest, SnapshotReadsTextAndNumberLevels) {
    server.setHandler([](const FakeHttpServer::Request &) {
        return body(R"({"lastUpdateId":9007199254740993,"E":1,"bids":[["100.5","1.25"],[100.4,2]],)"
                    R"("asks":[["100.6","0.001"]]})");
    });
    const DepthSnapshot snapshot = runTask(BinanceWsService::fetchSnapshot(QStringLiteral("btcusdt")));
    EXPECT_EQ(snapshot.lastUpdateId, 9007199254740993LL);
    EXPECT_EQ(snapshot.bids, (PriceLevels{{100.5, 1.25}, {100.4, 2}}));
    EXPECT_EQ(snapshot.asks, (PriceLevels{{100.6, 0.001}}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).url.toString(QUrl::FullyEncoded), "/fapi/v1/depth?symbol=BTCUSDT&limit=1000");
}

TEST_F(ExchangeRest, SnapshotFailures) {
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        QString failure;
    };
    FakeHttpServer::Reply silent;
    silent.never = true;
    FakeHttpServer::Reply dropped;
    dropped.drop = true;
    const std::vector<Case> cases = {
        {"status", body(R"({"code":-1003})", 503), "HTTP 503"},
        {"non-numeric level", body(R"({"lastUpdateId":1,"bids":[["NaN","1"]],"asks":[]})"), "price is not a number"},
        {"empty level text", body(R"({"lastUpdateId":1,"bids":[],"asks":[["101",""]]})"), "quantity is not a number"},
        {"id as text", body(R"({"lastUpdateId":"1","bids":[],"asks":[]})"), "\"lastUpdateId\" is not an integer"},
        {"fractional id", body(R"({"lastUpdateId":1.5,"bids":[],"asks":[]})"), "\"lastUpdateId\" is not an integer"},
        {"not UTF-8", body("{\"lastUpdateId\":1,\"bids\":[],\"asks\":[],\"x\":\"\xff\"}"), "not valid UTF-8"},
        {"not JSON", body("<html>"), "not JSON"},
        {"no answer begins", silent, "no answer within 300 ms"},
        {"connection dropped", dropped, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&c](const FakeHttpServer::Request &) { return c.reply; });
        const QString failure = failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT")));
        EXPECT_NE(failure, "(no failure)");
        EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
    }
}

TEST_F(ExchangeRest, MissingAddressFailsClearly) {
    ExchangeEnvironment unset({});
    EXPECT_EQ(failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT"))),
              "FUTURES_REST_BASE_URL is not set");
    EXPECT_THROW(runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT"))), ExchangeError);
    EXPECT_TRUE(runTask(BinanceWsService::fetchKlines(QStringLiteral("BTCUSDT"))).empty());
    // Only loopback may go without TLS.
    ExchangeEnvironment plain({"FUTURES_REST_BASE_URL=http://exchange.example.com"});
    EXPECT_TRUE(
        failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT"))).contains("not an accepted address"));
}

TEST_F(ExchangeRest, HistoricalTradesPageThroughFourHours) {
    struct Case {
        const char *name;
        std::vector<int> pageSizes; // what each page answers; -1 for status 400
        std::size_t expectedTrades;
        int expectedRequests;
    };
    const std::vector<Case> cases = {
        {"first page refused", {-1}, 0, 1},
        {"empty first page", {0}, 0, 1},
        {"short page ends the run", {1000, 5}, 1005, 2},
        {"refusal keeps what came", {1000, 1000, -1}, 2000, 3},
        {"ten full pages and no more", std::vector<int>(11, 1000), 10000, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer fake;
        ExchangeEnvironment env({"FUTURES_REST_BASE_URL=" + fake.url().toString()});
        int page = 0;
        fake.setHandler([&](const FakeHttpServer::Request &request) {
            const int size = c.pageSizes.at(page++);
            if (size < 0)
                return body(R"({"code":-1121,"msg":"Invalid symbol."})", 400);
            // Each page starts at the time asked for, one trade a millisecond.
            const qint64 start = request.query("startTime").toLongLong();
            QJsonArray items;
            for (int i = 0; i < size; ++i)
                items.append(tradeJson(start + i));
            return FakeHttpServer::jsonValue(200, items);
        });
        const std::vector<AggTrade> trades =
            runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("btcusdt")));

        EXPECT_EQ(trades.size(), c.expectedTrades);
        ASSERT_EQ(fake.requests().size(), c.expectedRequests);
        EXPECT_TRUE(std::is_sorted(trades.begin(), trades.end(),
                                   [](const AggTrade &a, const AggTrade &b) { return a.time < b.time; }));
        for (const AggTrade &t : trades)
            ASSERT_EQ(t.symbol, "BTCUSDT");
        qint64 expectedStart = now - 4 * 3'600'000;
        for (int i = 0; i < fake.requests().size(); ++i) {
            const FakeHttpServer::Request &r = fake.requests().at(i);
            EXPECT_EQ(r.path(), "/fapi/v1/aggTrades");
            EXPECT_EQ(r.query("symbol"), "BTCUSDT");
            EXPECT_EQ(r.query("startTime").toLongLong(), expectedStart);
            EXPECT_EQ(r.query("endTime").toLongLong(), now);
            EXPECT_EQ(r.query("limit"), "1000");
            // The next page starts after the last trade of this one (the page's last element).
            expectedStart += 1000;
        }
    }
}

TEST_F(ExchangeRest, HistoricalTradesFailOnABrokenPage) {
    struct Case {
        const char *name;
        QByteArray secondPage;
        bool drop;
    };
    const std::vector<Case> cases = {
        {"transport error", {}, true},
        {"trade without \"m\"", R"([{"p":"1","q":"1","T":5}])", false},
        {"not an array", R"({"p":"1"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int page = 0;
        server.setHandler([&](const FakeHttpServer::Request &) {
            if (page++ == 0)
                return body(tradePage(now - 1000, 1000));
            FakeHttpServer::Reply reply = body(c.secondPage);
            reply.drop = c.drop;
            return reply;
        });
        EXPECT_THROW(runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT"))), ExchangeError);
    }
}

TEST_F(ExchangeRest, Klines) {
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        std::vector<BinanceKline> expected;
        QString logLine;
    };
    const std::vector<Case> cases = {
        {"ten and nine items",
         body(R"([[1700000000000,"100.1","101","99.5","100.9","12.5",1700000059999,"1260",42,"7.5","757"],)"
              R"([1700000060000,"100.9","102","100","101.5","3",1700000119999,"300",7]])"),
         {{1700000000000, 100.1, 101, 99.5, 100.9, 12.5, 42, 7.5}, {1700000060000, 100.9, 102, 100, 101.5, 3, 7, 0}},
         {}},
        {"status", body("[]", 503), {}, "[DEPTHMAP] klines(1m) HTTP 503"},
        {"trade count as text", body(R"([[1,"1","1","1","1","1",2,"1","9"]])"), {}, "[DEPTHMAP] klines(1m) error: "},
        {"too short", body(R"([[1,"1","1","1","1","1"]])"), {}, "[DEPTHMAP] klines(1m) error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        server.setHandler([&c](const FakeHttpServer::Request &) { return c.reply; });
        const std::vector<BinanceKline> klines = runTask(BinanceWsService::fetchKlines(QStringLiteral("ethusdt")));
        ASSERT_EQ(klines.size(), c.expected.size());
        for (std::size_t i = 0; i < klines.size(); ++i) {
            EXPECT_EQ(klines[i].openTime, c.expected[i].openTime);
            EXPECT_EQ(klines[i].open, c.expected[i].open);
            EXPECT_EQ(klines[i].high, c.expected[i].high);
            EXPECT_EQ(klines[i].low, c.expected[i].low);
            EXPECT_EQ(klines[i].close, c.expected[i].close);
            EXPECT_EQ(klines[i].volume, c.expected[i].volume);
            EXPECT_EQ(klines[i].tradeCount, c.expected[i].tradeCount);
            EXPECT_EQ(klines[i].aggressiveBuyVolume, c.expected[i].aggressiveBuyVolume);
        }
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.lines().join('\n').contains(c.logLine)) << log.lines().join('\n').toStdString();
        }
        EXPECT_EQ(server.requests().last().url.toString(QUrl::FullyEncoded),
                  "/fapi/v1/klines?symbol=ETHUSDT&interval=1m&limit=240");
    }
}
