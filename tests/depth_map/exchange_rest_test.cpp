#include "core/clock.h"
#include "core/outside_error.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "fake_trade_tape.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace depth_map;
using depth_map_testing::ExchangeEnvironment;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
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
        {"non-numeric level", body(R"({"lastUpdateId":1,"bids":[["1.5x","1"]],"asks":[]})"), "price is not a number"},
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
    EXPECT_THROW(runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT"))), OutsideError);
    EXPECT_TRUE(runTask(BinanceWsService::fetchKlines(QStringLiteral("BTCUSDT"))).empty());
    // Only loopback may go without TLS.
    ExchangeEnvironment plain({"FUTURES_REST_BASE_URL=http://exchange.example.com"});
    EXPECT_TRUE(
        failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT"))).contains("not an accepted address"));
}

// Against the exchange's own rules (at most 1,000 a request, no start/end window of an hour or
// more): the four hours come whole up to now, or the newest that the engine keeps when there are
// more, and no page beyond them is asked for.
TEST_F(ExchangeRest, HistoricalTradesWalkBackFromTheNewestWithinTheExchangesCaps) {
    struct Case {
        const char *name;
        int count; // trades on the tape, evenly over `spanMs` up to now
        qint64 spanMs;
        std::size_t expectedTrades;
        int expectedRequests;
    };
    const qint64 hour = 3'600'000;
    const std::vector<Case> cases = {
        {"no trades at all", 0, 4 * hour, 0, 1},
        {"fewer than a page", 300, 4 * hour, 300, 2},
        {"four and a half hours, the older half hour left out", 4500, 4 * hour + hour / 2, 4001, 5},
        {"exactly what the engine keeps", 5000, 4 * hour, 5000, 5},
        {"more than the engine keeps: the newest five pages", 25000, 4 * hour, 5000, 5},
    };
    static_assert(std::size_t(BinanceWsService::tradePages) * BinanceWsService::tradePageSize ==
                  OrderflowEngine::tradeCap);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer fake;
        ExchangeEnvironment env({"FUTURES_REST_BASE_URL=" + fake.url().toString()});
        depth_map_testing::FakeTradeTape tape;
        tape.firstId = 7'000'001;
        for (int i = 0; i < c.count; ++i)
            tape.trades.push_back(
                AggTrade{"BTCUSDT", 100.0 + i % 7, 0.5, now - c.spanMs + (i + 1) * c.spanMs / c.count, i % 2 == 0});
        fake.setHandler([&tape](const FakeHttpServer::Request &r) { return tape.answer(r); });
        const std::vector<AggTrade> trades =
            runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("btcusdt")));

        ASSERT_EQ(trades.size(), c.expectedTrades);
        EXPECT_EQ(fake.requests().size(), c.expectedRequests);
        // No hole: exactly the newest trades of the tape, in time order, up to the newest.
        const std::size_t first = tape.trades.size() - trades.size();
        for (std::size_t i = 0; i < trades.size(); ++i)
            ASSERT_EQ(trades[i], tape.trades[first + i]) << i;
        if (!trades.empty())
            EXPECT_GE(trades.front().time, now - 4 * hour);
        for (const FakeHttpServer::Request &r : fake.requests()) {
            EXPECT_EQ(r.path(), "/fapi/v1/aggTrades");
            EXPECT_EQ(r.query("symbol"), "BTCUSDT");
            EXPECT_LE(r.query("limit").toInt(), 1000);
        }
    }
}

TEST_F(ExchangeRest, RefusedTradePagesFailTheWholeFetch) {
    struct Case {
        const char *name;
        int refusedPage; // 0-based
        int status;
    };
    const std::vector<Case> cases = {{"first page", 0, 400}, {"third page", 2, 503}, {"banned", 1, 418}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        depth_map_testing::FakeTradeTape tape;
        for (int i = 0; i < 5000; ++i)
            tape.trades.push_back(AggTrade{"BTCUSDT", 100, 0.5, now - 5000 + i, false});
        int page = 0;
        server.setHandler([&](const FakeHttpServer::Request &r) {
            if (page++ == c.refusedPage)
                return body(R"({"code":-1000,"msg":"An unknown error occurred."})", c.status);
            return tape.answer(r);
        });
        EXPECT_THROW(runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT"))), OutsideError);
    }
}

// Asked too fast, the exchange answers 429 and names the wait; the client waits that long and asks again.
TEST_F(ExchangeRest, RateLimitedRequestsWaitForRetryAfter) {
    BinanceWsService::timing().retryAfterSecond = std::chrono::milliseconds(60);
    depth_map_testing::FakeTradeTape tape;
    tape.second = std::chrono::milliseconds(60);
    tape.budget = 3;
    tape.retryAfterSeconds = 2;
    for (int i = 0; i < 3500; ++i)
        tape.trades.push_back(AggTrade{"BTCUSDT", 100, 0.5, now - 3500 + i, false});
    server.setHandler([&tape](const FakeHttpServer::Request &r) { return tape.answer(r); });
    LogCapture log;
    const std::vector<AggTrade> trades = runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT")));
    EXPECT_EQ(trades.size(), 3500u);
    EXPECT_EQ(tape.throttled, 1) << "no request before the wait is over";
    ASSERT_EQ(tape.requestTimes.size(), 6u); // five pages (the last one empty) and one turned away
    EXPECT_GE(tape.requestTimes[4] - tape.requestTimes[3], 2 * 60 * 9 / 10);
    EXPECT_TRUE(log.contains("[DEPTHMAP] The exchange limits requests (HTTP 429): waiting 2 s"));

    // A wait that is not named, or longer than a minute, fails with the answer.
    for (const QByteArray &retryAfter : {QByteArray(), QByteArray("600")}) {
        SCOPED_TRACE(retryAfter.toStdString());
        int asked = 0;
        server.setHandler([&](const FakeHttpServer::Request &) {
            ++asked;
            FakeHttpServer::Reply reply = body(R"({"code":-1003})", 429);
            if (!retryAfter.isEmpty())
                reply.headers.append({"Retry-After", retryAfter});
            return reply;
        });
        EXPECT_TRUE(failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT"))).contains("HTTP 429"));
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(ExchangeRest, AnAnswerOverFourMegabytesFails) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length given" : "ended by the close");
        QByteArray huge = R"({"lastUpdateId":1,"bids":[)";
        while (huge.size() <= BinanceWsService::maxAnswerBytes)
            huge += R"(["100.5","1.25"],)";
        huge += R"(["1","1"]],"asks":[]})";
        server.setHandler([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Reply reply = body(huge);
            reply.closeDelimited = !announced;
            return reply;
        });
        EXPECT_TRUE(failureOf(BinanceWsService::fetchSnapshot(QStringLiteral("BTCUSDT"))).contains("larger than 4 MB"));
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
        EXPECT_THROW(runTask(BinanceWsService::fetchHistoricalTrades(QStringLiteral("BTCUSDT"))), OutsideError);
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
